// The CPU records, reset, mode switches, interrupt requests and the outer run loop.
#include <cstring>

#include "cpu/core.h"
#include "machine/bios.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "machine/scanline.h"

CpuState CPU7;
CpuState CPU9;

namespace {

// R13/R14 bank of a mode (R14 follows R13 in the record). Unknown modes share
// the UNDEF bank.
uint32_t* BankOf(CpuState& cpu, uint32_t mode) {
  switch (mode & kModeBits) {
    case kCpuUser:
    case kCpuSystem: return &cpu.R13_usr;
    case kCpuFIQ: return &cpu.R8_fiq[5];
    case kCpuSVC: return &cpu.R13_svc;
    case kCpuAbort: return &cpu.R13_abt;
    case kCpuIRQ: return &cpu.R13_irq;
    default: return &cpu.R13_und;
  }
}

// Entering or leaving FIQ mode swaps R8-R12 as well.
void SwapHighRegisters(CpuState& cpu, uint32_t oldMode, uint32_t newMode) {
  bool wasFIQ = oldMode == kCpuFIQ, isFIQ = newMode == kCpuFIQ;
  if (wasFIQ == isFIQ) return;
  uint32_t* save = wasFIQ ? cpu.R8_fiq : cpu.R8_other;
  const uint32_t* load = wasFIQ ? cpu.R8_other : cpu.R8_fiq;
  std::memcpy(save, &cpu.R[8], 5 * sizeof(uint32_t));
  std::memcpy(&cpu.R[8], load, 5 * sizeof(uint32_t));
}

// One slice of the current instruction set. Fetches charge the running
// record, but the bus charges every data access to the console CPU. Another
// record (the ARM9 of the DS mode) takes back what its slice charged there, so
// that each CPU spends only its own budget.
bool RunSlice(CpuState& cpu) {
  if (&cpu == &CPU7) [[likely]]
    return (cpu.CPSR & kFlagT) ? RunTHUMB<true>(cpu) : RunARM<true>(cpu);
  int32_t before = CPU7.ICOUNT;
  bool go = (cpu.CPSR & kFlagT) ? RunTHUMB<false>(cpu) : RunARM<false>(cpu);
  int32_t charged = before - CPU7.ICOUNT;
  CPU7.ICOUNT = before;
  cpu.ICOUNT -= charged;
  return go;
}

// A slice that starts afresh on a waiting SWI may be skipped; one the
// debugger watches, or that resumes after a forced exit, is run.
bool WaitSliceSkipped(CpuState& cpu) {
  return WaitPC != 0 && cpu.ICOUNT > 0 && !cpu.ForcedExit && !cpu.Trace && cpu.Trap != cpu.R[15] &&
         SkipWaitSlice(cpu);
}

}  // namespace

void ResetCoreARM(CpuState& cpu, uint8_t arm9) {
  std::memset(cpu.R, 0, sizeof cpu.R);
  cpu.Halted = 0;
  cpu.R13_usr = cpu.R14_usr = 0;
  cpu.SPSR_svc = cpu.R13_svc = cpu.R14_svc = 0;
  cpu.SPSR_abt = cpu.R13_abt = cpu.R14_abt = 0;
  cpu.SPSR_irq = cpu.R13_irq = cpu.R14_irq = 0;
  cpu.SPSR_und = cpu.R13_und = cpu.R14_und = 0;
  cpu.SPSR_fiq = 0;
  std::memset(cpu.R8_fiq, 0, sizeof cpu.R8_fiq);
  std::memset(cpu.R8_other, 0, sizeof cpu.R8_other);
  std::memset(cpu.ReservedC, 0, sizeof cpu.ReservedC);
  std::memset(cpu.CP15, 0, sizeof cpu.CP15);
  cpu.ARM9 = arm9;
  cpu.CPSR = kCpuSVC | kFlagI | kFlagF;
  cpu.IRequest = 0;
  cpu.R[15] = arm9 ? 0xFFFF0000 : 0;
  // The first pass of the loop resumes with a full slice instead of calling
  // the scanline step.
  cpu.ForcedExit = 1;
  cpu.ISaved = cpu.IPeriod;
  cpu.ICOUNT = 0;
}

void WrCPSR(CpuState& cpu, uint32_t value) {
  uint32_t changed = value ^ cpu.CPSR;
  if (changed & kModeBits) {
    uint32_t* old = BankOf(cpu, cpu.CPSR);
    old[0] = cpu.R[13];
    old[1] = cpu.R[14];
    const uint32_t* next = BankOf(cpu, value);
    cpu.R[13] = next[0];
    cpu.R[14] = next[1];
    SwapHighRegisters(cpu, cpu.CPSR & kModeBits, value & kModeBits);
  }
  // Mode, T and I are only looked at between slices.
  if (changed & (kModeBits | kFlagT | kFlagI)) ForceExit(cpu);
  cpu.CPSR = value;
}

void RaiseIntARM(CpuState& cpu, uint32_t request) {
  cpu.IRequest = request;
  if (request) ForceExit(cpu);
}

void BadOpARM(CpuState& cpu, uint32_t opcode) {
  if (cpu.LogIllegal) Print("ARM: Unrecognized opcode 0x%08X at 0x%08X\n", opcode, cpu.R[15] - 4);
}

uint32_t ExecuteARM(CpuState& cpu) {
  for (;;) {
    // A halted CPU runs nothing until its interrupt comes.
    const bool skipped = (cpu.Halted && HaltedSlice(cpu)) || WaitSliceSkipped(cpu);
    if (!skipped && !RunSlice(cpu)) return cpu.R[15];

    bool frameEnd = false;
    if (cpu.ForcedExit) {
      cpu.ForcedExit = 0;
      cpu.ICOUNT += cpu.ISaved;
    } else {
      int32_t request = ScanlineStep(cpu);
      if (request == -1) return cpu.R[15];
      frameEnd = request & kStepFrameEnd;
      cpu.IRequest = static_cast<uint32_t>(request & ~kStepFrameEnd);
      cpu.ICOUNT += cpu.IPeriod;
    }

    if (cpu.IRequest && !(cpu.CPSR & kFlagI) && (cpu.CPSR & kModeBits) != kCpuSVC && !BIOSBusy(cpu)) {
      uint32_t cpsr = cpu.CPSR;
      cpu.SPSR_irq = cpsr;
      WrCPSR(cpu, (cpsr & 0xFFFFFF00) | (cpsr & kFlagF) | kFlagI | kCpuIRQ);
      // A handler returning to R14 - 4 resumes at the next instruction in either state.
      cpu.R[14] = cpu.R[15] + 4;
      cpu.R[15] = cpu.ARM9 ? 0xFFFF0018 : 0x00000018;
    }
    if (frameEnd) return cpu.R[15];  // the caller runs frame by frame
  }
}
