// The CPU record and its run loop: reset, mode switches and banks, forced
// exits, interrupt entry, the debugger hooks and the cycle budget.
#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/bus.h"
#include "support/arm_fixture.h"

namespace {

using testconsole::kCode;
using testconsole::RunBudget;

constexpr uint32_t kAddOne = 0xE2800001;   // add r0, r0, #1
constexpr uint32_t kBackOne = 0xEAFFFFFD;  // b .-4

class CpuLoop : public testconsole::ArmFixture {
 protected:
  void Put(uint32_t address, uint32_t word) { StoreWord(IntRAM + (address & 0x7FFF), word); }
};

TEST_F(CpuLoop, ResetClearsTheRecordButNotTheDebuggerFields) {
  std::memset(&CPU7, 0xAB, sizeof CPU7);
  CPU7.IPeriod = 960;
  CPU7.Trap = 0x08000100;
  CPU7.Trace = 1;
  CPU7.LogIllegal = 1;
  ResetCoreARM(CPU7, 0);
  EXPECT_EQ(CPU7.CPSR, 0xD3u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(CPU7.R[i], 0u) << i;
  EXPECT_EQ(CPU7.R13_irq, 0u);
  EXPECT_EQ(CPU7.SPSR_fiq, 0u);
  EXPECT_EQ(CPU7.Halted, 0u);
  EXPECT_EQ(CPU7.R8_fiq[6], 0u);
  EXPECT_EQ(CPU7.R8_other[4], 0u);
  EXPECT_EQ(CPU7.ReservedC[10], 0u);
  EXPECT_EQ(CPU7.CP15[15], 0u);
  EXPECT_EQ(CPU7.IRequest, 0u);
  EXPECT_EQ(CPU7.ARM9, 0);
  EXPECT_EQ(CPU7.ForcedExit, 1);
  EXPECT_EQ(CPU7.ISaved, 960);
  EXPECT_EQ(CPU7.ICOUNT, 0);
  EXPECT_EQ(CPU7.IPeriod, 960);
  EXPECT_EQ(CPU7.Trap, 0x08000100u);
  EXPECT_EQ(CPU7.Trace, 1);
  EXPECT_EQ(CPU7.LogIllegal, 1);

  ResetCoreARM(CPU7, 1);
  EXPECT_EQ(CPU7.R[15], 0xFFFF0000u);
  EXPECT_EQ(CPU7.ARM9, 1);
}

TEST_F(CpuLoop, FirstPassRunsAFullSliceBeforeAnyScanlineStep) {
  StoreWord(BIOSROM, kAddOne);
  StoreWord(BIOSROM + 4, kBackOne);
  CPU7.IPeriod = 10;
  ResetCoreARM(CPU7, 0);
  CPU7.Trap = 0xFFFFFFFF;
  CPU7.Trace = 0;
  testconsole::RunToScanlineStep(CPU7);
  EXPECT_EQ(CPU7.R[0], 3u);  // ten cycles of one-cycle fetches: add, then b with its refill (3)
  EXPECT_EQ(CPU7.CPSR, 0xD3u);
}

TEST_F(CpuLoop, TheSecondRecordSpendsOnlyItsOwnBudget) {
  // The DS mode runs the ARM9 record: its fetches and data accesses (all in
  // work RAM, one cycle each) come out of its own budget, none out of the
  // console CPU's. Each pass of the loop costs 7 cycles, of which the slice
  // sees 5 as it runs (3 fetches, the branch's two refill fetches); the load's
  // access and internal cycle are taken at the slice's end, and the overshoot
  // carries into the next slice as any other does.
  const struct {
    const char* text;
    bool thumb;
    std::vector<uint32_t> words;
  } programs[] = {
      {"ARM", false, {0xE2800001, 0xE5912000, 0xEAFFFFFC}},  // add r0,#1; ldr r2,[r1]; b
      {"THUMB", true, {0x680A3001, 0xE7FC}},                   // adds r0,#1; ldr r2,[r1]; b
  };
  for (const auto& p : programs) {
    for (size_t i = 0; i < p.words.size(); ++i) Put(kCode + 4 * static_cast<uint32_t>(i), p.words[i]);
    CPU9.CPSR = kCpuSystem | (p.thumb ? kFlagT : 0);
    CPU9.R[0] = 0;
    CPU9.R[1] = 0x03000800;
    CPU9.R[15] = kCode;
    CPU9.Trap = 0xFFFFFFFF;
    CPU9.Trace = 0;
    CPU7.ICOUNT = 7;
    RunBudget(CPU9, 100);
    EXPECT_EQ(CPU9.R[0], 20u) << p.text;
    EXPECT_EQ(CPU9.ICOUNT, 100 - 20 * 7) << p.text;
    EXPECT_EQ(CPU7.ICOUNT, 7) << p.text;
  }
}

TEST_F(CpuLoop, ModeSwitchesSwapBanksAndEndTheSlice) {
  struct Case {
    uint32_t mode;
    uint32_t CpuState::*r13;
    uint32_t CpuState::*r14;
  } banks[] = {
      {kCpuIRQ, &CpuState::R13_irq, &CpuState::R14_irq},
      {kCpuSVC, &CpuState::R13_svc, &CpuState::R14_svc},
      {kCpuAbort, &CpuState::R13_abt, &CpuState::R14_abt},
      {kCpuUndef, &CpuState::R13_und, &CpuState::R14_und},
      {0x15, &CpuState::R13_und, &CpuState::R14_und},
  };
  for (const Case& c : banks) {
    CPU7.CPSR = kCpuSystem;
    CPU7.R[13] = 0x1300;
    CPU7.R[14] = 0x1400;
    CPU7.*c.r13 = 0x2300;
    CPU7.*c.r14 = 0x2400;
    CPU7.ForcedExit = 0;
    CPU7.ICOUNT = 50;
    WrCPSR(CPU7, c.mode);
    EXPECT_EQ(CPU7.R[13], 0x2300u) << c.mode;
    EXPECT_EQ(CPU7.R[14], 0x2400u) << c.mode;
    EXPECT_EQ(CPU7.ForcedExit, 1) << c.mode;
    EXPECT_EQ(CPU7.ISaved, 50) << c.mode;
    EXPECT_EQ(CPU7.ICOUNT, 0) << c.mode;
    WrCPSR(CPU7, kCpuSystem);
    EXPECT_EQ(CPU7.R[13], 0x1300u) << c.mode;
    EXPECT_EQ(CPU7.*c.r13, 0x2300u) << c.mode;
    EXPECT_EQ(CPU7.ISaved, 50) << "a second request keeps the parked budget";
  }
  // USER and SYSTEM share their registers.
  CPU7.R[13] = 0x1300;
  WrCPSR(CPU7, kCpuUser);
  EXPECT_EQ(CPU7.R[13], 0x1300u);
  EXPECT_EQ(CPU7.R13_usr, 0x1300u);
}

TEST_F(CpuLoop, FiqModeHasItsOwnR8ToR14) {
  CPU7.CPSR = kCpuSystem;
  for (uint32_t i = 8; i <= 14; ++i) CPU7.R[i] = 0x100 + i;
  for (uint32_t i = 8; i <= 14; ++i) CPU7.R8_fiq[i - 8] = 0x900 + i;
  CPU7.R13_irq = 0x2300;
  CPU7.R13_und = 0x3300;
  // Left from an earlier FIQ visit (or garbage): only FIQ mode looks at it.
  for (uint32_t& word : CPU7.R8_other) word = 0xBAD;
  WrCPSR(CPU7, kCpuIRQ);
  for (uint32_t i = 8; i <= 12; ++i) EXPECT_EQ(CPU7.R[i], 0x100 + i) << "IRQ keeps R" << i;
  WrCPSR(CPU7, kCpuSystem);

  WrCPSR(CPU7, kCpuFIQ);
  for (uint32_t i = 8; i <= 14; ++i) EXPECT_EQ(CPU7.R[i], 0x900 + i) << "FIQ sees its R" << i;
  for (uint32_t i = 8; i <= 14; ++i) CPU7.R[i] = 0xF00 + i;
  WrCPSR(CPU7, kCpuIRQ);  // straight to another banked mode
  for (uint32_t i = 8; i <= 12; ++i) EXPECT_EQ(CPU7.R[i], 0x100 + i) << "back to the shared R" << i;
  EXPECT_EQ(CPU7.R[13], 0x2300u);
  WrCPSR(CPU7, kCpuSystem);
  for (uint32_t i = 8; i <= 14; ++i) EXPECT_EQ(CPU7.R[i], 0x100 + i) << i;
  for (uint32_t i = 8; i <= 14; ++i) EXPECT_EQ(CPU7.R8_fiq[i - 8], 0xF00 + i) << i;
  EXPECT_EQ(CPU7.R13_und, 0x3300u) << "FIQ no longer shares the UNDEF bank";
}

TEST_F(CpuLoop, WhichStatusChangesEndTheSlice) {
  struct Case {
    uint32_t value;
    bool exits;
  } cases[] = {
      {kCpuSystem | 0xF0000000, false},  // flags
      {kCpuSystem | kFlagF, false},
      {kCpuSystem | kFlagI, true},
      {kCpuSystem | kFlagT, true},
  };
  for (const Case& c : cases) {
    CPU7.CPSR = kCpuSystem;
    CPU7.R[13] = 0x1300;
    CPU7.R13_usr = 0x9999;
    CPU7.ForcedExit = 0;
    CPU7.ICOUNT = 50;
    WrCPSR(CPU7, c.value);
    EXPECT_EQ(CPU7.CPSR, c.value);
    EXPECT_EQ(CPU7.R[13], 0x1300u) << "no bank swap without a mode change";
    EXPECT_EQ(CPU7.ForcedExit, c.exits ? 1 : 0) << std::hex << c.value;
    EXPECT_EQ(CPU7.ICOUNT, c.exits ? 0 : 50) << std::hex << c.value;
  }
}

TEST_F(CpuLoop, InterruptRequests) {
  CPU7.ForcedExit = 0;
  CPU7.ICOUNT = 40;
  RaiseIntARM(CPU7, 0);
  EXPECT_EQ(CPU7.ForcedExit, 0);
  EXPECT_EQ(CPU7.ICOUNT, 40);
  RaiseIntARM(CPU7, 0x2001);
  EXPECT_EQ(CPU7.IRequest, 0x2001u);
  EXPECT_EQ(CPU7.ForcedExit, 1);
  EXPECT_EQ(CPU7.ISaved, 40);
}

// Raises an interrupt with no budget left, so that the loop takes it and then
// stops at the vector.
void TakeInterrupt() {
  CPU7.ForcedExit = 0;
  CPU7.ICOUNT = 0;
  RaiseIntARM(CPU7, 1);
  testconsole::RunToScanlineStep(CPU7);
}

TEST_F(CpuLoop, InterruptEntryFromARM) {
  CPU7.CPSR = kCpuSystem | kFlagF | kFlagC;
  CPU7.R[13] = 0x03007F00;
  CPU7.R[14] = 0x08000001;
  CPU7.R13_irq = 0x03007FA0;
  CPU7.R[15] = kCode;
  TakeInterrupt();
  EXPECT_EQ(CPU7.R[15], 0x18u);
  EXPECT_EQ(CPU7.CPSR, kCpuIRQ | kFlagI | kFlagF | kFlagC);
  EXPECT_EQ(CPU7.SPSR_irq, kCpuSystem | kFlagF | kFlagC);
  EXPECT_EQ(CPU7.R[14], kCode + 4);
  EXPECT_EQ(CPU7.R[13], 0x03007FA0u);
  EXPECT_EQ(CPU7.R13_usr, 0x03007F00u);
  EXPECT_EQ(CPU7.R14_usr, 0x08000001u);
}

TEST_F(CpuLoop, InterruptEntryFromTHUMB) {
  CPU7.CPSR = kCpuSystem | kFlagT;
  CPU7.R[15] = kCode + 2;  // the next THUMB instruction
  TakeInterrupt();
  EXPECT_EQ(CPU7.R[15], 0x18u);
  EXPECT_EQ(CPU7.CPSR, kCpuIRQ | kFlagI);
  EXPECT_EQ(CPU7.SPSR_irq, kCpuSystem | kFlagT);
  EXPECT_EQ(CPU7.R[14], kCode + 6);

  ResetCoreARM(CPU9, 1);
  EXPECT_EQ(CPU9.R[15], 0xFFFF0000u);
}

TEST_F(CpuLoop, NoInterruptWhileDisabledOrInSupervisorMode) {
  for (uint32_t cpsr : {kCpuSystem | kFlagI, uint32_t{kCpuSVC}}) {
    SetMode(cpsr);
    CPU7.R[15] = kCode;
    TakeInterrupt();
    EXPECT_EQ(CPU7.R[15], kCode) << std::hex << cpsr;
    EXPECT_EQ(CPU7.CPSR, cpsr);
  }
  // Leaving SVC mode forces an exit, after which the pending request is taken.
  Put(kCode, 0xE321F01F);  // msr cpsr_c, #0x1F
  CPU7.R[15] = kCode;
  RunBudget(CPU7, 1);
  EXPECT_EQ(CPU7.R[15], 0x18u);
  EXPECT_EQ(CPU7.SPSR_irq, uint32_t{kCpuSystem});
  EXPECT_EQ(CPU7.R[14], kCode + 8);
}

TEST_F(CpuLoop, TrapOpensTheDebuggerBeforeTheInstruction) {
  Put(kCode, kAddOne);
  Put(kCode + 4, kAddOne);
  Put(kCode + 8, kAddOne);
  CPU7.Trap = kCode + 8;
  CPU7.R[0] = 0;
  CPU7.R[15] = kCode;
  RunBudget(CPU7, 2);
  EXPECT_EQ(CPU7.Trace, 0);
  RunBudget(CPU7, 1);
  EXPECT_EQ(CPU7.Trace, 1);
  EXPECT_EQ(CPU7.R[0], 3u);  // the debugger let it go on
  RunBudget(CPU7, 1);
  EXPECT_EQ(CPU7.Trace, 1);  // stays set until the debugger clears it
}

TEST_F(CpuLoop, TrapIsFoundAfterABranchFromAnotherPage) {
  // Run long enough in one page for its fetches to be cached, then branch
  // into the page that holds the trap.
  Put(kCode, kAddOne);
  Put(kCode + 4, kAddOne);
  Put(kCode + 8, 0xEA000FFC);  // b kCode + 0x4000
  Put(kCode + 0x4000, kAddOne);
  CPU7.Trap = kCode + 0x4000;
  CPU7.R[0] = 0;
  CPU7.R[15] = kCode;
  RunBudget(CPU7, 6);  // two adds, the branch with its refill, one add
  EXPECT_EQ(CPU7.Trace, 1);
  EXPECT_EQ(CPU7.R[0], 3u);
  EXPECT_EQ(CPU7.R[15], kCode + 0x4004);
}

// The loop goes on from the page it fetched from in the slice before; what
// changes between slices must still be seen at the next instruction.
TEST_F(CpuLoop, DebuggerSettingsChangedBetweenSlicesTakeEffectAtOnce) {
  struct Case {
    const char* what;
    bool trace;  // set Trace rather than a trap on the next instruction
  };
  for (const Case& c : {Case{"trap", false}, Case{"trace", true}}) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < 4; ++i) Put(kCode + 4 * i, kAddOne);
    CPU7.Trap = 0xFFFFFFFF;
    CPU7.Trace = 0;
    CPU7.R[0] = 0;
    CPU7.R[15] = kCode;
    RunBudget(CPU7, 2);  // the page is open and kept
    ASSERT_EQ(CPU7.R[15], kCode + 8);
    if (c.trace)
      CPU7.Trace = 1;  // as the F1 key does between frames
    else
      CPU7.Trap = kCode + 8;
    RunBudget(CPU7, 1);
    EXPECT_EQ(CPU7.Trace, 1);
    EXPECT_EQ(CPU7.R[0], 3u);
  }
}

// THUMB fetches from external work RAM cost half of ARM's (3 cycles against
// 6): ARM code reached by BX in the page THUMB code last ran from must not go
// on with the THUMB loop's fetch costs.
TEST_F(CpuLoop, ArmDoesNotResumeAPageOpenedForThumb) {
  constexpr uint32_t kThumbCode = 0x02000100, kArmCode = 0x02000108;
  StoreHalf(ExtRAM + (kThumbCode & 0x3FFFF), 0x4708);  // bx r1
  for (uint32_t i = 0; i < 4; ++i) StoreWord(ExtRAM + (kArmCode & 0x3FFFF) + 4 * i, kAddOne);
  CPU7.CPSR |= kFlagT;
  CPU7.R[0] = 0;
  CPU7.R[1] = kArmCode;
  CPU7.R[15] = kThumbCode;
  RunBudget(CPU7, 1);
  ASSERT_EQ(CPU7.CPSR & kFlagT, 0u);
  ASSERT_EQ(CPU7.R[15], kArmCode);
  RunBudget(CPU7, 12);
  EXPECT_EQ(CPU7.R[0], 2u);
}

// Instruction words are read where they lie at every fetch: code that writes
// over its own next instruction, and words changed between slices (DMA, the
// debugger's memory edits, ROM patches), run as written.
TEST_F(CpuLoop, RewrittenInstructionsRunAsWritten) {
  constexpr uint32_t kAddTen = 0xE280000A;  // add r0, r0, #10
  // str r1, [pc] stores over the instruction after the next (pc reads + 8).
  Put(kCode, 0xE58F1000);
  Put(kCode + 4, kAddOne);
  Put(kCode + 8, kAddOne);
  CPU7.R[0] = 0;
  CPU7.R[1] = kAddTen;
  CPU7.R[15] = kCode;
  RunBudget(CPU7, 4);  // the store (2 cycles in internal work RAM) and the two adds
  EXPECT_EQ(CPU7.R[0], 11u);

  // The same by a DMA that a store starts at once (channel 3, one word).
  constexpr uint32_t kSource = kCode + 0x100;
  Put(kSource, kAddTen);
  QWrARM(0x040000D4, kSource);
  QWrARM(0x040000D8, kCode + 8);
  Put(kCode, 0xE5812000);  // str r2, [r1]
  Put(kCode + 8, kAddOne);
  CPU7.R[0] = 0;
  CPU7.R[1] = 0x040000DC;
  CPU7.R[2] = 0x84000001;  // enabled, 32-bit units, at once; one unit
  CPU7.R[15] = kCode;
  for (int i = 0; i < 3; ++i) testconsole::Step();
  ASSERT_EQ(CPU7.R[15], kCode + 12);
  EXPECT_EQ(CPU7.R[0], 11u);

  struct Case {
    const char* what;
    uint32_t code;
    uint8_t* host;  // where the test writes the word, as the bus or a patch would
  };
  testconsole::MapImage(std::vector<uint8_t>(0x4000, 0));
  for (const Case& c : {Case{"work RAM", kCode, IntRAM + (kCode & 0x7FFF)}, Case{"cartridge", 0x08000000, ROMImage}}) {
    SCOPED_TRACE(c.what);
    StoreWord(c.host, kAddOne);
    StoreWord(c.host + 4, kAddOne);
    CPU7.R[0] = 0;
    CPU7.R[15] = c.code;
    RunBudget(CPU7, 1);
    ASSERT_EQ(CPU7.R[15], c.code + 4);
    StoreWord(c.host + 4, kAddTen);
    RunBudget(CPU7, 1);
    EXPECT_EQ(CPU7.R[0], 11u);
  }
}

TEST_F(CpuLoop, TraceReachesTheDebuggerOnEveryInstruction) {
  // The interim debugger does nothing, so each instruction still runs.
  Put(kCode, kAddOne);
  Put(kCode + 4, kBackOne);
  CPU7.Trace = 1;
  CPU7.R[0] = 0;
  CPU7.R[15] = kCode;
  RunBudget(CPU7, 9);  // add, then b with its refill (3 cycles), three times
  EXPECT_EQ(CPU7.R[0], 3u);
}

TEST_F(CpuLoop, ParkedBudgetIsGivenBackWithLaterCharges) {
  Put(kCode, kAddOne);
  Put(kCode + 4, kBackOne);
  CPU7.CPSR = kCpuSystem;
  CPU7.R[0] = 0;
  CPU7.R[15] = kCode;
  CPU7.ForcedExit = 0;
  CPU7.ICOUNT = 100;
  WrCPSR(CPU7, kCpuSystem | kFlagF | kFlagI);  // parks 100 cycles
  WRdARM(0x02000000);                          // charged after parking: 3 cycles
  EXPECT_EQ(CPU7.ICOUNT, -3);
  testconsole::RunToScanlineStep(CPU7);
  EXPECT_EQ(CPU7.R[0], 25u);  // 97 cycles: 24 add/b pairs of 4 (the branch refills), then one add
  EXPECT_EQ(CPU7.ICOUNT, 0);
}

TEST_F(CpuLoop, BudgetOvershootCarriesOver) {
  // ldr r1, [r2] from cartridge-speed memory overshoots a one-cycle budget: a
  // non-sequential word there takes 5 + 3 cycles at the reset wait states.
  Put(kCode, 0xE5921000);
  CPU7.R[2] = 0x08000000;
  CPU7.R[15] = kCode;
  RunBudget(CPU7, 1);
  EXPECT_EQ(CPU7.ICOUNT, 1 - 1 - 8 - 1);
}

TEST_F(CpuLoop, ExecuteReturnsThePCWhenTheScanlineStepSaysStop) {
  Put(kCode, kAddOne);
  Put(kCode + 4, kAddOne);
  CPU7.R[15] = kCode;
  EXPECT_EQ(RunBudget(CPU7, 2), kCode + 8);
}

}  // namespace
