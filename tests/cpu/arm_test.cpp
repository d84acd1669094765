// ARM data processing, PSR transfers, multiplies, branches, conditions and the
// coprocessor stub, each instruction run through the real loop from work RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "support/arm_fixture.h"

namespace {

using testconsole::kCode;

constexpr uint32_t N = kFlagN, Z = kFlagZ, C = kFlagC, V = kFlagV;

struct AluCase {
  const char* text;
  uint32_t opcode;
  uint32_t r1, r2;
  uint32_t flagsIn;
  uint32_t r0;  // R0 afterwards (it starts as 0xDEADBEEF)
  uint32_t flagsOut;
};

// Shifter carries, every operation's flags and the rotated immediate.
const AluCase kAluCases[] = {
    {"movs r0,r0,lsl #0 keeps C", 0xE1B00000, 0, 0, C | V, 0xDEADBEEF, N | C | V},
    {"movs r0,r0,lsl #0 keeps clear C", 0xE1B00000, 0, 0, Z, 0xDEADBEEF, N},
    {"lsls #1", 0xE1B00081, 0xC0000000, 0, V, 0x80000000, N | C | V},
    {"lsls #31", 0xE1B00F81, 2, 0, 0, 0, Z | C},
    {"lsrs #1", 0xE1B000A1, 5, 0, 0, 2, C},
    {"lsrs #0 means 32", 0xE1B00021, 0x80000000, 0, 0, 0, Z | C},
    {"lsrs #32 of bit 31 clear", 0xE1B00021, 0x7FFFFFFF, 0, C, 0, Z},
    {"asrs #1", 0xE1B000C1, 1, 0, 0, 0, Z | C},
    {"asrs #1 negative", 0xE1B000C1, 0x80000002, 0, C, 0xC0000001, N},
    {"asrs #0 means 32", 0xE1B00041, 0x80000000, 0, 0, 0xFFFFFFFF, N | C},
    {"asrs #32 positive", 0xE1B00041, 0x40000000, 0, C, 0, Z},
    {"rors #4", 0xE1B00261, 0x1F, 0, 0, 0xF0000001, N | C},
    {"ror #0 is rrx, C in", 0xE1B00061, 3, 0, C, 0x80000001, N | C},
    {"rrx, C clear", 0xE1B00061, 2, 0, 0, 1, 0},
    {"lsl r2=0 keeps C", 0xE1B00211, 0x80000001, 0, C, 0x80000001, N | C},
    {"lsl r2=256 is a shift by 0", 0xE1B00211, 0x80000001, 0x100, 0, 0x80000001, N},
    {"lsl r2=1", 0xE1B00211, 0x80000000, 1, 0, 0, Z | C},
    {"lsl r2=31", 0xE1B00211, 0x80000001, 31, C, 0x80000000, N},
    {"lsl r2=32", 0xE1B00211, 1, 32, 0, 0, Z | C},
    {"lsl r2=32 of an even value", 0xE1B00211, 0x80000000, 32, C, 0, Z},
    {"lsl r2=0x120 counts the low byte", 0xE1B00211, 1, 0x120, 0, 0, Z | C},
    {"lsl r2=33", 0xE1B00211, 0xFFFFFFFF, 33, C, 0, Z},
    {"lsr r2=1", 0xE1B00231, 5, 1, 0, 2, C},
    {"lsr r2=32", 0xE1B00231, 0x80000000, 32, 0, 0, Z | C},
    {"lsr r2=32 of a positive value", 0xE1B00231, 0x7FFFFFFF, 32, C, 0, Z},
    {"lsr r2=33", 0xE1B00231, 0xFFFFFFFF, 33, C, 0, Z},
    {"lsr r2=0 keeps C", 0xE1B00231, 1, 0, C | V, 1, C | V},
    {"asr r2=32", 0xE1B00251, 0x80000000, 32, 0, 0xFFFFFFFF, N | C},
    {"asr r2=200", 0xE1B00251, 0x80000001, 200, 0, 0xFFFFFFFF, N | C},
    {"asr r2=33 positive", 0xE1B00251, 0x7FFFFFFF, 33, C, 0, Z},
    {"ror r2=4", 0xE1B00271, 0x80000001, 4, C, 0x18000000, 0},
    {"ror r2=4 carry", 0xE1B00271, 8, 4, 0, 0x80000000, N | C},
    {"ror r2=32 keeps the value, C = bit 31", 0xE1B00271, 0x80000000, 32, 0, 0x80000000, N | C},
    {"ror r2=32 of a positive value", 0xE1B00271, 0x7FFFFFFF, 32, C, 0x7FFFFFFF, 0},
    {"ror r2=33 rotates by 1", 0xE1B00271, 1, 33, 0, 0x80000000, N | C},
    {"ror r2=0 keeps C", 0xE1B00271, 0x80000001, 0, 0, 0x80000001, N},
    {"movs #1 keeps C", 0xE3B00001, 0, 0, C, 1, C},
    {"movs #0x80000000 sets C", 0xE3B00102, 0, 0, 0, 0x80000000, N | C},
    {"movs #0xF000000F", 0xE3B002FF, 0, 0, 0, 0xF000000F, N | C},
    {"mov without S leaves the flags", 0xE1A00211, 1, 33, Z | V, 0, Z | V},
    {"ands", 0xE0110002, 0xF0F0F0F0, 0x0FF00FF0, C | V, 0x00F000F0, C | V},
    {"eors", 0xE0310002, 0xF0F0F0F0, 0x0FF00FF0, V, 0xFF00FF00, N | V},
    {"subs", 0xE0510002, 5, 3, 0, 2, C},
    {"subs borrow", 0xE0510002, 3, 5, C, 0xFFFFFFFE, N},
    {"subs overflow", 0xE0510002, 0x80000000, 1, 0, 0x7FFFFFFF, C | V},
    {"subs zero", 0xE0510002, 7, 7, 0, 0, Z | C},
    {"rsbs", 0xE0710002, 3, 5, 0, 2, C},
    {"adds carry", 0xE0910002, 0xFFFFFFFF, 1, 0, 0, Z | C},
    {"adds overflow", 0xE0910002, 0x7FFFFFFF, 1, C, 0x80000000, N | V},
    {"adcs carry in", 0xE0B10002, 0xFFFFFFFF, 0, C, 0, Z | C},
    {"adcs overflow through the carry", 0xE0B10002, 0x7FFFFFFF, 0, C, 0x80000000, N | V},
    {"adcs plain", 0xE0B10002, 1, 2, 0, 3, 0},
    {"sbcs C set", 0xE0D10002, 5, 3, C, 2, C},
    {"sbcs C clear", 0xE0D10002, 5, 3, 0, 1, C},
    {"sbcs borrow", 0xE0D10002, 0, 0, 0, 0xFFFFFFFF, N},
    {"sbcs overflow", 0xE0D10002, 0x80000000, 0, 0, 0x7FFFFFFF, C | V},
    {"rscs", 0xE0F10002, 3, 5, 0, 1, C},
    {"tst", 0xE1110002, 0xF0, 0x0F, C, 0xDEADBEEF, Z | C},
    {"teq", 0xE1310002, 0x1234, 0x1234, 0, 0xDEADBEEF, Z},
    {"cmp", 0xE1510002, 1, 2, Z | C, 0xDEADBEEF, N},
    {"cmn", 0xE1710002, 0xFFFFFFFF, 1, 0, 0xDEADBEEF, Z | C},
    {"orrs", 0xE1910002, 0xF0, 0x0F, N, 0xFF, 0},
    {"bics", 0xE1D10002, 0xFF, 0x0F, 0, 0xF0, 0},
    {"mvns", 0xE1F00001, 0, 0, 0, 0xFFFFFFFF, N},
    {"tst #0x80000000 takes C from the immediate", 0xE3110102, 0x80000000, 0, 0, 0xDEADBEEF, N | C},
    {"teq r2,lsr #1 takes the shifter carry", 0xE13100A2, 1, 3, 0, 0xDEADBEEF, Z | C},
};

// Test names show the case's text.
void PrintTo(const AluCase& c, std::ostream* out) {
  *out << c.text;
}

class ArmAlu : public testconsole::ArmFixture, public ::testing::WithParamInterface<AluCase> {};

TEST_P(ArmAlu, ResultAndFlags) {
  const AluCase& c = GetParam();
  CPU7.R[0] = 0xDEADBEEF;
  CPU7.R[1] = c.r1;
  CPU7.R[2] = c.r2;
  CPU7.CPSR = kCpuSystem | c.flagsIn;
  ExecARM(c.opcode);
  EXPECT_EQ(CPU7.R[0], c.r0);
  EXPECT_EQ(CPU7.CPSR, kCpuSystem | c.flagsOut);
  EXPECT_EQ(CPU7.R[15], kCode + 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmAlu, ::testing::ValuesIn(kAluCases));

using ArmCore = testconsole::ArmFixture;

// The loop runs the common forms inline and calls the others through ARMOps:
// every table index (SWI aside) must leave through the loop what its handler
// leaves when called alone.
TEST_F(ArmCore, EveryFormRunsThroughTheLoopAsItsHandlerDoes) {
  constexpr uint32_t kData = 0x03001000;
  struct Outcome {
    std::array<uint32_t, 16> r;
    uint32_t cpsr;
    std::array<uint8_t, 256> data;
    bool operator==(const Outcome&) const = default;
  };
  auto prepare = [] {
    WrCPSR(CPU7, kCpuSystem | kFlagC);
    for (uint32_t i = 0; i < 15; ++i) CPU7.R[i] = kData + 0x40 + 4 * i + (i == 3 ? 0x800 : 0);  // R3: shift 0
    for (uint32_t j = 0; j < 256; ++j) IntRAM[(kData & 0x7FFF) + j] = static_cast<uint8_t>(j * 37 + 1);
  };
  auto outcome = [] {
    Outcome o;
    std::copy(std::begin(CPU7.R), std::end(CPU7.R), o.r.begin());
    o.cpsr = CPU7.CPSR;
    std::copy_n(IntRAM + (kData & 0x7FFF), o.data.size(), o.data.begin());
    return o;
  };
  for (uint32_t hi = 0; hi < 0xF0; ++hi) {
    for (uint32_t lo = 0; lo < 16; ++lo) {
      // Rn = 1, Rd = 2, Rs = 3, Rm = 4; as a list, R2, R8, R9, R13 and bits 7..4.
      uint32_t opcode = 0xE0000000 | hi << 20 | 0x12304 | lo << 4;
      prepare();
      ExecARM(opcode);
      Outcome loop = outcome();
      prepare();
      Dispatch(opcode);
      EXPECT_TRUE(loop == outcome()) << std::hex << opcode;
    }
  }
}

TEST_F(ArmCore, ProgramCounterReadsAhead) {
  ExecARM(0xE28F0000);  // add r0, pc, #0
  EXPECT_EQ(CPU7.R[0], kCode + 8);
  CPU7.R[1] = 1;
  CPU7.R[2] = 4;
  ExecARM(0xE08F0211);  // add r0, pc, r1, lsl r2
  EXPECT_EQ(CPU7.R[0], kCode + 12 + 16);
  ExecARM(0xE081000F);  // add r0, r1, pc
  EXPECT_EQ(CPU7.R[0], 1 + kCode + 8);
  CPU7.R[0] = 0x03000800;
  ExecARM(0xE580F000);  // str pc, [r0]
  EXPECT_EQ(QRdARM(0x03000800), kCode + 12);
  EXPECT_EQ(CPU7.R[15], kCode + 4);  // R15 itself is back where it was
}

TEST_F(ArmCore, ArithmeticIntoR15WithoutSIsAPlainJump) {
  CPU7.R[1] = 0x03000402;
  ExecARM(0xE1A0F001);                 // mov pc, r1
  EXPECT_EQ(CPU7.R[15], 0x03000402u);  // no alignment, no state change
  EXPECT_EQ(CPU7.CPSR, kCpuSystem);
}

TEST_F(ArmCore, MovsPcLrReturnsFromAnException) {
  SetMode(kCpuIRQ);
  CPU7.R13_usr = 0x03007F00;
  CPU7.SPSR_irq = kCpuUser | kFlagT | Z;
  CPU7.R[14] = 0x03000201;
  CPU7.R[13] = 0x03007FA0;
  ExecARM(0xE1B0F00E);  // movs pc, lr
  EXPECT_EQ(CPU7.CPSR, kCpuUser | kFlagT | Z);
  EXPECT_EQ(CPU7.R[15], 0x03000201u);
  EXPECT_EQ(CPU7.R[13], 0x03007F00u);
  EXPECT_EQ(CPU7.R13_irq, 0x03007FA0u);
  EXPECT_EQ(CPU7.ForcedExit, 0);  // taken and given back by the loop

  // In a mode without an SPSR it only jumps.
  SetMode(kCpuUser);
  CPU7.R[14] = 0x03000300;
  ExecARM(0xE1B0F00E);
  EXPECT_EQ(CPU7.R[15], 0x03000300u);
  EXPECT_EQ(CPU7.CPSR, kCpuUser);
}

TEST_F(ArmCore, CompareIntoR15CopiesTheSPSR) {
  SetMode(kCpuSVC);
  CPU7.SPSR_svc = kCpuSystem | N | V;
  CPU7.R[1] = 1;
  CPU7.R[2] = 1;  // would set Z and C
  ExecARM(0xE151F002);
  EXPECT_EQ(CPU7.CPSR, kCpuSystem | N | V);
}

TEST_F(ArmCore, StatusRegisterReadsAndWrites) {
  CPU7.CPSR = kCpuSystem | C;
  ExecARM(0xE10F0000);  // mrs r0, cpsr
  EXPECT_EQ(CPU7.R[0], kCpuSystem | C);
  CPU7.R[0] = 77;
  ExecARM(0xE14F0000);  // mrs r0, spsr: none in SYSTEM mode
  EXPECT_EQ(CPU7.R[0], 77u);
  SetMode(kCpuIRQ);
  CPU7.SPSR_irq = 0x600000DF;
  ExecARM(0xE14F0000);
  EXPECT_EQ(CPU7.R[0], 0x600000DFu);

  CPU7.R[1] = 0xA000001F;
  ExecARM(0xE16FF001);  // msr spsr_fsxc, r1
  EXPECT_EQ(CPU7.SPSR_irq, 0xA000001Fu);
  SetMode(kCpuSVC);
  CPU7.SPSR_svc = 0xF00000D3;
  ExecARM(0xE361F01F);  // msr spsr_c, #0x1F
  EXPECT_EQ(CPU7.SPSR_svc, 0xF000001Fu);
  ExecARM(0xE328F205);  // msr cpsr_f, #0x50000000
  EXPECT_EQ(CPU7.CPSR, kCpuSVC | Z | V);
}

TEST_F(ArmCore, UserModeCannotTouchTheControlByte) {
  SetMode(kCpuUser);
  CPU7.R[1] = 0xF000001F;
  Dispatch(0xE121F001);  // msr cpsr_c, r1
  EXPECT_EQ(CPU7.CPSR, kCpuUser);
  EXPECT_EQ(CPU7.ForcedExit, 0);
  Dispatch(0xE129F001);  // msr cpsr_fc, r1: only the flags
  EXPECT_EQ(CPU7.CPSR, kCpuUser | 0xF0000000);
  EXPECT_EQ(CPU7.ForcedExit, 0);
  Dispatch(0xE16FF001);  // msr spsr: no SPSR, nothing happens
  EXPECT_EQ(CPU7.SPSR_svc, 0u);
}

TEST_F(ArmCore, FlagWritesDoNotEndTheSliceModeWritesDo) {
  CPU7.CPSR = kCpuSVC;
  CPU7.R[13] = 0x1111;
  CPU7.R13_usr = 0x2222;
  CPU7.R[1] = 0xF0000000;
  Dispatch(0xE128F001);  // msr cpsr_f, r1
  EXPECT_EQ(CPU7.CPSR, kCpuSVC | 0xF0000000);
  EXPECT_EQ(CPU7.ForcedExit, 0);
  CPU7.R[1] = 0x6000001F;
  Dispatch(0xE129F001);  // msr cpsr_fc, r1: to SYSTEM mode
  EXPECT_EQ(CPU7.CPSR, 0x6000001Fu);
  EXPECT_EQ(CPU7.ForcedExit, 1);
  EXPECT_EQ(CPU7.R[13], 0x2222u);
  EXPECT_EQ(CPU7.R13_svc, 0x1111u);
}

TEST_F(ArmCore, Multiplies) {
  struct Case {
    const char* text;
    uint32_t opcode;
    uint32_t r0, r1, r2, r3, flagsIn;
    uint32_t outR0, outR1, flagsOut;
    int32_t cycles;  // internal cycles
  } cases[] = {
      // C as the multiplier leaves it (see multiplier_test.cpp), V kept.
      // Internal cycles: m (1 to 4, by how many top bytes of Rs hold more than
      // sign bits, or more than zeros for the unsigned long forms), plus 1 to
      // accumulate and 1 for a long result.
      {"muls keeps V", 0xE0100291, 0, 3, 0xFFFFFFFE, 0, C | V, 0xFFFFFFFA, 3, N | V, 1},
      {"muls with a carry", 0xE0100291, 0, 0x12345678, 0x9ABCDEF0, 0, 0, 0x242D2080, 0x12345678, C, 4},
      {"mlas to zero keeps V", 0xE0303291, 0, 0xFFFFFFFF, 1, 1, V, 0, 0xFFFFFFFF, Z | V, 2},
      {"muls zero", 0xE0100291, 0, 0, 5, 0, 0, 0, 0, Z, 1},
      {"mla, 2-step multiplier", 0xE0203291, 0, 3, 0x104, 5, V, 0x311, 3, V, 3},
      {"mul, 3-step multiplier", 0xE0000291, 0, 2, 0xFF800000, 0, 0, 0xFF000000, 2, 0, 3},
      {"umulls keeps V", 0xE0910392, 9, 9, 0xFFFFFFFF, 2, C | V, 0xFFFFFFFE, 1, V, 2},
      {"umull by all ones takes 4 steps", 0xE0810392, 0, 0, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 5},
      {"smull by all ones takes 1", 0xE0C10392, 0, 0, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 2},
      {"umlal", 0xE0A10392, 1, 2, 3, 4, 0, 13, 2, 0, 3},
      {"smulls", 0xE0D10392, 0, 0, 0xFFFFFFFD, 5, 0, 0xFFFFFFF1, 0xFFFFFFFF, N, 2},
      {"smlals to zero", 0xE0F10392, 1, 0, 0xFFFFFFFF, 1, C, 0, 0, Z, 3},
  };
  for (const Case& c : cases) {
    CPU7.R[0] = c.r0;
    CPU7.R[1] = c.r1;
    CPU7.R[2] = c.r2;
    CPU7.R[3] = c.r3;
    CPU7.CPSR = kCpuSystem | c.flagsIn;
    CPU7.ICOUNT = 100;
    Dispatch(c.opcode);
    EXPECT_EQ(CPU7.R[0], c.outR0) << c.text;
    EXPECT_EQ(CPU7.R[1], c.outR1) << c.text;
    EXPECT_EQ(CPU7.CPSR, kCpuSystem | c.flagsOut) << c.text;
    EXPECT_EQ(CPU7.ICOUNT, 100 - c.cycles) << c.text;
  }
}

TEST_F(ArmCore, BranchesAndExchanges) {
  ExecARM(0xEA00003E);  // b .+0x100
  EXPECT_EQ(CPU7.R[15], kCode + 0x100);
  ExecARM(0xEAFFFFBE);  // b .-0x100
  EXPECT_EQ(CPU7.R[15], kCode - 0x100);
  ExecARM(0xEB000000);  // bl .+8
  EXPECT_EQ(CPU7.R[15], kCode + 8);
  EXPECT_EQ(CPU7.R[14], kCode + 4);

  CPU7.R[1] = 0x03000203;  // odd: THUMB at the even address
  Dispatch(0xE12FFF11);    // bx r1
  EXPECT_EQ(CPU7.R[15], 0x03000202u);
  EXPECT_EQ(CPU7.CPSR, kCpuSystem | kFlagT);
  EXPECT_EQ(CPU7.ForcedExit, 1);

  CPU7.CPSR = kCpuSystem;
  CPU7.ForcedExit = 0;
  CPU7.R[1] = 0x03000206;  // bit 1 set in ARM state: both low bits cleared
  Dispatch(0xE12FFF11);
  EXPECT_EQ(CPU7.R[15], 0x03000204u);
  EXPECT_EQ(CPU7.CPSR, kCpuSystem);
  EXPECT_EQ(CPU7.ForcedExit, 0);

  Dispatch(0xE12FFF31);  // blx r1
  EXPECT_EQ(CPU7.R[14], kCode + 4);
  EXPECT_EQ(CPU7.R[15], 0x03000204u);
  CPU7.R[14] = 0x03000301;
  Dispatch(0xE12FFF3E);  // blx lr: the target is read after LR is written
  EXPECT_EQ(CPU7.R[15], kCode + 4);
  EXPECT_EQ(CPU7.CPSR, kCpuSystem);
}

TEST_F(ArmCore, CountLeadingZeros) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0x00010000, 15}, {0, 32}, {0x80000000, 0}, {1, 31}};
  for (auto [value, zeros] : cases) {
    CPU7.R[1] = value;
    ExecARM(0xE16F0F11);
    EXPECT_EQ(CPU7.R[0], zeros) << std::hex << value;
  }
}

TEST_F(ArmCore, ConditionsFollowTheFlags) {
  // addCC r0, r0, #1 for every condition over all 16 flag combinations.
  for (uint32_t cond = 0; cond < 15; ++cond) {
    for (uint32_t flags = 0; flags < 16; ++flags) {
      bool n = flags & 8, z = flags & 4, c = flags & 2, v = flags & 1;
      const bool expected[15] = {z,       !z,     c,      !c,           n,           !n,  v, !v, c && !z,
                                 !c || z, n == v, n != v, !z && n == v, z || n != v, true};
      CPU7.R[0] = 0;
      CPU7.CPSR = kCpuSystem | flags << 28;
      ExecARM(cond << 28 | 0x02800001);
      EXPECT_EQ(CPU7.R[0], expected[cond] ? 1u : 0u) << "cond " << cond << " flags " << flags;
      EXPECT_EQ(CPU7.R[15], kCode + 4);
    }
  }
}

TEST_F(ArmCore, ConditionNeverIsReportedAndSkipped) {
  CPU7.LogIllegal = 1;
  for (uint32_t flags = 0; flags < 16; ++flags) {
    CPU7.R[0] = 0;
    CPU7.CPSR = kCpuSystem | flags << 28;
    testing::internal::CaptureStdout();
    ExecARM(0xF2800001);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ARM: Unrecognized opcode 0xF2800001 at 0x03000100\n");
    EXPECT_EQ(CPU7.R[0], 0u);
  }
}

TEST_F(ArmCore, UndefinedEncodingsAreReportedAndSkipped) {
  const uint32_t opcodes[] = {
      0xE7F000F0,  // register-offset transfer with bit 4 set
      0xE1C100D0,  // ldrd
      0xE1020051,  // qadd
      0xE1600281,  // smulbb
      0xE0600091,  // multiply row with bits 24..22 = 001
      0xE3000000,  // the "move immediate to status" slot with bit 21 clear
      0xE12FFF51,  // bits 7..4 = 0101 in the BX row
      0xEE010F10,  // mcr p15 on the console's CPU
      0xED900F00,  // ldc
  };
  CPU7.LogIllegal = 1;
  for (uint32_t opcode : opcodes) {
    CPU7.R[0] = 0x1234;
    testing::internal::CaptureStdout();
    ExecARM(opcode);
    char expected[64];
    std::snprintf(expected, sizeof expected, "ARM: Unrecognized opcode 0x%08X at 0x03000100\n", opcode);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(CPU7.R[0], 0x1234u) << std::hex << opcode;
    EXPECT_EQ(CPU7.R[15], kCode + 4);
  }
  CPU7.LogIllegal = 0;
  testing::internal::CaptureStdout();
  ExecARM(0xE7F000F0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ArmCore, SoftwareInterruptGoesOnToTheNextInstruction) {
  SetMode(kCpuSystem);
  ExecARM(0xEF123456);
  EXPECT_EQ(CPU7.R[15] & 0x0FFFFFFF, 0x03000104u);  // no exception entry of its own
}

TEST_F(ArmCore, Coprocessor15OnlyOnAnARM9InSystemMode) {
  CPU9.LogIllegal = 1;
  CPU9.IPeriod = 960;
  ResetCoreARM(CPU9, 1);
  EXPECT_EQ(CPU9.R[15], 0xFFFF0000u);
  CPU9.CPSR = kCpuSystem;
  struct Case {
    uint32_t opcode;
    int reg;          // CP15 register expected to hold R0, or -1
    uint32_t result;  // R0 after an MRC, when reg is -1
    bool reported;
  } cases[] = {
      {0xEE010F10, 1, 0, false},            // mcr c1
      {0xEE100F10, -1, 0x41059461, false},  // mrc c0 id
      {0xEE100F30, -1, 0x0F002002, false},  // mrc c0 opcode2 1
      {0xEE060F11, 5, 0, false},            // mcr c6, any CRm: register 5
      {0xEE210F10, -1, 0x4321, true},       // opcode1 1
      {0xEE010E10, -1, 0x4321, true},       // coprocessor 14
  };
  for (const Case& c : cases) {
    CPU9.R[0] = 0x4321;
    CPU9.R[15] = kCode + 4;
    testing::internal::CaptureStdout();
    ARMOps[ARMIndex(c.opcode)](CPU9, c.opcode);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(!out.empty(), c.reported) << std::hex << c.opcode << " " << out;
    if (c.reg >= 0) {
      EXPECT_EQ(CPU9.CP15[c.reg], 0x4321u) << std::hex << c.opcode;
    } else {
      EXPECT_EQ(CPU9.R[0], c.result) << std::hex << c.opcode;
    }
  }
  CPU9.R[0] = 0;
  ARMOps[ARMIndex(0xEE150F10)](CPU9, 0xEE150F10);  // mrc c5
  EXPECT_EQ(CPU9.R[0], 0x4321u);

  CPU9.CPSR = kCpuSVC;  // only in SYSTEM mode
  CPU9.R[0] = 0x99;
  testing::internal::CaptureStdout();
  ARMOps[ARMIndex(0xEE010F10)](CPU9, 0xEE010F10);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(CPU9.CP15[1], 0x4321u);
}

TEST_F(ArmCore, InternalCycles) {
  // The instruction runs from internal work RAM and touches only internal
  // work RAM, where every access costs one cycle.
  struct Case {
    const char* text;
    uint32_t opcode;
    int32_t accesses, internal;
  } cases[] = {
      {"add", 0xE0810002, 0, 0},
      {"add, register shift", 0xE0810312, 0, 1},
      {"ldr", 0xE5910000, 1, 1},
      {"str", 0xE5810000, 1, 0},
      {"ldmia 4 registers", 0xE894000F, 4, 1},
      {"stmia 4 registers", 0xE884000F, 4, 0},
      {"swp", 0xE1020091, 2, 1},
      {"ldrh", 0xE1D100B0, 1, 1},
      {"b (the refill's two fetches)", 0xEA000000, 2, 0},
      {"mrs", 0xE10F0000, 0, 0},
  };
  for (const Case& c : cases) {
    CPU7.R[1] = CPU7.R[2] = CPU7.R[4] = 0x03000800;
    CPU7.R[3] = 1;
    StoreWord(IntRAM + 0x100, c.opcode);
    CPU7.R[15] = kCode;
    testconsole::RunBudget(CPU7, 1);
    EXPECT_EQ(CPU7.ICOUNT, 1 - 1 - c.accesses - c.internal) << c.text;
  }
}

}  // namespace
