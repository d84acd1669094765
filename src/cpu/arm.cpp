// The ARM instruction set: the handler table, built at compile time from the
// templated handlers, the ARM inner loop and the coprocessor 15 stub.
#include <utility>

#include "cpu/arm_alu.h"
#include "cpu/arm_transfer.h"
#include "cpu/core.h"

namespace arm {
namespace {

// The handler for one table index: Hi = opcode bits 27..20, Lo = bits 7..4.
template <uint32_t Index>
constexpr ARMHandler Select() {
  constexpr uint32_t Hi = Index & 0xFF, Lo = Index >> 8;
  constexpr bool P = Hi & 0x10, U = Hi & 0x08, B = Hi & 0x04, W = Hi & 0x02, L = Hi & 0x01;
  constexpr uint32_t kClass = Hi >> 5;
  constexpr uint32_t kOp = (Hi >> 1) & 15;
  constexpr uint32_t kShift = (Lo >> 1) & 3;

  if constexpr (kClass == 0) {
    if constexpr (Lo == 0x9) {
      if constexpr ((Hi & 0x1C) == 0x00) return &Multiply<W, L>;
      if constexpr ((Hi & 0x18) == 0x08) return &MultiplyLong<B, W, L>;
      if constexpr (Hi == 0x10 || Hi == 0x14) return &Swap<B>;
      return &BadOpARM;
    } else if constexpr (Lo == 0xB) {
      return &HalfTransfer<Half::kUnsigned, P, U, B, W, L>;
    } else if constexpr (Lo == 0xD || Lo == 0xF) {
      if constexpr (!L) return &BadOpARM;
      return &HalfTransfer < Lo == 0xD ? Half::kSignedByte : Half::kSignedHalf, P, U, B, W, true > ;
    } else if constexpr ((Hi & 0x19) == 0x10) {
      // TST, TEQ, CMP and CMN without S hold the PSR transfers and BX.
      constexpr uint32_t kKind = (Hi >> 1) & 3;
      if constexpr (Lo == 0x0) {
        if constexpr (kKind == 0) return &MoveFromPSR<false>;
        if constexpr (kKind == 1) return &MoveToPSR<false, false>;
        if constexpr (kKind == 2) return &MoveFromPSR<true>;
        return &MoveToPSR<true, false>;
      }
      if constexpr (Lo == 0x1 && kKind == 1) return &BranchExchange<false>;
      if constexpr (Lo == 0x3 && kKind == 1) return &BranchExchange<true>;
      if constexpr (Lo == 0x1 && kKind == 3) return &CountLeadingZeros;
      return &BadOpARM;
    } else if constexpr ((Lo & 1) == 0) {
      return &DataProcessing<kOp, L, Operand2::kShiftByImmediate, kShift>;
    } else {
      return &DataProcessing<kOp, L, Operand2::kShiftByRegister, kShift>;
    }
  } else if constexpr (kClass == 1) {
    if constexpr ((Hi & 0x19) == 0x10) {
      if constexpr (!W) return &BadOpARM;
      return &MoveToPSR<B, true>;
    }
    return &DataProcessing<kOp, L, Operand2::kImmediate, 0>;
  } else if constexpr (kClass == 2) {
    return &SingleTransfer<false, 0, P, U, B, W, L>;
  } else if constexpr (kClass == 3) {
    if constexpr (Lo & 1) return &BadOpARM;
    return &SingleTransfer<true, kShift, P, U, B, W, L>;
  } else if constexpr (kClass == 4) {
    return &BlockTransfer<P, U, B, W, L>;
  } else if constexpr (kClass == 5) {
    return &Branch<P>;
  } else if constexpr (kClass == 6 || !P) {
    return &Coprocessor;
  } else {
    return &SoftwareInterrupt;
  }
}

template <size_t... Index>
constexpr std::array<ARMHandler, 4096> BuildTable(std::index_sequence<Index...>) {
  return {Select<Index>()...};
}

constexpr std::array<ARMHandler, 4096> kTable = BuildTable(std::make_index_sequence<4096>{});

// The forms compiled code runs most, which the loop carries inline: data
// processing with an immediate or an LSL/LSR/ASR-shifted register, single
// transfers with an immediate or LSL-shifted register offset and no
// write-back, halfword and signed loads and stores with an immediate offset,
// PUSH/POP-shaped and ascending block transfers, B, BL and BX. Each gets its
// own copy of the dispatch, so the host predicts every jump from the form
// before it rather than from one shared call site. X(label, handler) for each.
// clang-format off
#define ARM_DP_FORMS(X, Kind, Type, name)                                                                       \
  X(name##And,  (DataProcessing<0, false, Kind, Type>))  X(name##Ands, (DataProcessing<0, true, Kind, Type>))  \
  X(name##Eor,  (DataProcessing<1, false, Kind, Type>))  X(name##Eors, (DataProcessing<1, true, Kind, Type>))  \
  X(name##Sub,  (DataProcessing<2, false, Kind, Type>))  X(name##Subs, (DataProcessing<2, true, Kind, Type>))  \
  X(name##Rsb,  (DataProcessing<3, false, Kind, Type>))  X(name##Rsbs, (DataProcessing<3, true, Kind, Type>))  \
  X(name##Add,  (DataProcessing<4, false, Kind, Type>))  X(name##Adds, (DataProcessing<4, true, Kind, Type>))  \
  X(name##Adc,  (DataProcessing<5, false, Kind, Type>))  X(name##Sbc,  (DataProcessing<6, false, Kind, Type>))  \
  X(name##Tst,  (DataProcessing<8, true, Kind, Type>))   X(name##Teq,  (DataProcessing<9, true, Kind, Type>))   \
  X(name##Cmp,  (DataProcessing<10, true, Kind, Type>))  X(name##Cmn,  (DataProcessing<11, true, Kind, Type>))  \
  X(name##Orr,  (DataProcessing<12, false, Kind, Type>)) X(name##Orrs, (DataProcessing<12, true, Kind, Type>)) \
  X(name##Mov,  (DataProcessing<13, false, Kind, Type>)) X(name##Movs, (DataProcessing<13, true, Kind, Type>)) \
  X(name##Bic,  (DataProcessing<14, false, Kind, Type>)) X(name##Bics, (DataProcessing<14, true, Kind, Type>)) \
  X(name##Mvn,  (DataProcessing<15, false, Kind, Type>)) X(name##Mvns, (DataProcessing<15, true, Kind, Type>))
#define ARM_TRANSFER_FORMS(X, Register, name)                                                          \
  X(name##Str,    (SingleTransfer<Register, kLSL, true, true, false, false, false>))                \
  X(name##Ldr,    (SingleTransfer<Register, kLSL, true, true, false, false, true>))                 \
  X(name##Strb,   (SingleTransfer<Register, kLSL, true, true, true, false, false>))                 \
  X(name##Ldrb,   (SingleTransfer<Register, kLSL, true, true, true, false, true>))                   \
  X(name##StrDown,  (SingleTransfer<Register, kLSL, true, false, false, false, false>))             \
  X(name##LdrDown,  (SingleTransfer<Register, kLSL, true, false, false, false, true>))
#define ARM_INLINE_FORMS(X)                                                              \
  ARM_DP_FORMS(X, Operand2::kImmediate, 0, imm)                                          \
  ARM_DP_FORMS(X, Operand2::kShiftByImmediate, kLSL, lsl)                                \
  ARM_DP_FORMS(X, Operand2::kShiftByImmediate, kLSR, lsr)                                \
  ARM_DP_FORMS(X, Operand2::kShiftByImmediate, kASR, asr)                                \
  ARM_TRANSFER_FORMS(X, false, immediate)                                                \
  ARM_TRANSFER_FORMS(X, true, register)                                                  \
  X(strh, (HalfTransfer<Half::kUnsigned, true, true, true, false, false>))               \
  X(ldrh, (HalfTransfer<Half::kUnsigned, true, true, true, false, true>))                \
  X(ldrsb, (HalfTransfer<Half::kSignedByte, true, true, true, false, true>))             \
  X(ldrsh, (HalfTransfer<Half::kSignedHalf, true, true, true, false, true>))             \
  X(push, (BlockTransfer<true, false, false, true, false>))                              \
  X(pop, (BlockTransfer<false, true, false, true, true>))                                \
  X(stmia, (BlockTransfer<false, true, false, false, false>))                            \
  X(stmiaWriteBack, (BlockTransfer<false, true, false, true, false>))                    \
  X(ldmia, (BlockTransfer<false, true, false, false, true>))                             \
  X(branch, Branch<false>) X(branchLink, Branch<true>) X(branchExchange, BranchExchange<false>)
// clang-format on

// The loop's label of each form: 0 for the forms called through the table,
// then the inline forms in order. Keyed by the handler as a template argument,
// so that it is matched by name, not by address (which sanitizer builds do not
// fold at compile time).
#define ARM_FORM_ENUM(label, handler) kForm_##label,
enum FormSlot { kFormCalled, ARM_INLINE_FORMS(ARM_FORM_ENUM) kFormCount };
#undef ARM_FORM_ENUM
static_assert(kFormCount <= 256);

template <ARMHandler Handler>
inline constexpr uint8_t kSlotOf = kFormCalled;
#define ARM_FORM_SLOT(label, handler) \
  template <>                         \
  inline constexpr uint8_t kSlotOf<&handler> = kForm_##label;
ARM_INLINE_FORMS(ARM_FORM_SLOT)
#undef ARM_FORM_SLOT

template <size_t... Index>
constexpr std::array<uint8_t, 4096> BuildSlots(std::index_sequence<Index...>) {
  return {kSlotOf<Select<Index>()>...};
}
constexpr std::array<uint8_t, 4096> kInlineSlot = BuildSlots(std::make_index_sequence<4096>{});

}  // namespace
}  // namespace arm

constinit const std::array<ARMHandler, 4096> ARMOps = arm::kTable;

// ARMIndex in fewer steps: masked to bits 27..20 and 7..4, the opcode plus
// itself shifted left by 24 puts bits 7..4 at 31..28 over bits 27..20, and
// nothing overlaps, so one shift right by 20 leaves the index.
constexpr uint32_t FastARMIndex(uint32_t opcode) {
  return ((opcode & 0x0FF000F0) * 0x01000001u) >> 20;
}
static_assert(FastARMIndex(0xE0912003) == ARMIndex(0xE0912003));
static_assert(FastARMIndex(0xFFFFFFFF) == ARMIndex(0xFFFFFFFF));
static_assert(FastARMIndex(0x1A5000B0) == ARMIndex(0x1A5000B0));
static_assert(FastARMIndex(0x00F00000) == ARMIndex(0x00F00000));

// FastARMIndex as the dispatch computes it: left to itself, GCC turns the
// multiply into a shift and an add, one host instruction more on every ARM
// instruction.
[[gnu::always_inline]] inline uint32_t DispatchIndex(uint32_t opcode) {
#if defined(__x86_64__) || defined(__i386__)
  uint32_t index = opcode & 0x0FF000F0;
  asm("imull $0x01000001, %0, %0" : "+r"(index));
  return index >> 20;
#else
  return FastARMIndex(opcode);
#endif
}

// Threaded dispatch through label addresses (a GNU extension that GCC and
// Clang share), as the THUMB loop does: the common forms run inline, each
// followed by its own budget test, fetch and jump; the others are called
// through ARMOps from one shared label. flatten compiles the inline forms'
// handlers into the loop, so that they need no call and keep the loop's
// registers.
template <bool Console>
[[gnu::flatten]] bool RunARM(CpuState& cpu) {
  using namespace arm;
#define ARM_FORM_LABEL(label, handler) &&label,
  static const void* const kLabels[] = {&&called, ARM_INLINE_FORMS(ARM_FORM_LABEL)};
#undef ARM_FORM_LABEL
  // The label of every table index, made at the first run (label addresses
  // are known only inside this function).
  static const void* kJump[4096];
  [[maybe_unused]] static const bool kJumpMade = ({
    for (size_t i = 0; i < 4096; ++i) kJump[i] = kLabels[kInlineSlot[i]];
    true;
  });
  const void* const* jump = kJump;

  FetchCache cache;
  FetchPage = kNoFetchPage;
  uint32_t pc, opcode, index;
  if (cpu.ICOUNT <= 0) return true;

#define ARM_NEXT                                          \
  do {                                                    \
    if (cpu.ICOUNT < 1) [[unlikely]]                      \
      return true;                                        \
    pc = cpu.R[15];                                       \
    if ((pc & 0xFFFFC003) != FetchPage) [[unlikely]]      \
      goto slowFetch;                                     \
    opcode = LoadWord(cache.At(pc));                      \
    FetchBudget<Console>(cpu) -= cache.wait;              \
    cpu.R[15] = pc + 4;                                   \
    if (opcode - 0xE0000000u >= 0x10000000u) [[unlikely]] \
      goto conditional;                                   \
    index = DispatchIndex(opcode);                        \
    goto* jump[index];                                    \
  } while (0)

slowFetch:
  if (DebugStop(cpu)) return false;
  pc = cpu.R[15];
  opcode = LoadWord(OpenFetchPage(cpu, pc, cache, WaitCycles32, CodeTimings[0]) + (pc & 0x3FFC));
  FetchBudget<Console>(cpu) -= cache.wait;
  cpu.R[15] = pc + 4;
  if (opcode - 0xE0000000u < 0x10000000u) [[likely]] {
    index = DispatchIndex(opcode);
    goto* jump[index];
  }
conditional:
  if (opcode >= 0xF0000000u) [[unlikely]] {
    BadOpARM(cpu, opcode);
    ARM_NEXT;
  }
  if (!ConditionPassed(opcode >> 28, cpu.CPSR)) ARM_NEXT;
  index = DispatchIndex(opcode);
  goto* jump[index];

called:
  ARMOps[index](cpu, opcode);
  ARM_NEXT;

#define ARM_FORM_BODY(label, handler) \
  label:                              \
  handler(cpu, opcode);               \
  ARM_NEXT;
  ARM_INLINE_FORMS(ARM_FORM_BODY)
#undef ARM_FORM_BODY
#undef ARM_NEXT
}

template bool RunARM<true>(CpuState& cpu);
template bool RunARM<false>(CpuState& cpu);

uint32_t CP15ARM(CpuState& cpu, uint32_t opcode) {
  bool mcr = (opcode & 0x0F100010) == 0x0E000010;
  bool mrc = (opcode & 0x0F100010) == 0x0E100010;
  if ((!mcr && !mrc) || (cpu.CPSR & kModeBits) != kCpuSystem || ((opcode >> 21) & 7) != 0) {
    BadOpARM(cpu, opcode);
    return 0;
  }
  uint32_t crn = (opcode >> 16) & 15, crm = opcode & 15, op2 = (opcode >> 5) & 7;
  uint32_t rd = (opcode >> 12) & 15;
  int reg = -1;
  switch (crn) {
    case 0:  // identification, read only
      if (crm == 0 && mrc) {
        cpu.R[rd] = op2 == 1 ? 0x0F002002 : op2 == 2 ? 0 : 0x41059461;
        return 1;
      }
      break;
    case 1:
    case 3:
      if (op2 == 0 && crm == 0) reg = static_cast<int>(crn);
      break;
    case 2:
      if (crm == 0 && op2 <= 1) reg = 2;
      break;
    case 5:
      if (crm == 0 && op2 <= 3) reg = 5;
      break;
    case 6:  // shares register 5
      if (mrc ? op2 <= 1 : op2 == 0) reg = 5;
      break;
    case 13:
      if (op2 == 1 && crm <= 1) reg = 13;
      break;
    default: break;
  }
  if (reg < 0) {
    BadOpARM(cpu, opcode);
    return 0;
  }
  if (mrc)
    cpu.R[rd] = cpu.CP15[reg];
  else
    cpu.CP15[reg] = cpu.R[rd];
  return 1;
}
