// The debugger inside a running machine: entered from the CPU loop at a
// breakpoint or while tracing, stepping, running to a row, continuing and
// stopping the emulation through the real ExecuteARM and scanline step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frontend/debugger.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/screen.h"
#include "frontend/toolkit.h"
#include "host/headless/host_headless.h"
#include "machine/machine.h"
#include "machine/scanline.h"
#include "support/files.h"
#include "support/machine_fixture.h"
#include "support/screen_text.h"
#include "video/video.h"

namespace {

using screen_text::CellShows;
using screen_text::Picture;
using screen_text::Text;

constexpr int kClipX = 130, kClipW = 240, kClipH = 160;
constexpr uint32_t kBase = 0x02000000;  // the program, in external work RAM

// A loop that counts in R0..R2; ARM from kBase, the same in THUMB from kThumb.
constexpr uint32_t kLoop = kBase + 0x04;
const uint32_t kARMProgram[] = {
    0xE3A00000,  // 00 MOV R0,#0
    0xE2800001,  // 04 loop: ADD R0,R0,#1
    0xE2811001,  // 08 ADD R1,R1,#1
    0xE2822001,  // 0C ADD R2,R2,#1
    0xEAFFFFFB,  // 10 B loop
};
constexpr uint32_t kThumb = kBase + 0x20;
const uint16_t kThumbProgram[] = {
    0x2000,  // 20 MOVS R0,#0
    0x3001,  // 22 loop: ADDS R0,#1
    0x3101,  // 24 ADDS R1,#1
    0x3201,  // 26 ADDS R2,#1
    0xE7FB,  // 28 B loop
};

uint32_t RunFrameLimit = 0;

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

class DebuggerRunTest : public machinetest::MachineTest {
 protected:
  void SetUp() override {
    machinetest::MachineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MakeImage(frame_, 500, 160));
    Restart();
  }
  void TearDown() override {
    SetScreen(nullptr, 0, 0, 0, 0);
    ReleaseImage(frame_);
    ScriptReset();
    machinetest::MachineTest::TearDown();
  }

  // A freshly reset machine with the programs in place, the screen and no keys.
  void Restart() {
    ResetMachine(Mode, PROMBits, SRAMBits);
    CPU7.Trap = 0xFFFFFFFF;  // a reset leaves the debugger's settings alone
    CPU7.Trace = 0;
    std::memcpy(ExtRAM, kARMProgram, sizeof kARMProgram);
    std::memcpy(ExtRAM + (kThumb - kBase), kThumbProgram, sizeof kThumbProgram);
    ScriptReset();
    // The game's frames are not shown, so every picture painted is a debugger view.
    UPeriod = 0;
    UCount = 0;
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
  }

  // Runs the CPU from start, frame by frame as the program does, until the
  // debugger stops it or frameLimit frames have passed; returns where it stood.
  uint32_t Run(uint32_t start, bool thumb, uint32_t frameLimit = 2) {
    // The scripted keys stay queued for the debugger: the frame limit comes from an observer.
    RunFrameLimit = frameLimit;
    SetFrameObserver([](uint32_t frame) { return frame >= RunFrameLimit; });
    QuitFlag = 0;
    CPU7.R[15] = start;
    if (thumb) CPU7.CPSR |= kFlagT;
    while (PlayFrame()) {
    }
    return CPU7.R[15];
  }
  void Keys(std::initializer_list<uint32_t> keys) {
    for (uint32_t key : keys) ScriptKey(key);
  }

  // The address on which each opening of the debugger stood: its first row,
  // marked as the next instruction.
  std::vector<std::string> Stops() const {
    std::vector<std::string> stops;
    for (const std::vector<uint16_t>& shown : ScriptFrames()) {
      const Picture p{shown.data(), kClipW};
      stops.push_back(Text(p, 1, 2, 8) + (CellShows(p, 9, 2, 6, 0x7FFF, 0x7C00) ? "" : "?"));
    }
    return stops;
  }

  Image frame_;
};

// ENTER at the breakpoint runs exactly one instruction, after which the
// debugger is back before the next one, around the loop too.
TEST_F(DebuggerRunTest, EnterStepsOneInstructionAtATime) {
  const struct {
    bool thumb;
    uint32_t start, step;
  } cases[] = {{false, kBase, 4}, {true, kThumb, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thumb ? "THUMB" : "ARM");
    Restart();
    const uint32_t loop = c.start + c.step;
    CPU7.Trap = loop + c.step;  // on the second ADD
    Keys({kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, 'Q'});
    EXPECT_EQ(Run(c.start, c.thumb), loop + c.step);
    EXPECT_EQ(ScriptPending(), 0);
    const std::vector<std::string> want = {Hex8(loop + c.step), Hex8(loop + 2 * c.step),
                                           Hex8(loop + 3 * c.step), Hex8(loop), Hex8(loop + c.step)};
    EXPECT_EQ(Stops(), want);
    // MOV, ADD, then the four steps: ADD R1, ADD R2, B and ADD R0.
    EXPECT_EQ(CPU7.R[0], 2u);
    EXPECT_EQ(CPU7.R[1], 1u);
    EXPECT_EQ(CPU7.R[2], 1u);
    EXPECT_EQ(CPU7.Trace, 1);
    EXPECT_EQ(HeadlessFrames(), 0u);  // stopped inside the first frame
  }
}

// R lets the program run free until it reaches the cursor's row, forwards or
// back round the loop, and stops exactly there.
TEST_F(DebuggerRunTest, RunToCursorStopsAtTheRow) {
  const struct {
    const char* name;
    uint32_t trap;
    std::vector<uint32_t> keys;  // before R
    uint32_t row;
    uint32_t r0, r1, r2;  // when the debugger opens at the row
  } cases[] = {
      {"two rows down", kLoop, {kKeyDown, kKeyDown}, kBase + 0x0C, 1, 1, 0},
      {"back round the loop", kBase + 0x0C, {kKeyUp}, kBase + 0x08, 2, 1, 1},
      // J skips the two ADDs before the cursor; the run then starts there.
      {"jump then run", kLoop, {kKeyDown, kKeyDown, 'J', kKeyUp}, kBase + 0x08, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    CPU7.Trap = c.trap;
    for (uint32_t key : c.keys) ScriptKey(key);
    Keys({'R', 'Q'});
    EXPECT_EQ(Run(kBase, false), c.row);
    EXPECT_EQ(ScriptPending(), 0);
    ASSERT_GE(Stops().size(), 2u);
    EXPECT_EQ(Stops().front(), Hex8(c.trap));
    EXPECT_EQ(Stops().back(), Hex8(c.row));
    EXPECT_EQ(CPU7.R[0], c.r0);
    EXPECT_EQ(CPU7.R[1], c.r1);
    EXPECT_EQ(CPU7.R[2], c.r2);
    EXPECT_EQ(CPU7.Trap, c.row);
    EXPECT_EQ(CPU7.Trace, 1);  // tracing again from the row on
  }
}

// C (or ESC) drops the breakpoint: the loop passes it again and again and the
// run goes on to its frame limit without the debugger.
TEST_F(DebuggerRunTest, ContinueRunsOnWithoutStoppingAgain) {
  for (uint32_t key : {uint32_t{'C'}, uint32_t{kKeyEsc}}) {
    SCOPED_TRACE(key);
    Restart();
    CPU7.Trap = kLoop;
    ScriptKey(key);
    Run(kBase, false, 3);
    EXPECT_EQ(HeadlessFrames(), 3u);
    EXPECT_EQ(Stops(), std::vector<std::string>{Hex8(kLoop)});
    // Had the debugger opened again, its wait would have found no key and the
    // screen gone.
    EXPECT_NE(Screen.Target, nullptr);
    EXPECT_GT(CPU7.R[0], 1000u);
    EXPECT_EQ(CPU7.Trap, 0x0000FFFFu);
    EXPECT_EQ(CPU7.Trace, 0);
  }
}

// Tracing set while the game runs (as F1 does) opens the debugger before the
// next instruction; Q ends ExecuteARM there.
TEST_F(DebuggerRunTest, TracingOpensTheDebuggerAtTheNextInstruction) {
  CPU7.Trace = 1;
  ScriptKey('Q');
  EXPECT_EQ(Run(kLoop, false), kLoop);
  EXPECT_EQ(Stops(), std::vector<std::string>{Hex8(kLoop)});
  EXPECT_EQ(CPU7.R[0], 0u);
}

// Without a screen the debugger stays shut and the game runs, whatever the
// breakpoint and tracing say.
TEST_F(DebuggerRunTest, WithoutAScreenTheProgramRunsOn) {
  SetScreen(nullptr, 0, 0, 0, 0);
  CPU7.Trap = kLoop;
  Run(kBase, false, 2);
  EXPECT_EQ(HeadlessFrames(), 2u);
  EXPECT_GT(CPU7.R[0], 1000u);
  EXPECT_TRUE(ScriptFrames().empty());
}

// The command line's breakpoint reaches the debugger in a headless run of a
// cartridge: the front end draws it over the game's picture.
class TrapOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machinetest::DefaultSettings();
    saved_headless_ = Headless;
    ScriptReset();
  }
  void TearDown() override {
    Headless = saved_headless_;
    ScriptReset();
    QuitFlag = 0;
    saved_.Restore();
    machinetest::DefaultSettings();
  }

  int Main(std::vector<std::string> args) {
    args.insert(args.begin(), "mirl");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const int status = ::Main(static_cast<int>(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return status;
  }

  machinetest::SavedSettings saved_;
  HeadlessOptions saved_headless_{};
};

TEST_F(TrapOptionTest, TrapNowAndTrapAddress) {
  const std::string rom = testfiles::RomPath("toolchain_check.gba");
  const struct {
    const char* trap;
    std::string stop;
  } cases[] = {
      {"now", "08000000"},
      // The branch over the header runs first.
      {"80000E0", "080000E0"},
  };
  // A headless run has no one to type: the debugger's wait for a key finds the
  // window closed, which quits the run where the debugger stood.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trap);
    ScriptReset();
    EXPECT_EQ(Main({"-headless", "-frames", "30", "-verbose", "0", "-trap", c.trap, rom}), 0);
    EXPECT_EQ(HeadlessPaints(), 1u);
    const HeadlessPaint& shown = LastPaint();
    ASSERT_EQ(shown.sw, kClipW);
    ASSERT_EQ(shown.sh, kClipH);
    const Picture p{shown.pixels.data(), kClipW};
    EXPECT_EQ(Text(p, 1, 2, 8), c.stop);
    EXPECT_TRUE(CellShows(p, 9, 2, 6, 0x7FFF, 0x7C00)) << "marked as the next instruction";
    EXPECT_EQ(CPU7.R[15], std::stoul(c.stop, nullptr, 16));
    EXPECT_EQ(HeadlessFrames(), 0u);
  }
}

}  // namespace
