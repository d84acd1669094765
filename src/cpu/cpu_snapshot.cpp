// The CPU's part of a snapshot.
#include <cstring>

#include "base/print.h"
#include "cart/snapshot_layout.h"
#include "cpu/cpu.h"
#include "machine/io.h"

static_assert(sizeof(CpuState) == kSnapCPUSize);

void SaveCpuBlock(uint8_t* block) {
  std::memcpy(block, &CPU7, sizeof CPU7);
}

// The CPU loop adds and subtracts these; far outside what DMA and the scanline
// clock produce they would overflow or stall the machine for minutes.
bool CpuBlockPlausible(const uint8_t* block) {
  CpuState cpu;
  std::memcpy(&cpu, block, sizeof cpu);
  constexpr int32_t kLow = -(1 << 26), kHigh = 1 << 16;
  auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  // A halt waits for interrupt bits; others would never come.
  return within(cpu.ICOUNT, kLow, kHigh) && within(cpu.ISaved, kLow, kHigh) &&
         within(cpu.IPeriod, 0, kHigh) && (cpu.Halted & ~kHaltWakeUp) == 0;
}

void LoadCpuBlock(const uint8_t* block) {
  const uint8_t trace = CPU7.Trace;
  const uint32_t trap = CPU7.Trap;
  std::memcpy(&CPU7, block, sizeof CPU7);
  CPU7.Trace = trace;
  CPU7.Trap = trap;
  CPU7.LogIllegal = Logging(kVerboseCPU);
  CPU7.ARM9 = 0;
}
