#include "machine/ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "machine/registers.h"
#include "machine/scanline.h"
#include "support/files.h"
#include "support/machine_fixture.h"

namespace {

// Saves the installed ports and puts them back.
class PortsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetMachinePorts(&saved_); }

 private:
  MachinePorts saved_ = Ports;
};

int FixedTilt() {
  return 42;
}

TEST_F(PortsTest, EveryEntryIsSetWhateverTheCallerLeftOut) {
  static_assert(sizeof(MachinePorts) % sizeof(void*) == 0);
  MachinePorts partial{};
  partial.tiltInput = FixedTilt;
  const MachinePorts* const tables[] = {nullptr, &partial};
  for (const MachinePorts* given : tables) {
    SetMachinePorts(given);
    void* entries[sizeof(MachinePorts) / sizeof(void*)];
    std::memcpy(entries, &Ports, sizeof entries);
    for (void* entry : entries) EXPECT_NE(entry, nullptr);
  }
  EXPECT_EQ(Ports.tiltInput(), 42) << "a given entry is kept";
}

TEST_F(PortsTest, DefaultsDoNothingHarmful) {
  SetMachinePorts(nullptr);
  EXPECT_EQ(Ports.pollKeypad(), 0u);
  EXPECT_EQ(Ports.tiltInput(), 0);
  int x = 5, y = 5;
  EXPECT_EQ(Ports.accelInput(x, y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  int16_t ring[64] = {};
  EXPECT_EQ(Ports.openWave(22050, ring, 64, nullptr), 0) << "no device";
  EXPECT_EQ(Ports.openMIDI(), 0);
  Ports.sendMIDI(0x90);
  Ports.resetMIDI();
  Ports.closeMIDI();
  Ports.closeWave();
  CpuState cpu{};
  cpu.Trace = 1;
  EXPECT_EQ(Ports.enterDebugger(cpu), 1) << "the run goes on";
  EXPECT_EQ(cpu.Trace, 0) << "without a debugger, tracing ends";
}

// Stops the run at the frame end that reads the keypad for the kStopFrame-th time.
constexpr int kStopFrame = 40;
int KeypadReads = 0;
uint32_t CountingKeypad() {
  if (++KeypadReads == kStopFrame) QuitFlag = 1;
  return 0;
}

struct RunResult {
  CpuState cpu;
  std::vector<uint8_t> ext, in, io;
};

RunResult Capture() {
  return {CPU7, std::vector<uint8_t>(ExtRAM, ExtRAM + 0x40000), std::vector<uint8_t>(IntRAM, IntRAM + 0x8000),
          std::vector<uint8_t>(IO, IO + 0x400)};
}

// The same cartridge up to the same quit, once without a break and once frame
// by frame through the machine API: returning at each frame end and coming back
// must leave no trace in the run (interrupts taken, budget, timers).
TEST_F(PortsTest, FrameByFrameRunMatchesAnUnbrokenOne) {
  machinetest::SavedSettings saved;
  machinetest::DefaultSettings();
  MachinePorts counting{};
  counting.pollKeypad = CountingKeypad;
  SetMachinePorts(&counting);
  // The demo keeps busy on every frame (the test programs finish in a few and
  // then wait), so a slip at a frame boundary shows in its state.
  for (const char* name : {"mirl_demo.gba", "machine_timers.gba"}) {
    SCOPED_TRACE(name);
    const std::string rom = testfiles::RomPath(name);
    RunResult results[2];
    int frames[2] = {};
    for (int byFrame = 0; byFrame < 2; ++byFrame) {
      KeypadReads = 0;
      QuitFlag = 0;
      ASSERT_TRUE(MachineInit());
      ASSERT_NE(MachineLoadCartridge(rom.c_str()), 0u);
      if (byFrame) {
        while (MachineRunFrame()) ++frames[byFrame];
      } else {
        ExecuteARM(CPU7);  // to the quit, with no frame breaks
        frames[byFrame] = KeypadReads - 1;
      }
      results[byFrame] = Capture();
      MachineShutdown();
    }
    EXPECT_EQ(frames[1], kStopFrame) << "each call one frame; the next call's keypad read quits";
    EXPECT_EQ(std::memcmp(&results[0].cpu, &results[1].cpu, sizeof(CpuState)), 0) << "CPU record";
    EXPECT_EQ(results[0].ext, results[1].ext);
    EXPECT_EQ(results[0].in, results[1].in);
    EXPECT_EQ(results[0].io, results[1].io);
  }
  QuitFlag = 0;
  saved.Restore();
}

uint32_t ButtonA() {
  ++KeypadReads;
  return 0x001;
}

// The frame is cut just before its keypad read: MachineRunFrame returns with
// the frame's end done but the port not yet asked, MachineEndFrame asks it,
// and a caller that only calls MachineRunFrame gets both in turn.
TEST_F(PortsTest, FramesStopJustBeforeTheKeypadRead) {
  machinetest::SavedSettings saved;
  machinetest::DefaultSettings();
  MachinePorts ports{};
  ports.pollKeypad = ButtonA;
  SetMachinePorts(&ports);
  KeypadReads = 0;
  QuitFlag = 0;
  ASSERT_TRUE(MachineInit());
  ASSERT_NE(MachineLoadCartridge(testfiles::RomPath("machine_timers.gba").c_str()), 0u);
  const uint32_t frames = FrameCount;

  ASSERT_EQ(MachineRunFrame(), 1);
  EXPECT_EQ(MachineAtFrameEnd(), 1);
  EXPECT_EQ(IOHalf(VCOUNT), uint32_t{kVisibleLines}) << "the frame has ended";
  EXPECT_EQ(KeypadReads, 0) << "but its keypad is not read yet";
  EXPECT_EQ(IOHalf(KEYSTAT), 0x3FFu);
  EXPECT_EQ(FrameCount, frames);

  ASSERT_EQ(MachineEndFrame(), 1);
  EXPECT_EQ(MachineAtFrameEnd(), 0);
  EXPECT_EQ(KeypadReads, 1);
  EXPECT_EQ(IOHalf(KEYSTAT), 0x3FEu) << "A pressed";
  EXPECT_EQ(FrameCount, frames + 1);
  EXPECT_EQ(MachineEndFrame(), 1) << "nothing left to end";
  EXPECT_EQ(KeypadReads, 1);

  ASSERT_EQ(MachineRunFrame(), 1);
  ASSERT_EQ(MachineRunFrame(), 1) << "ends the frame left open, then runs the next";
  EXPECT_EQ(KeypadReads, 2);
  QuitFlag = 1;
  EXPECT_EQ(MachineRunFrame(), 0) << "a quit seen at the keypad read";
  EXPECT_EQ(KeypadReads, 3);
  EXPECT_EQ(MachineAtFrameEnd(), 0);
  MachineShutdown();
  QuitFlag = 0;
  saved.Restore();
}

}  // namespace
