#include "machine/scanline.h"

#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu.h"
#include "frontend/frontend.h"
#include "frontend/input_script.h"
#include "host/headless/host_headless.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/io.h"
#include "machine/registers.h"
#include "machine/timers.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "video/video.h"

namespace {

// What the front end saw, per frame end.
struct FrontEndLog {
  uint32_t paintsBefore = 0;  // pictures painted before the log began
  int polls = 0;
  std::vector<int> presentedAtPoll;
  uint32_t dmaSourceAtPoll = 0;
};
FrontEndLog Log;
// The keys held at every frame end, in KEYSTAT order: a one-line input script.
InputScript Keys;

int Presents() {
  return static_cast<int>(HeadlessPaints() - Log.paintsBefore);
}

void StartLog() {
  Log = FrontEndLog{};
  Log.paintsBefore = HeadlessPaints();
}

void Hold(uint32_t pressed) {
  Keys.Steps = {{0, pressed}};
}

// The machine with the front end of a headless run: frames are shown in the
// headless window and the keys come from the script as key events.
class ScanlineTest : public machinetest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Hold(0);
    StartHeadlessRun(0, &Keys);
    ASSERT_TRUE(InitFrontEnd());
    StartLog();
    SetFrameObserver([](uint32_t) {
      ++Log.polls;
      Log.presentedAtPoll.push_back(Presents());
      Log.dmaSourceAtPoll = DMASource[0];
      return false;
    });
  }
  void TearDown() override {
    SetFrameObserver(nullptr);
    ExitFrontEnd();
    MachineTest::TearDown();
  }

  // One step as a frame-by-frame run takes it: at a frame end the front end
  // does its part (FrameEnded) before the step goes on to the keypad read.
  int32_t Step() {
    FrameBreak = true;
    int32_t result = ScanlineStep(CPU7);
    if (FrameEndOpen()) {
      FrameEnded();
      PassToOpenStep(CPU7);
      result = ScanlineStep(CPU7);
    }
    FrameBreak = false;
    return result == -1 ? result : result & ~kStepFrameEnd;
  }
  bool AtLineStart(uint32_t line) { return IOHalf(VCOUNT) == line && !(IOHalf(DISPSTAT) & 2); }
  void RunToLineStart(uint32_t line) {
    do Step();
    while (!AtLineStart(line));
  }
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) RunToLineStart(160);
  }
};

TEST_F(ScanlineTest, SegmentsAlternateAndLinesAdvance) {
  EXPECT_EQ(Step(), 0);  // blank of line 105
  EXPECT_EQ(CPU7.IPeriod, 272);
  EXPECT_EQ(IOHalf(VCOUNT), 105);
  EXPECT_EQ(IOHalf(DISPSTAT) & 2, 2);
  Step();
  EXPECT_EQ(CPU7.IPeriod, 960);
  EXPECT_EQ(IOHalf(VCOUNT), 106);
  RunToLineStart(227);
  RunToLineStart(0);  // 228 lines a frame
  EXPECT_EQ(IOHalf(VCOUNT), 0);
}

TEST_F(ScanlineTest, DisplayFlagsAndTheirInterrupts) {
  SetIOHalf(DISPSTAT, 160 << 8 | 0x28);  // V-counter 160, VBlank and V-counter interrupts
  // VBlank reads set on lines 160-226, and its interrupt comes as it rises;
  // the V-counter match holds on line 160 alone.
  struct {
    uint32_t line;
    uint32_t flags;      // DISPSTAT bits 0 and 2 as the line begins
    uint32_t requested;  // IF since the line before in the table
  } const lines[] = {
      {159, 0, 0}, {160, 5, 5}, {161, 1, 0}, {226, 1, 0}, {227, 0, 0}, {0, 0, 0},
  };
  for (const auto& c : lines) {
    SetIOHalf(IFLAGS, 0);
    RunToLineStart(c.line);
    EXPECT_EQ(IOHalf(DISPSTAT) & 5, c.flags) << "line " << c.line;
    EXPECT_EQ(IOHalf(IFLAGS), c.requested) << "line " << c.line;
    Step();
    EXPECT_EQ(IOHalf(DISPSTAT) & 5, c.flags) << "through the HBlank of line " << c.line;
  }

  // HBlank: the flag rises on every line, the interrupt only when enabled.
  RunToLineStart(1);
  SetIOHalf(IFLAGS, 0);
  Step();
  EXPECT_EQ(IOHalf(DISPSTAT) & 2, 2);
  EXPECT_EQ(IOHalf(IFLAGS), 0);
  Step();
  WrIO(kIOBase + DISPSTAT, 0x0010);
  Step();
  EXPECT_EQ(IOHalf(IFLAGS), 2);
}

TEST_F(ScanlineTest, VBlankEnableWhileFlaggedWaitsForTheNextFrame) {
  RunToLineStart(170);
  WrIO(kIOBase + DISPSTAT, 0x0008);
  RunToLineStart(159);
  EXPECT_EQ(IOHalf(IFLAGS), 0);
  RunToLineStart(160);
  EXPECT_EQ(IOHalf(IFLAGS), 1);
}

TEST_F(ScanlineTest, VBlankFlagLeftSetOnTheLastLineClearsAtLineZero) {
  // States saved on line 227 before the flag fell there still have it set.
  RunToLineStart(227);
  SetIOHalf(DISPSTAT, IOHalf(DISPSTAT) | 0x0009);
  RunToLineStart(0);
  EXPECT_EQ(IOHalf(DISPSTAT) & 1, 0);
  SetIOHalf(IFLAGS, 0);
  RunToLineStart(160);
  EXPECT_EQ(IOHalf(IFLAGS), 1) << "the next VBlank still rises";
}

TEST_F(ScanlineTest, DrawnFramesFollowTheDrawRate) {
  struct {
    int32_t period;
    std::vector<int> presented;  // cumulative presents at each of the first 10 frame ends
  } const cases[] = {
      {75, {0, 0, 1, 2, 3, 3, 4, 5, 6, 6}},
      {100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {50, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
  };
  for (const auto& c : cases) {
    ResetMachine(Mode, PROMBits, SRAMBits);
    StartLog();
    UPeriod = c.period;
    RunFrames(10);
    EXPECT_EQ(Log.presentedAtPoll, c.presented) << c.period;
  }
}

TEST_F(ScanlineTest, AffinePointsWalkOnlyOnDrawnFrames) {
  UPeriod = 50;
  WrIO(kIOBase + BG2PB, 3);
  WrIO(kIOBase + BG2PD, 0xFFFF);  // -1
  WrIO(kIOBase + BG2X_L, 1000);
  RunFrames(1);              // the first frame end: nothing drawn before it
  EXPECT_EQ(AffineX[0], 1000);
  RunFrames(1);  // frame 1 is not drawn either (UCount 50)
  EXPECT_EQ(AffineX[0], 1000);
  RunFrames(1);  // frame 2 drawn: reloaded at line 0, stepped after each of 160 lines
  EXPECT_EQ(AffineX[0], 1000 + 160 * 3);
  EXPECT_EQ(AffineY[0], -160);
}

TEST_F(ScanlineTest, PrescaledTimerOverflowsManyTimesInOneSegment) {
  RunToLineStart(10);  // the next segment is 960 cycles
  WrIO(kIOBase + TimerReg(0), 0xFFF0);
  WrIO(kIOBase + TimerControlReg(0), 0x00C0);  // prescaler 1, IRQ
  WrIO(kIOBase + TimerReg(1), 0xFFFF);
  WrIO(kIOBase + TimerControlReg(1), 0x00C4);  // count-up, IRQ: overflows when timer 0 does
  WrIO(kIOBase + TimerReg(2), 0x0000);
  WrIO(kIOBase + TimerControlReg(2), 0x0084);  // count-up behind timer 1
  Step();
  EXPECT_EQ(IOHalf(TM0CNT_L), 0xFFF0) << "60 overflows: 960 = 60 x 16";
  EXPECT_EQ(IOHalf(TM0CNT_L + 4), 0xFFFF) << "one tick per overflow, each back to the reload";
  EXPECT_EQ(IOHalf(TM0CNT_L + 8), 60) << "count-up takes every overflow of the timer before";
  EXPECT_EQ(IOHalf(IFLAGS) & 0x38, 0x18);
  EXPECT_EQ(TimerCountdown[0], 1);
}

TEST_F(ScanlineTest, TimerTicksCarryAcrossSegments) {
  struct {
    uint32_t control;
    uint32_t after[4];  // counter after each of four segments: 960, 272, 960, 272 cycles
  } const cases[] = {
      {0x0081, {15, 19, 34, 38}},  // 64 cycles a tick; the remainder carries: 2464 cycles = 38 ticks
      {0x0082, {3, 4, 8, 9}},      // 256
      {0x0083, {0, 1, 2, 2}},      // 1024
  };
  for (const auto& c : cases) {
    ResetMachine(Mode, PROMBits, SRAMBits);
    WrIO(kIOBase + TimerReg(0), 0);
    WrIO(kIOBase + TimerControlReg(0), c.control);
    for (int segment = 0; segment < 4; ++segment) {
      Step();
      EXPECT_EQ(IOHalf(TM0CNT_L), c.after[segment]) << std::hex << c.control << " " << segment;
    }
  }
}

TEST_F(ScanlineTest, OverflowArithmeticWithReload) {
  // Reload 0xFF00 (256 counts a wrap), 960 cycles with prescaler 1 from 0xFFFF:
  // 1 to overflow, then 959 more = 3 wraps of 256 + 191.
  RunToLineStart(20);
  WrIO(kIOBase + TimerReg(0), 0xFF00);
  WrIO(kIOBase + TimerControlReg(0), 0x0080);
  TimerCounter[0] = 0xFFFF;
  Step();
  EXPECT_EQ(IOHalf(TM0CNT_L), 0xFF00 + (960 - 1) % 256);
}

TEST_F(ScanlineTest, TimedDMAMomentsInTheFrame) {
  // HBlank DMA 0, repeating: one halfword a visible line.
  RunToLineStart(0);
  SetIOHalf(DMARegs(0) + 8, 1);
  SetIOHalf(DMARegs(0) + 10, 0xA200 | 0x40);  // HBlank, repeat, destination fixed
  DMASource[0] = 0x02000000;
  DMADest[0] = 0x02001000;
  RunToLineStart(160);
  EXPECT_EQ(DMASource[0], 0x02000000u + 2 * 160) << "one run on each of lines 0-159";
  RunToLineStart(0);
  EXPECT_EQ(DMASource[0], 0x02000000u + 2 * 160) << "never on lines 160-227";

  // VBlank DMA: once a frame, as line 160 begins, before the keypad poll.
  SetIOHalf(DMARegs(0) + 10, 0x9200 | 0x40);
  DMASource[0] = 0x02000000;
  RunFrames(3);
  EXPECT_EQ(DMASource[0], 0x02000006u);
  EXPECT_EQ(Log.dmaSourceAtPoll, 0x02000006u);
}

TEST_F(ScanlineTest, KeypadReadsWithOppositeDirectionsMasked) {
  struct {
    uint32_t pressed, keystat;
  } const cases[] = {
      {0x000, 0x3FF}, {0x001, 0x3FE}, {0x030, 0x3EF},  // RIGHT and LEFT: only RIGHT
      {0x0C0, 0x37F},                                  // DOWN and UP: only DOWN
      {0x3FF, 0x060},
  };
  for (const auto& c : cases) {
    Hold(c.pressed);
    RunFrames(1);
    EXPECT_EQ(IOHalf(KEYSTAT), c.keystat) << std::hex << c.pressed;
  }
}

TEST_F(ScanlineTest, AutofireAlternatesEveryFourFrames) {
  Mode |= 1u << 16 | 1u << 25;  // autofire A and L
  Hold(0x201);                  // A and L held
  std::vector<int> pressed;
  for (int frame = 0; frame < 16; ++frame) {
    RunFrames(1);
    pressed.push_back((IOHalf(KEYSTAT) & 0x201) == 0);
  }
  EXPECT_EQ(pressed, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1}));
}

TEST_F(ScanlineTest, KeypadInterruptModes) {
  struct {
    uint32_t keycont, pressed;
    bool raised;
  } const cases[] = {
      {0xC003, 0x003, true},  {0xC003, 0x001, false}, {0xC003, 0x000, false},  // AND: all selected held
      {0x4003, 0x002, true},  {0x4003, 0x004, false},                          // OR: any selected
      {0x4000, 0x3FF, false}, {0x0003, 0x003, false},                          // nothing selected / disabled
  };
  for (const auto& c : cases) {
    SetIOHalf(KEYCONT, c.keycont);
    SetIOHalf(IFLAGS, 0);
    Hold(c.pressed);
    RunFrames(1);
    EXPECT_EQ((IOHalf(IFLAGS) & 0x1000) != 0, c.raised) << std::hex << c.keycont << " " << c.pressed;
  }
}

TEST_F(ScanlineTest, QuitStopsAtTheNextFrameEnd) {
  UPeriod = 100;
  RunFrames(2);
  RunToLineStart(20);
  QuitFlag = 1;
  int presents = Presents(), polls = Log.polls;
  int32_t result = 0;
  while ((result = Step()) != -1) ASSERT_LT(IOHalf(VCOUNT), 161);
  EXPECT_EQ(IOHalf(VCOUNT), 160);
  EXPECT_EQ(Presents(), presents + 1) << "that frame was still shown";
  EXPECT_EQ(Log.polls, polls + 1) << "and the keypad read";
}

TEST_F(ScanlineTest, ResultIsThePendingInterruptWord) {
  SetIOHalf(ISWITCH, 0x0003);
  SetIOHalf(IFLAGS, 0x0006);
  EXPECT_EQ(Step(), 0) << "master switch off";
  SetIOHalf(IMASTER, 1);
  EXPECT_EQ(Step(), 2);
  EXPECT_EQ(BIOSFetch, 0x13Cu);
  SetIOHalf(IFLAGS, 0);
  CPU7.CPSR = 0x92;  // still in the handler
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(BIOSFetch, 0x13Cu);
  CPU7.CPSR = 0x1F;
  Step();
  EXPECT_EQ(BIOSFetch, 0x144u);
}

}  // namespace
