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

}  // namespace
}  // namespace arm

constinit const std::array<ARMHandler, 4096> ARMOps = arm::BuildTable(std::make_index_sequence<4096>{});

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

template <bool Console>
bool RunARM(CpuState& cpu) {
  FetchCache cache;
  FetchPage = kNoFetchPage;
  if (cpu.ICOUNT <= 0) return true;
  do {
    uint32_t pc = cpu.R[15];
    uint32_t opcode;
    if ((pc & 0xFFFFC003) == FetchPage) [[likely]] {
      opcode = LoadWord(cache.At(pc));
    } else {
      if (DebugStop(cpu)) return false;
      pc = cpu.R[15];
      opcode = LoadWord(OpenFetchPage(cpu, pc, cache, WaitCycles32, CodeTimings[0]) + (pc & 0x3FFC));
    }
    FetchBudget<Console>(cpu) -= cache.wait;
    cpu.R[15] = pc + 4;
    if (opcode - 0xE0000000u >= 0x10000000u) [[unlikely]] {  // not AL
      if (opcode >= 0xF0000000u) [[unlikely]] {
        BadOpARM(cpu, opcode);
        continue;
      }
      if (!ConditionPassed(opcode >> 28, cpu.CPSR)) continue;
    }
    ARMOps[FastARMIndex(opcode)](cpu, opcode);
  } while (cpu.ICOUNT >= 1);
  return true;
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
