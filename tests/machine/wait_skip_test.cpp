// Slices in which a BIOS interrupt wait would only wait on are not run: the
// machine must come out the same as when every slice runs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "machine/bios_machine.h"
#include "machine/bus.h"
#include "machine/io.h"
#include "machine/scanline.h"
#include "machine/timers.h"
#include "support/files.h"
#include "support/frame_run.h"

namespace {

// What a frame end shows of the machine, as a checksum: the CPU's registers
// and cycle budget, the register block (the timers' counts in it), the timers'
// own state, the BIOS's last fetch and both work RAMs; and whether the CPU was
// inside a wait there.
struct FrameState {
  uint32_t crc = 0;
  bool waiting = false;
  bool operator==(const FrameState&) const = default;
};
std::vector<FrameState> States;

template <typename T>
uLong Add(uLong crc, const T* data, size_t count) {
  return crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(count * sizeof(T)));
}

uint32_t RecordState(uint32_t) {
  uLong crc = crc32(0, nullptr, 0);
  crc = Add(crc, CPU7.R, 16);
  const int32_t budget[] = {static_cast<int32_t>(CPU7.CPSR), CPU7.ICOUNT, CPU7.IPeriod,
                            static_cast<int32_t>(BIOSFetch), TimerSynced};
  crc = Add(crc, budget, 5);
  for (uint32_t offset = 0; offset < 0x400; offset += 2) {
    const uint16_t half = static_cast<uint16_t>(IOHalf(offset));
    crc = Add(crc, &half, 1);
  }
  crc = Add(crc, TimerCountdown, 4);
  crc = Add(crc, TimerCounter, 4);
  crc = Add(crc, IntRAM, 0x8000);
  crc = Add(crc, ExtRAM, 0x40000);
  States.push_back({static_cast<uint32_t>(crc), WaitPC != 0});
  return 0;
}

struct SkipSwitch {
  explicit SkipSwitch(bool on) { WaitSkip = on; }
  ~SkipSwitch() { WaitSkip = true; }
};

std::vector<FrameState> StatesOf(const std::string& rom, bool skip) {
  SkipSwitch sw(skip);
  States.clear();
  std::vector<framerun::FrameRecord> frames = framerun::Run(testfiles::RomPath(rom), 150, RecordState);
  EXPECT_EQ(frames.size(), States.size());
  return std::move(States);
}

// Cartridges that wait for each frame in VBlankIntrWait, with timers, direct
// sound and interrupts running: every frame end's state (timer counters,
// cycle budget, the BIOS's last fetch included) is the same either way.
TEST(WaitSkip, FramesComeOutAsWithEverySliceRun) {
  for (const char* rom : {"mirl_demo.gba", "game_music.gba", "game_sprites.gba", "bios_calls.gba"}) {
    SCOPED_TRACE(rom);
    const std::vector<FrameState> skipped = StatesOf(rom, true);
    const std::vector<FrameState> run = StatesOf(rom, false);
    ASSERT_EQ(skipped.size(), 150u);
    EXPECT_EQ(skipped, run);
  }
  // Not a vacuous comparison: the games are inside the wait at frame ends.
  const std::vector<FrameState> music = StatesOf("game_music.gba", true);
  size_t waiting = 0;
  for (const FrameState& s : music) waiting += s.waiting;
  EXPECT_GT(waiting, 100u);
}

// The skip's own decision, next to the SWI it stands for.
class WaitSkipDecision : public BiosMachine {
 protected:
  void SetUp() override {
    BiosMachine::SetUp();
    StartWait();
  }
  void TearDown() override {
    WaitSkip = true;
    BiosMachine::TearDown();
  }
  // A THUMB VBlankIntrWait begun and its slice over; the next one has a budget.
  void StartWait() {
    Mode = 0;
    WaitSkip = true;
    WaitPC = 0;
    Put16(kIntrCheck, 0);
    CPU7.CPSR = 0x3F;
    Put16(kSwi, 0xDF05);
    Put16(kSwi + 2, 0x46C0);
    SetIOHalf(0x200, 0);
    CPU7.R[15] = kSwi + 2;
    Call(0x05);
    ASSERT_EQ(CPU7.R[15], kSwi);
    CPU7.ICOUNT = 600;
    BIOSFetch = kBIOSFetchAfterIRQ;
  }
  static constexpr uint32_t kSwi = 0x08000200;
};

TEST_F(WaitSkipDecision, OnlyAWaitThatGoesOnIsSkipped) {
  EXPECT_TRUE(SkipWaitSlice(CPU7));
  EXPECT_EQ(CPU7.ICOUNT, 0) << "the slice is over";
  EXPECT_EQ(BIOSFetch, kBIOSFetchAfterSWI) << "as the SWI's run leaves it";
  EXPECT_EQ(CPU7.R[15], kSwi) << "still on the SWI";

  struct Case {
    const char* what;
    void (*change)(WaitSkipDecision&);
  };
  const Case cases[] = {
      {"the handler has acknowledged", [](WaitSkipDecision& t) { t.Put16(kIntrCheck, 1); }},
      {"the code was written over", [](WaitSkipDecision& t) { t.Put16(kSwi, 0xDF06); }},
      {"another SWI number", [](WaitSkipDecision& t) { t.Put16(kSwi, 0xDF02); }},
      {"elsewhere than the wait's SWI", [](WaitSkipDecision&) { CPU7.R[15] = kSwi + 2; }},
      {"the wait has ended", [](WaitSkipDecision&) { WaitPC = 0; }},
      {"a real BIOS runs the calls", [](WaitSkipDecision&) { Mode |= kModeBIOS; }},
      {"switched off", [](WaitSkipDecision&) { WaitSkip = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWait();
    c.change(*this);
    EXPECT_FALSE(SkipWaitSlice(CPU7));
    EXPECT_EQ(CPU7.ICOUNT, 600) << "the slice runs as it would";
    EXPECT_EQ(BIOSFetch, kBIOSFetchAfterIRQ);
  }
}

}  // namespace
