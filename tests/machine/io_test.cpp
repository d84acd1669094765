#include "machine/io.h"
#include "machine/registers.h"
#include "machine/timers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpu/cpu.h"
#include "machine/dma.h"
#include "machine/machine.h"
#include "sound/pcm.h"
#include "support/machine_fixture.h"
#include "video/video.h"

namespace {

class IOTest : public machinetest::MachineTest {};

void Write(uint32_t offset, uint32_t value) {
  WrIO(kIOBase + offset, value);
}
void Write32(uint32_t offset, uint32_t value) {
  Write(offset, value & 0xFFFF);
  Write(offset + 2, value >> 16);
}

TEST_F(IOTest, DisplayStatusKeepsItsFlags) {
  SetIOHalf(DISPSTAT, 0x0005);  // VBlank and V-counter flags set by the clock
  Write(DISPSTAT, 0xFFFF);
  EXPECT_EQ(IOHalf(DISPSTAT), 0xFFFD);  // the VBlank, HBlank and V-counter flags read as the clock left them
  Write(DISPSTAT, 0x0000);
  EXPECT_EQ(IOHalf(DISPSTAT), 0x0005);
}

TEST_F(IOTest, ReadOnlyRegistersIgnoreWrites) {
  Write(VCOUNT, 0x55);
  EXPECT_EQ(IOHalf(VCOUNT), 105);
  Write(KEYSTAT, 0);
  EXPECT_EQ(IOHalf(KEYSTAT), 0x3FF);
  Write(SIOCNT, 0xFFFF);
  EXPECT_EQ(IOHalf(SIOCNT), 0x7FFF);
  Write(0x1000 + 0x10, 0x1234);  // only the low 4 KB are addressed: lands on BG0HOFS
  EXPECT_EQ(IOHalf(BG0HOFS), 0x1234);
}

TEST_F(IOTest, TimerReloadShowsOnlyWhenTheTimerStarts) {
  Write(TM0CNT_L, 0xFF00);
  EXPECT_EQ(IOHalf(TM0CNT_L), 0);
  EXPECT_EQ(TimerReload[0], 0xFF00);
  Write(TM0CNT_H, 0x00C1);  // enable, IRQ, prescaler 64
  EXPECT_EQ(IOHalf(TM0CNT_L), 0xFF00);
  EXPECT_EQ(TimerCounter[0], 0xFF00);
  EXPECT_EQ(TimerPeriod[0], 64);
  EXPECT_EQ(TimerCountdown[0], 64);

  TimerCounter[0] = 0xFF10;  // running: a rewrite of the control does not reload
  Write(TM0CNT_H, 0x00C2);
  EXPECT_EQ(TimerCounter[0], 0xFF10);
  EXPECT_EQ(TimerPeriod[0], 256);

  struct {
    int timer;
    uint32_t control;
    int32_t period, countdown;
  } const cases[] = {
      {1, 0x0084, 1, 0},     // count-up
      {0, 0x0084, 1, 1},     // timer 0 cannot count up
      {2, 0x0087, 1024, 0},  // count-up keeps the prescaler's period
      {3, 0x0003, 0, 0},     // disabled
  };
  for (const auto& c : cases) {
    Write(TM0CNT_H + 4 * c.timer, c.control);
    EXPECT_EQ(TimerPeriod[c.timer], c.period) << c.timer << " " << c.control;
    EXPECT_EQ(TimerCountdown[c.timer], c.countdown) << c.timer << " " << c.control;
  }
}

TEST_F(IOTest, InterruptFlagsClearByWritingOnes) {
  SetIOHalf(IFLAGS, 0x0103);
  Write(IFLAGS, 0x0000);
  EXPECT_EQ(IOHalf(IFLAGS), 0x0103);
  Write(IFLAGS, 0x0001);
  EXPECT_EQ(IOHalf(IFLAGS), 0x0102);

  // The CPU hears of pending interrupts through every write of the three registers.
  Write(ISWITCH, 0x0002);
  EXPECT_EQ(CPU7.IRequest, 0u) << "master switch off";
  Write(IMASTER, 1);
  EXPECT_EQ(CPU7.IRequest, 2u);
  Write(IFLAGS, 0x0002);
  EXPECT_EQ(CPU7.IRequest, 0u);
}

TEST_F(IOTest, BackgroundOrderFollowsPriorities) {
  struct {
    uint32_t offset, value;
    int order[4];  // background numbers, back to front
  } const steps[] = {
      {0x00A, 0x0002, {1, 3, 2, 0}},  // BG1 priority 2, all others 0
      {0x008, 0x0003, {0, 1, 3, 2}}, {0x00E, 0x0003, {3, 0, 1, 2}},
      {0x00E, 0x4003, {3, 0, 1, 2}},  // same priority: replaced in place
      {0x008, 0x0000, {3, 1, 2, 0}},
  };
  for (const auto& s : steps) {
    Write(s.offset, s.value);
    for (int i = 0; i < 4; ++i) EXPECT_EQ((BGList[i] >> 28) & 3, static_cast<uint32_t>(s.order[i])) << i;
  }
  EXPECT_EQ(BGList[0], 3u << 30 | 3u << 28 | 0x4003);
  EXPECT_EQ(IOHalf(BG3CONT), 0x4003);
}

TEST_F(IOTest, AffineReferencePointsAre28BitSigned) {
  struct {
    uint32_t written;
    int32_t point;
  } const cases[] = {
      {0x0FFFFFFF, -1},        {0xFFFFFFFF, -1},      {0x08000000, -0x8000000},
      {0x07FFFFFF, 0x7FFFFFF}, {0x00012345, 0x12345},
  };
  for (const auto& c : cases) {
    Write32(BG2X_L, c.written);
    EXPECT_EQ(AffineX[0], c.point) << std::hex << c.written;
    EXPECT_EQ(AffineLatchX[0], c.point);
    Write32(BG3X_L + 4, c.written);
    EXPECT_EQ(AffineY[1], c.point);
    EXPECT_EQ(AffineLatchY[1], c.point);
  }
  // Each half reloads the current point at once.
  AffineX[0] = 77;
  Write(BG2X_L, 0x0010);
  EXPECT_EQ(AffineX[0], 0x00010010);

  // BG2CNT writes, a new screen size included, leave the walk where it is.
  AffineX[0] = 5;
  Write(0x00C, 0x0001);
  EXPECT_EQ(AffineX[0], 5);
  Write(0x00C, 0x4001);
  EXPECT_EQ(AffineX[0], 5);

  Write(BG2PA + 2, 0xFF80);
  EXPECT_EQ(AffinePB[0], -128);
  Write(BG3PA + 6, 0x0200);
  EXPECT_EQ(AffinePD[1], 0x200);
}

TEST_F(IOTest, BlendAndMosaicCoefficients) {
  struct {
    uint32_t value;
    uint8_t eva, evb;
  } const cases[] = {{0x1010, 16, 16}, {0x001F, 16, 0}, {0x0F0F, 15, 15}, {0x0A05, 5, 10}, {0x1B07, 7, 16}};
  for (const auto& c : cases) {
    Write(BLDALPHA, c.value);
    EXPECT_EQ(EVA, c.eva) << std::hex << c.value;
    EXPECT_EQ(EVB, c.evb) << std::hex << c.value;
    EXPECT_EQ(EVPacked, c.eva << 8 | c.evb);
  }
  Write(BLDY, 0x0014);
  EXPECT_EQ(EVY, 16);
  Write(MOSAIC, 0x4321);
  EXPECT_EQ(BGMosaicH, 1);
  EXPECT_EQ(BGMosaicV, 2);
  EXPECT_EQ(OBJMosaicH, 3);
  EXPECT_EQ(OBJMosaicV, 4);

  RenderFlags = 0;
  Write(BLDCONT, 0x0041);  // only first-target bits change
  EXPECT_EQ(RenderFlags, 0);
  Write(BLDCONT, 0x0441);
  EXPECT_EQ(RenderFlags, 1);
  RenderFlags = 0;
  Write(DISPCONT, 0x2083);
  EXPECT_EQ(RenderFlags, 2 | 4);
}

// Which writes reach HALTCNT, and what the CPU then waits for: a write of the
// same byte again halts again, and one with its interrupt already flagged in
// IE and IF passes (IME off does not matter).
TEST_F(IOTest, HaltcntWritesHaltUntilTheirInterrupt) {
  struct Case {
    const char* what;
    int width;  // 1 = byte, 2 = halfword, 4 = word
    uint32_t address, value;
    uint16_t enabled, flagged;
    uint32_t halted;
  } cases[] = {
      {"byte to HALTCNT", 1, 0x04000301, 0x00, 0, 0, kHaltWakeUp},
      {"the same byte again", 1, 0x04000301, 0x00, 0, 0, kHaltWakeUp},
      {"stop", 1, 0x04000301, 0x80, 0, 0, kStopWakeUp},
      {"byte to POSTFLG only", 1, 0x04000300, 0x01, 0, 0, 0},
      {"halfword", 2, 0x04000300, 0x0000, 0, 0, kHaltWakeUp},
      {"word", 4, 0x04000300, 0x00000000, 0, 0, kHaltWakeUp},
      {"flagged but not enabled", 1, 0x04000301, 0x00, 0x0002, 0x0001, kHaltWakeUp},
      {"enabled and flagged", 1, 0x04000301, 0x00, 0x0001, 0x0001, 0},
      {"stop, VBlank flagged", 1, 0x04000301, 0x80, 0x0001, 0x0001, kStopWakeUp},
      {"stop, keypad flagged", 1, 0x04000301, 0x80, 0x1000, 0x1000, 0},
  };
  SetIOHalf(IMASTER, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetIOHalf(ISWITCH, c.enabled);
    SetIOHalf(IFLAGS, c.flagged);
    CPU7.Halted = 0;
    CPU7.R[15] = 0x08000104;
    CPU7.ICOUNT = 500;
    if (c.width == 1) WrARM(c.address, c.value);
    if (c.width == 2) WWrARM(c.address, c.value);
    if (c.width == 4) QWrARM(c.address, c.value);
    EXPECT_EQ(CPU7.Halted, c.halted);
    EXPECT_EQ(CPU7.R[15], 0x08000104u) << "the writing instruction is not run again";
    if (c.halted) {
      EXPECT_EQ(CPU7.ICOUNT, 0) << "the slice ends";
    }
  }
  EXPECT_EQ(IOHalf(POSTFLG) & 1, 1) << "POSTFLG stays set once set";
}

TEST_F(IOTest, HaltedSlicesPassUntilTheAwaitedInterrupt) {
  CPU7.Halted = kStopWakeUp;
  SetIOHalf(ISWITCH, 0x1001);
  SetIOHalf(IFLAGS, 0x0001);  // VBlank does not end a stop
  CPU7.ICOUNT = 600;
  EXPECT_TRUE(HaltedSlice(CPU7));
  EXPECT_EQ(CPU7.ICOUNT, 0) << "the slice's time is spent";
  EXPECT_EQ(CPU7.Halted, kStopWakeUp);

  SetIOHalf(IFLAGS, 0x1001);
  CPU7.ICOUNT = 600;
  EXPECT_FALSE(HaltedSlice(CPU7));
  EXPECT_EQ(CPU7.ICOUNT, 600);
  EXPECT_EQ(CPU7.Halted, 0u);
}

TEST_F(IOTest, FIFOWritesFillTheSampleRing) {
  Write32(FIFO_A, 0x44332211);
  Write32(FIFO_A, 0x88776655);
  Write(FIFO_A + 4, 0xBBAA);  // channel B, low half: no advance yet
  EXPECT_EQ(std::memcmp(PCMRing[0], "\x11\x22\x33\x44\x55\x66\x77\x88", 8), 0);
  EXPECT_EQ(PCMWrite[0], 8);
  EXPECT_EQ(PCMRing[1][0], 0xAA);
  EXPECT_EQ(PCMWrite[1], 0);
  EXPECT_EQ(IOHalf(FIFO_A + 2), 0x8877);

  PCMWrite[0] = 0xFFE;  // a position the sample fetch left odd-aligned wraps, never overruns
  Write32(FIFO_A, 0x0D0C0B0A);
  EXPECT_EQ(PCMRing[0][0xFFE], 0x0A);
  EXPECT_EQ(PCMRing[0][0xFFF], 0x0B);
  EXPECT_EQ(PCMRing[0][0x000], 0x0C);
  EXPECT_EQ(PCMWrite[0], 0x002);
}

TEST_F(IOTest, DMAControlLatchesOnlyWhenStarting) {
  uint32_t regs = DMARegs(3);
  Write32(regs, 0x02000100);
  Write32(regs + 4, 0x06000000);
  Write(regs + 10, 0x9000);  // VBlank timing: waits
  EXPECT_EQ(DMASource[3], 0x02000100u);
  EXPECT_EQ(DMADest[3], 0x06000000u);
  Write32(regs, 0x02000200);
  Write(regs + 10, 0x9400);  // rewritten while enabled: control changes, latches stay
  EXPECT_EQ(IOHalf(regs + 10), 0x9400);
  EXPECT_EQ(DMASource[3], 0x02000100u);

  Write32(DMARegs(0), 0xF2000003);  // the latch keeps 28 bits, halfword aligned
  Write(DMARegs(0) + 10, 0x9000);
  EXPECT_EQ(DMASource[0], 0x02000002u);
}

TEST_F(IOTest, ImmediateDMARunsInsideTheWrite) {
  for (int i = 0; i < 8; ++i) ExtRAM[i] = static_cast<uint8_t>(0xA0 + i);
  uint32_t regs = DMARegs(3);
  Write32(regs, 0x02000000);
  Write32(regs + 4, 0x02000100);
  Write(regs + 8, 2);
  Write(regs + 10, 0x8600);  // 32-bit, repeat, immediate
  EXPECT_EQ(std::memcmp(ExtRAM + 0x100, ExtRAM, 8), 0);
  EXPECT_EQ(IOHalf(regs + 10), 0x0600) << "immediate transfers end disabled even with repeat";
}

TEST_F(IOTest, WriteMessage) {
  Verbose = kVerboseIO;
  CPU7.R[15] = 0x08000ABC;
  testing::internal::CaptureStdout();
  Write(0x010, 0x00FF);
  std::string out = testing::internal::GetCapturedStdout();
  Verbose = 0;
  EXPECT_EQ(out, "Wrote 00FFh to IO[010h] at 105 (PC=08000ABCh)\n");
}

TEST_F(IOTest, NDSRegistersOnlyInNDSMode) {
  Write(0x280, 0xC000);
  EXPECT_EQ(IOHalf(DIVCNT), 0xC000) << "plain outside NDS mode";

  Mode |= kModeNDS;
  Write32(0x290, 100);
  Write32(0x298, 7);
  Write(0x280, 0xC001);
  EXPECT_EQ(IOHalf(DIV_RESULT), 14);
  EXPECT_EQ(IOHalf(DIVREM_RESULT), 2);
  EXPECT_EQ(IOHalf(DIVCNT), 0x0001);
  Write32(0x298, 0);
  Write(0x280, 0);
  EXPECT_EQ(IOHalf(DIVCNT), 0x4000) << "division by zero flagged";

  Write32(0x2B8, 1000001);
  Write(0x2B0, 0x8000);
  EXPECT_EQ(IOHalf(SQRT_RESULT), 1000);
  EXPECT_EQ(IOHalf(SQRTCNT), 0);

  SetIOHalf(IPCSYNC, 0x0A05);
  Write(0x180, 0x0F0F);  // outside the ARM9's step: bits 8-11 only
  EXPECT_EQ(IOHalf(IPCSYNC), 0x0F05);
  Mode &= ~kModeNDS;
}

}  // namespace
