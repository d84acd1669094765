// The THUMB inner loop: threaded dispatch through a table of label addresses
// (a GNU extension that GCC and Clang share). Every handler ends with its own
// budget test, fetch and jump, so there is no jump back to a loop head and the
// host's branch predictor sees one indirect jump per handler.
#include "cpu/thumb.h"

#include "cpu/core.h"

// clang-format off
#define THUMB_X2(l) &&l, &&l
#define THUMB_X4(l) THUMB_X2(l), THUMB_X2(l)
#define THUMB_X8(l) THUMB_X4(l), THUMB_X4(l)
#define THUMB_R8(l) &&l##0, &&l##1, &&l##2, &&l##3, &&l##4, &&l##5, &&l##6, &&l##7

// One handler per register in bits 10..8; the body sees it as the constant Rd.
#define THUMB_EACH_REGISTER(l, next, ...)                 \
  l##0: { constexpr uint32_t Rd = 0; __VA_ARGS__ } next; \
  l##1: { constexpr uint32_t Rd = 1; __VA_ARGS__ } next; \
  l##2: { constexpr uint32_t Rd = 2; __VA_ARGS__ } next; \
  l##3: { constexpr uint32_t Rd = 3; __VA_ARGS__ } next; \
  l##4: { constexpr uint32_t Rd = 4; __VA_ARGS__ } next; \
  l##5: { constexpr uint32_t Rd = 5; __VA_ARGS__ } next; \
  l##6: { constexpr uint32_t Rd = 6; __VA_ARGS__ } next; \
  l##7: { constexpr uint32_t Rd = 7; __VA_ARGS__ } next;
// clang-format on

namespace {
// The end of the open fetch page, or 0 while no page is open (or the open one
// is watched by the debugger). After a handler that neither moves the program
// counter nor writes memory (the only way the bus closes the page), the next
// fetch needs only this test. Kept in memory: the compare reads it directly,
// and the loop has no register to spare.
uintptr_t PageEnd = 0;
}  // namespace

template <bool Console>
bool RunTHUMB(CpuState& cpu) {
  using namespace thumb;
  // Indexed by the opcode's top byte.
  // clang-format off
  static const void* const kHandlers[] = {
      THUMB_X8(lslImm5), THUMB_X8(lsrImm5), THUMB_X8(asrImm5),                        // 00-17
      THUMB_X2(addReg), THUMB_X2(subReg), THUMB_X2(addImm3), THUMB_X2(subImm3),       // 18-1F
      THUMB_R8(movImm8), THUMB_R8(cmpImm8), THUMB_R8(addImm8), THUMB_R8(subImm8),     // 20-3F
      THUMB_X4(alu), THUMB_X4(highReg), THUMB_R8(ldrPC),                              // 40-4F
      THUMB_X2(strReg), THUMB_X2(strhReg), THUMB_X2(strbReg), THUMB_X2(ldrsbReg),     // 50-57
      THUMB_X2(ldrReg), THUMB_X2(ldrhReg), THUMB_X2(ldrbReg), THUMB_X2(ldrshReg),     // 58-5F
      THUMB_X8(strImm5), THUMB_X8(ldrImm5), THUMB_X8(strbImm5), THUMB_X8(ldrbImm5),   // 60-7F
      THUMB_X8(strhImm5), THUMB_X8(ldrhImm5),                                         // 80-8F
      THUMB_R8(strSP), THUMB_R8(ldrSP), THUMB_R8(addPC), THUMB_R8(addSP),             // 90-AF
      &&adjustSP, &&illegal, &&illegal, &&illegal, &&push, &&pushLR,                  // B0-B5
      THUMB_X4(illegal), THUMB_X2(illegal), &&pop, &&popPC, THUMB_X2(illegal),        // B6-BF
      THUMB_R8(stmia), THUMB_R8(ldmia),                                               // C0-CF
      &&b0, &&b1, &&b2, &&b3, &&b4, &&b5, &&b6, &&b7,                                 // D0-D7
      &&b8, &&b9, &&b10, &&b11, &&b12, &&b13, &&illegal, &&swi,                       // D8-DF
      THUMB_X8(branch), THUMB_X8(illegal), THUMB_X8(linkHigh), THUMB_X8(linkLow),     // E0-FF
  };
  // clang-format on
  static_assert(sizeof kHandlers / sizeof kHandlers[0] == 256);

  FetchCache cache;
  FetchPage = kNoFetchPage;
  Flags fl;
  fl.Load(cpu.CPSR);
  // The address of the next instruction. Handlers that only change the
  // program counter change this copy; cpu.R[15] gets it at the next fetch.
  // It always holds a 32-bit value; as a host-sized integer it indexes the
  // fetch page without a zero-extending copy.
  uintptr_t pc = cpu.R[15];
  PageEnd = 0;
  Fields f;

  // Handlers (and the bus paths they call out to) see R15 = instruction + 2.
  // The top byte is read on its own (the host is little-endian like the
  // console): one load in place of a copy and a shift.
#define THUMB_FETCH                                                            \
  do {                                                                         \
    const uint8_t* at = reinterpret_cast<const uint8_t*>(cache.base + pc);     \
    f.opcode = LoadHalf(at);                                                   \
    FetchBudget<Console>(cpu) -= cache.wait;                                   \
    pc = static_cast<uint32_t>(pc + 2);                                        \
    cpu.R[15] = static_cast<uint32_t>(pc);                                     \
    goto* kHandlers[at[1]];                                                    \
  } while (0)
#define THUMB_NEXT                                   \
  do {                                               \
    if (cpu.ICOUNT <= 0) [[unlikely]] {              \
      cpu.R[15] = static_cast<uint32_t>(pc);         \
      goto leave;                                    \
    }                                                \
    if ((pc & 0xFFFFC001) != FetchPage) [[unlikely]] \
      goto slowFetch;                                \
    THUMB_FETCH;                                     \
  } while (0)
  // After a handler that only advanced the program counter past itself.
#define THUMB_NEXT_SEQUENTIAL                \
  do {                                       \
    if (cpu.ICOUNT <= 0) [[unlikely]] {      \
      cpu.R[15] = static_cast<uint32_t>(pc); \
      goto leave;                            \
    }                                        \
    if (pc >= PageEnd) [[unlikely]]          \
      goto slowFetch;                        \
    THUMB_FETCH;                             \
  } while (0)
  // After a handler that writes R15 itself, or calls code that may (the bus's
  // special writes rewind R15 on a HALTCNT write).
#define THUMB_NEXT_FROM_R15 \
  do {                      \
    pc = cpu.R[15];         \
    THUMB_NEXT;             \
  } while (0)

  THUMB_NEXT;

slowFetch:
  cpu.R[15] = static_cast<uint32_t>(pc);
  fl.Store(cpu);
  if (DebugStop(cpu)) return false;
  fl.Load(cpu.CPSR);
  pc = cpu.R[15];
  f.opcode = LoadHalf(OpenFetchPage(cpu, static_cast<uint32_t>(pc), cache, WaitCycles16, CodeTimings[1]) + (pc & 0x3FFE));
  // Only where the full page test would pass (not for an odd address, nor
  // a watched page) may the straight-line test do instead.
  PageEnd = (pc & 0xFFFFC001) == FetchPage ? uintptr_t{FetchPage} + 0x4000 : 0;
  FetchBudget<Console>(cpu) -= cache.wait;
  pc = static_cast<uint32_t>(pc + 2);
  cpu.R[15] = static_cast<uint32_t>(pc);
  goto* kHandlers[static_cast<uint8_t>(f.opcode >> 8)];

  // Each way out stores R15 on its own: sharing that store here would make
  // every handler copy pc into the register the shared path takes it from.
leave:
  fl.Store(cpu);
  return true;

lslImm5:
  ShiftImmediate<arm::kLSL>(cpu, fl, f);
  THUMB_NEXT_SEQUENTIAL;
lsrImm5:
  ShiftImmediate<arm::kLSR>(cpu, fl, f);
  THUMB_NEXT_SEQUENTIAL;
asrImm5:
  ShiftImmediate<arm::kASR>(cpu, fl, f);
  THUMB_NEXT_SEQUENTIAL;
addReg:
  cpu.R[f.Rd()] = AddFlags(cpu.R[f.Rs()], cpu.R[f.Rn()], fl);
  THUMB_NEXT_SEQUENTIAL;
subReg:
  cpu.R[f.Rd()] = SubFlags(cpu.R[f.Rs()], cpu.R[f.Rn()], fl);
  THUMB_NEXT_SEQUENTIAL;
addImm3:
  cpu.R[f.Rd()] = AddFlags(cpu.R[f.Rs()], f.Rn(), fl);
  THUMB_NEXT_SEQUENTIAL;
subImm3:
  cpu.R[f.Rd()] = SubFlags(cpu.R[f.Rs()], f.Rn(), fl);
  THUMB_NEXT_SEQUENTIAL;

  THUMB_EACH_REGISTER(movImm8, THUMB_NEXT_SEQUENTIAL, cpu.R[Rd] = f.Imm8(); SetNZ(fl, f.Imm8());)
  THUMB_EACH_REGISTER(cmpImm8, THUMB_NEXT_SEQUENTIAL, SubFlags(cpu.R[Rd], f.Imm8(), fl);)
  THUMB_EACH_REGISTER(addImm8, THUMB_NEXT_SEQUENTIAL, cpu.R[Rd] = AddFlags(cpu.R[Rd], f.Imm8(), fl);)
  THUMB_EACH_REGISTER(subImm8, THUMB_NEXT_SEQUENTIAL, cpu.R[Rd] = SubFlags(cpu.R[Rd], f.Imm8(), fl);)

alu:
  AluOperation(cpu, fl, f);
  THUMB_NEXT_SEQUENTIAL;
highReg:
  HighRegister(cpu, fl, f);
  THUMB_NEXT_FROM_R15;

  THUMB_EACH_REGISTER(ldrPC, THUMB_NEXT_SEQUENTIAL, Transfer<Access::kLoadWord>(cpu, Rd, PCBase(pc) + f.Imm8() * 4);)

strReg:
  Transfer<Access::kStoreWord>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_FROM_R15;
strhReg:
  Transfer<Access::kStoreHalf>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_FROM_R15;
strbReg:
  Transfer<Access::kStoreByte>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_FROM_R15;
ldrsbReg:
  Transfer<Access::kLoadSignedByte>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_SEQUENTIAL;
ldrReg:
  Transfer<Access::kLoadWord>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_SEQUENTIAL;
ldrhReg:
  Transfer<Access::kLoadHalf>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_SEQUENTIAL;
ldrbReg:
  Transfer<Access::kLoadByte>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_SEQUENTIAL;
ldrshReg:
  Transfer<Access::kLoadSignedHalf>(cpu, f.Rd(), cpu.R[f.Rs()] + cpu.R[f.Rn()]);
  THUMB_NEXT_SEQUENTIAL;
strImm5:
  Transfer<Access::kStoreWord>(cpu, f.Rd(), cpu.R[f.Rs()] + f.Imm5() * 4);
  THUMB_NEXT_FROM_R15;
ldrImm5:
  Transfer<Access::kLoadWord>(cpu, f.Rd(), cpu.R[f.Rs()] + f.Imm5() * 4);
  THUMB_NEXT_SEQUENTIAL;
strbImm5:
  Transfer<Access::kStoreByte>(cpu, f.Rd(), cpu.R[f.Rs()] + f.Imm5());
  THUMB_NEXT_FROM_R15;
ldrbImm5:
  Transfer<Access::kLoadByte>(cpu, f.Rd(), cpu.R[f.Rs()] + f.Imm5());
  THUMB_NEXT_SEQUENTIAL;
strhImm5:
  Transfer<Access::kStoreHalf>(cpu, f.Rd(), cpu.R[f.Rs()] + f.Imm5() * 2);
  THUMB_NEXT_FROM_R15;
ldrhImm5:
  Transfer<Access::kLoadHalf>(cpu, f.Rd(), cpu.R[f.Rs()] + f.Imm5() * 2);
  THUMB_NEXT_SEQUENTIAL;

  THUMB_EACH_REGISTER(strSP, THUMB_NEXT_FROM_R15,
                      Transfer<Access::kStoreWord>(cpu, Rd, cpu.R[13] + f.Imm8() * 4);)
  THUMB_EACH_REGISTER(ldrSP, THUMB_NEXT_SEQUENTIAL, Transfer<Access::kLoadWord>(cpu, Rd, cpu.R[13] + f.Imm8() * 4);)
  THUMB_EACH_REGISTER(addPC, THUMB_NEXT_SEQUENTIAL, cpu.R[Rd] = PCBase(pc) + f.Imm8() * 4;)
  THUMB_EACH_REGISTER(addSP, THUMB_NEXT_SEQUENTIAL, cpu.R[Rd] = cpu.R[13] + f.Imm8() * 4;)

adjustSP : {
  uint32_t offset = (f.opcode & 0x7F) * 4;
  cpu.R[13] = (f.opcode & 0x80) ? cpu.R[13] - offset : cpu.R[13] + offset;
}
  THUMB_NEXT_SEQUENTIAL;
push:
  Push<false>(cpu, f);
  THUMB_NEXT_FROM_R15;
pushLR:
  Push<true>(cpu, f);
  THUMB_NEXT_FROM_R15;
pop:
  Pop<false>(cpu, f);
  THUMB_NEXT_SEQUENTIAL;
popPC:
  Pop<true>(cpu, f);
  THUMB_NEXT_FROM_R15;

  THUMB_EACH_REGISTER(stmia, THUMB_NEXT_FROM_R15, StoreMultiple<Rd>(cpu, f);)
  THUMB_EACH_REGISTER(ldmia, THUMB_NEXT_SEQUENTIAL, LoadMultiple<Rd>(cpu, f);)

  // clang-format off
b0: BranchIf<0>(cpu, pc, fl, f); THUMB_NEXT;
b1: BranchIf<1>(cpu, pc, fl, f); THUMB_NEXT;
b2: BranchIf<2>(cpu, pc, fl, f); THUMB_NEXT;
b3: BranchIf<3>(cpu, pc, fl, f); THUMB_NEXT;
b4: BranchIf<4>(cpu, pc, fl, f); THUMB_NEXT;
b5: BranchIf<5>(cpu, pc, fl, f); THUMB_NEXT;
b6: BranchIf<6>(cpu, pc, fl, f); THUMB_NEXT;
b7: BranchIf<7>(cpu, pc, fl, f); THUMB_NEXT;
b8: BranchIf<8>(cpu, pc, fl, f); THUMB_NEXT;
b9: BranchIf<9>(cpu, pc, fl, f); THUMB_NEXT;
b10: BranchIf<10>(cpu, pc, fl, f); THUMB_NEXT;
b11: BranchIf<11>(cpu, pc, fl, f); THUMB_NEXT;
b12: BranchIf<12>(cpu, pc, fl, f); THUMB_NEXT;
b13: BranchIf<13>(cpu, pc, fl, f); THUMB_NEXT;
  // clang-format on

swi:
  // The BIOS calls see and may change the whole CPSR and R15.
  fl.Store(cpu);
  BIOSCall(cpu, f.Imm8());
  fl.Load(cpu.CPSR);
  THUMB_NEXT_FROM_R15;
branch:
  pc = static_cast<uint32_t>(pc + 2 + SignExtend(f.opcode & 0x7FF, 11) * 2);
  ChargeRefill(cpu);
  THUMB_NEXT;
linkHigh:
  cpu.R[14] = static_cast<uint32_t>(pc) + 2 + (SignExtend(f.opcode & 0x7FF, 11) << 12);
  THUMB_NEXT_SEQUENTIAL;
linkLow : {
  uint32_t target = cpu.R[14] + (f.opcode & 0x7FF) * 2;
  cpu.R[14] = static_cast<uint32_t>(pc) | 1;
  pc = target & ~1u;
  ChargeRefill(cpu);
}
  THUMB_NEXT;
illegal:
  if (cpu.LogIllegal) Print("THUMB: Unrecognized opcode 0x%04X at 0x%08X\n", f.opcode,
                         static_cast<uint32_t>(pc) - 2);
  THUMB_NEXT_SEQUENTIAL;

#undef THUMB_FETCH
#undef THUMB_NEXT
#undef THUMB_NEXT_SEQUENTIAL
#undef THUMB_NEXT_FROM_R15
}

template bool RunTHUMB<true>(CpuState& cpu);
template bool RunTHUMB<false>(CpuState& cpu);
