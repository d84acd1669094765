// Runs the CPU on the real machine for a chosen budget. ExecuteARM leaves only
// through the scanline step, which answers "stop" at a frame end while the
// quit flag is set; so the run is set up with line 159's horizontal blank in
// progress, which makes the coming step the frame end.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cart/cart.h"
#include "cpu/cpu.h"
#include "machine/bus.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "support/console.h"

namespace testconsole {

// Runs ExecuteARM until its first scanline step (forced exits do not count)
// and returns what ExecuteARM returns.
inline uint32_t RunToScanlineStep(CpuState& cpu) {
  SetIOHalf(VCOUNT, 159);
  SetIOHalf(DISPSTAT, IOHalf(DISPSTAT) | 2);
  QuitFlag = 1;
  uint32_t pc = ExecuteARM(cpu);
  QuitFlag = 0;
  return pc;
}

// Runs the loop for one budget.
inline uint32_t RunBudget(CpuState& cpu, int32_t budget) {
  cpu.ForcedExit = 0;
  cpu.ICOUNT = budget;
  return RunToScanlineStep(cpu);
}

// Exactly one instruction: every fetch costs at least one cycle.
inline uint32_t Step(CpuState& cpu = CPU7) {
  return RunBudget(cpu, 1);
}

}  // namespace testconsole
