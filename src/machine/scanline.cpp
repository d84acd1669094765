// The machine's clock: every half scanline it steps the timers, the display
// state, timed DMA and, once a frame, the picture, sound, cheats and keypad.
#include "machine/scanline.h"

#include <bit>

#include "cart/cheats.h"
#include "cart/savefile.h"
#include "cart/sensors.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/io.h"
#include "machine/ports.h"
#include "machine/timers.h"
#include "sound/midilog.h"
#include "sound/pcm.h"
#include "sound/tones.h"
#include "video/video.h"

int32_t UCount = 0;
int32_t TimerSynced = 0;
uint32_t FirePhase = 0;
uint8_t ARM7Inside = 0;

namespace {

void RaiseFlags(uint32_t bits) {
  SetIOHalf(IFLAGS, IOHalf(IFLAGS) | bits);
}

uint32_t DMAControl(int channel) {
  return IOHalf(DMAControlReg(channel));
}

void StartTimedDMA(uint32_t timing) {
  for (int x = 0; x < 4; ++x)
    if ((DMAControl(x) & 0xB000) == timing) DoDMA(x);
}

// Timer 0 or 1 overflowed k times: count the direct-sound ticks of the channels
// it clocks and hand them over in blocks of 16.
void FeedDirectSound(int timer, int32_t overflows) {
  uint32_t control = IOHalf(SOUNDCNT_H);
  for (int channel = 0; channel < 2; ++channel) {
    int clockedBy = (control >> (channel ? 14 : 10)) & 1;
    if (clockedBy != timer) continue;
    FIFOCount[channel] += overflows;
    // A stream paces wave output even in a frame where its batch is not yet full.
    if (PCMStreaming(channel)) PCMFed = 1;
    if (FIFOCount[channel] >= 16 && (SoundMethod() == kSoundAccurate || (IOHalf(ISWITCH) & 0x618)))
      FIFOCount[channel] -= FetchPCM(channel, FIFOCount[channel] & ~15);
  }
  MixPCM();
}

// Whole stretches at a time: the ticks are worked out, so no timer is
// stepped per tick. A count-up timer takes one tick per overflow of the timer
// before it. Runs twice a line, mostly with no timer running or none
// overflowing, hence the quick ways out.
void StepTimers(int32_t elapsed) {
  if ((TimerPeriod[0] | TimerPeriod[1] | TimerPeriod[2] | TimerPeriod[3]) == 0) return;
  int64_t carried = 0;  // overflows of the timer before, in this stretch
  for (int i = 0; i < 4; ++i) {
    int64_t ticks = 0;
    if (TimerPeriod[i]) {
      if (TimerCountdown[i]) {
        TimerCountdown[i] -= elapsed;
        if (TimerCountdown[i] <= 0) {
          // Periods are powers of two (the prescaler's 1, 64, 256, 1024).
          const int32_t period = TimerPeriod[i];
          const uint32_t past = static_cast<uint32_t>(-TimerCountdown[i]);
          ticks = 1 + (past >> std::countr_zero(static_cast<uint32_t>(period)));
          TimerCountdown[i] = period - static_cast<int32_t>(past & static_cast<uint32_t>(period - 1));
        }
      } else if (i > 0) {
        ticks = carried;
      }
    }
    carried = 0;
    if (!ticks) continue;
    int64_t n = static_cast<int64_t>(TimerCounter[i]) + ticks;
    if (n >= 0x10000) {
      const int64_t reload = TimerReload[i] & 0xFFFF;
      const int64_t range = 0x10000 - reload;
      const int64_t beyond = n - 0x10000;
      if (beyond < range) {  // one overflow: the usual case, without a division
        carried = 1;
        n = beyond + reload;
      } else {
        carried = beyond / range + 1;
        n = beyond % range + reload;
      }
      if (IOHalf(TimerControlReg(i)) & 0x40) RaiseFlags(8u << i);
      if (i < 2 && (SoundMethod() == kSoundAuto || SoundMethod() == kSoundAccurate))
        FeedDirectSound(i, static_cast<int32_t>(carried));
    }
    TimerCounter[i] = static_cast<int32_t>(n);
    SetIOHalf(TimerReg(i), static_cast<uint32_t>(n));
  }
}

void StartAffineFrame() {
  for (int bg = 0; bg < 2; ++bg) {
    AffineX[bg] = AffineLatchX[bg];
    AffineY[bg] = AffineLatchY[bg];
  }
}

void StepAffineLine() {
  for (int bg = 0; bg < 2; ++bg) {
    AffineX[bg] += AffinePB[bg];
    AffineY[bg] += AffinePD[bg];
  }
}

void FrameEnd() {
  if (UCount >= 100) {
    UCount -= 100;
    Ports.frameReady();
  }
  UCount += UPeriod;
  StartTimedDMA(0x9000);
  if (CheatsOn && CheatCount > 0) ApplyCheats(8);
  if (Mode & kModeTilt) UpdateTilt(Tilt);
  LogTime(16);
  StepTones(Tones, 16);
  SetIOHalf(SOUNDCNT_X, ToneStatus(Tones));
  FlushTones(Tones, 2);
  if (SoundMethod() == kSoundFast)
    FlushPCM(280945);
  else if (SoundMethod() == kSoundAuto)
    FlushPCM(0);
  MixVoiceFrame();
  AutoSaveFrame();
}

void PollKeys() {
  uint32_t pressed = Ports.pollKeypad() & 0xFFFF;
  uint32_t keys = ~pressed;
  if (pressed & 0x10) keys |= 0x20;  // RIGHT hides LEFT
  if (pressed & 0x80) keys |= 0x40;  // DOWN hides UP
  FirePhase = (FirePhase + 1) & 7;
  if (FirePhase & 4) keys |= (Mode & kAutofireBits) >> kAutofireShift;  // keys on autofire read released
  SetIOHalf(KEYSTAT, keys & 0x3FF);
  if (Mode & kModeNDS) SetIOHalf(EXTKEYIN, ((keys >> 6) & 0x40) | ((keys >> 10) & 3));

  uint32_t control = IOHalf(KEYCONT);
  if ((control & 0x43FF) > 0x4000) {
    bool all = control & 0x8000;
    bool raise = all ? (control & keys & 0x3FF) == 0 : (control & ~keys & 0x3FF) != 0;
    if (raise) RaiseFlags(0x1000);
  }
}

// Set while the scanline step runs: the next slice has begun, but its cycles
// are only added to the budget after the step returns.
bool InStep = false;

struct StepGuard {
  StepGuard() { InStep = true; }
  ~StepGuard() { InStep = false; }
};

// The step that ended a frame stopped before the keypad read and is still
// open: to the machine the time between MachineRunFrame and MachineEndFrame
// is one moment inside that step.
bool StepOpen = false;
// The CPU's budget while its loop passes through to the open step.
struct {
  int32_t count = 0;
  uint8_t forcedExit = 0;
} Parked;

// What the step hands the CPU loop: the interrupts pending now, and the
// frame end for a caller that runs frame by frame.
int32_t StepResult(bool frameEnd) {
  uint32_t pending = PendingInterrupts();
  if (pending)
    BIOSFetch = kBIOSFetchInIRQ;
  else if (BIOSFetch == kBIOSFetchInIRQ && (CPU7.CPSR & kModeBits) != kCpuIRQ)
    BIOSFetch = kBIOSFetchAfterIRQ;
  return static_cast<int32_t>(pending) | (frameEnd && FrameBreak ? kStepFrameEnd : 0);
}

// The last part of the frame's end: the keypad read, then the frame counts.
int32_t ReadKeypad() {
  PollKeys();
  ++FrameCount;
  if (QuitFlag) return -1;
  return StepResult(true);
}

// The open step finishes: the budget comes back as the step left it.
int32_t CloseStep(CpuState& cpu) {
  StepGuard guard;
  StepOpen = false;
  cpu.ICOUNT = Parked.count;
  cpu.ForcedExit = Parked.forcedExit;
  return ReadKeypad();
}

}  // namespace

bool FrameBreak = false;
uint32_t FrameCount = 0;

bool FrameEndOpen() {
  return StepOpen;
}

void DropOpenStep() {
  StepOpen = false;
}

void PassToOpenStep(CpuState& cpu) {
  // No budget and no parked exit: the loop's first pass runs no instruction
  // and goes straight to the step.
  Parked = {cpu.ICOUNT, cpu.ForcedExit};
  cpu.ICOUNT = 0;
  cpu.ForcedExit = 0;
}

void SyncTimers() {
  int64_t elapsed = (InStep || StepOpen ? 0 : CPU7.IPeriod) - BudgetLeft(CPU7);
  if (elapsed <= TimerSynced) return;
  StepTimers(static_cast<int32_t>(elapsed - TimerSynced));
  TimerSynced = static_cast<int32_t>(elapsed);
}

int32_t ScanlineStep(CpuState& cpu) {
  if (StepOpen) return CloseStep(cpu);
  if (Mode & kModeNDS) {
    if (&cpu == &CPU9) {
      int32_t c = (CPU9.IPeriod - CPU9.ICOUNT) / 2;
      CPU7.IPeriod = c;
      CPU7.ICOUNT += c;
      ARM7Inside = 1;
      ExecuteARM(CPU7);
      ARM7Inside = 0;
    } else if (ARM7Inside) {
      return -1;
    }
  }

  StepGuard guard;
  // What a mid-slice read already stepped is not stepped again; what it
  // stepped past the slice's end counts against the next slice.
  int32_t rest = CPU7.IPeriod - TimerSynced;
  if (rest > 0) StepTimers(rest);
  TimerSynced = rest < 0 ? -rest : 0;
  if (DMAPending) RunPendingDMA();

  uint32_t old = IOHalf(DISPSTAT);
  uint32_t now = old ^ 2;
  uint32_t v = IOHalf(VCOUNT);
  bool frameEnd = false;
  if (now & 2) {  // the horizontal blank begins
    CPU7.IPeriod = kBlankCycles;
    if (v < kVisibleLines) {
      if (UCount >= 100) {
        if (v == 0) StartAffineFrame();
        RefreshLine();
        StepAffineLine();
      }
      StartTimedDMA(0xA000);
    }
  } else {  // a new line begins
    CPU7.IPeriod = kLineCycles;
    v = v >= kFrameLines - 1 ? 0 : v + 1;
    SetIOHalf(VCOUNT, v);
    // VBlank reads set on lines 160-226 (already clear on the last blank
    // line); its rise as line 160 begins requests the interrupt. Worked out
    // from the line, so a state saved on line 227 with the flag still set
    // clears it on line 0.
    if (v >= kVisibleLines && v < kFrameLines - 1)
      now |= 1;
    else
      now &= ~1u;
    uint32_t match = (Mode & kModeNDS) ? now >> 7 : now >> 8;
    if (v == match)
      now |= 4;
    else
      now &= ~4u;
    if (v < kVisibleLines) {
      if ((DMAControl(3) & 0xB000) == 0xB000) DoDMA(3);
    }
    frameEnd = v == kVisibleLines;
  }
  RaiseFlags((now & ~old & (now >> 3)) & 7);
  SetIOHalf(DISPSTAT, now);

  if (!frameEnd) return StepResult(false);
  // After this line's registers are written: what the front end does before
  // the keypad read (a snapshot, a rewind) sees the line complete.
  FrameEnd();
  if (!FrameBreak) return ReadKeypad();
  // The caller shows the frame and gathers the input first; its next pass
  // through the loop reads the keypad here.
  StepOpen = true;
  return -1;
}
