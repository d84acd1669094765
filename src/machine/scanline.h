// The scanline clock: lines, frames, timers, interrupts and the keypad.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

// Called by ExecuteARM when the budget is spent: sets IPeriod for the coming
// slice and returns the pending-interrupt word, or -1 to stop.
//
// While FrameBreak is set, the step that ends a frame stops just before the
// keypad read: it returns -1 and stays open (FrameEndOpen), so that the
// caller can show the frame and gather the input outside the CPU loop. After
// PassToOpenStep, the loop's next pass finishes that step: the keypad is read,
// the frame counts, and the result carries kStepFrameEnd, so the loop takes
// the interrupt and refills its budget as always, then returns. A run that
// does not break reads the keypad within the step.
int32_t ScanlineStep(CpuState& cpu);
constexpr int32_t kStepFrameEnd = 1 << 30;  // above every interrupt bit
extern bool FrameBreak;
extern uint32_t FrameCount;  // frame ends since the machine was set up (keypad reads)
bool FrameEndOpen();
// Parks the budget of the CPU that ExecuteARM runs next, so that its first
// pass runs no instruction and goes to the open step, which gives it back.
void PassToOpenStep(CpuState& cpu);
void DropOpenStep();  // a fresh or freed machine has no step to finish

// Segment lengths of a scanline, in CPU cycles.
constexpr int32_t kLineCycles = 960;   // line start to horizontal blank
constexpr int32_t kBlankCycles = 272;  // horizontal blank
constexpr int kFrameLines = 228;
constexpr int kVisibleLines = 160;

// Steps the timers over the cycles of the current slice that have passed since
// they were last stepped, so that a counter read mid-slice is current.
void SyncTimers();
// Cycles of the current slice the timers have already been stepped over.
extern int32_t TimerSynced;

extern int32_t UCount;      // frame-draw accumulator: a frame is drawn while it is 100 or more
extern uint32_t FirePhase;  // 0..7, paces autofire
extern uint8_t ARM7Inside;  // Nintendo DS mode: the ARM7 runs inside the ARM9's step
