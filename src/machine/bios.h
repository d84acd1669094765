// The console's BIOS services, carried out without a BIOS image.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/cpu.h"

// comment: the SWI comment field (24 bits from ARM, 8 bits from THUMB).
void BIOSCall(CpuState& cpu, uint32_t comment);

// An interrupt wait in progress: the R15 of the SWI that started it (0 when none)
// and the caller's R12, which the wait replaces with the I/O base.
extern uint32_t WaitPC;
extern uint32_t WaitR12;

// A slice of an interrupt wait going on that would only run the SWI again,
// find the awaited flag clear and end the slice, is not run: what that run
// leaves behind is set instead, and true returned. This saves the CPU loop a
// pass per half line while a game waits for the next frame. WaitSkip off runs
// every slice (for comparison).
bool SkipWaitSlice(CpuState& cpu);
extern bool WaitSkip;

// The halfword where interrupt handlers acknowledge interrupts for the waits.
constexpr uint32_t kIntrCheck = 0x03007FF8;

// A BIOS call with more work than a frame's time runs in parts. Each part charges
// its cycles; once it has charged a frame's worth it makes the SWI run again and
// ends the time slice, so the scanline clock goes on (frames end, the window answers),
// and the SWI's next run picks up at the entry the part reached. The registers stay
// as the caller set them throughout.
class BIOSPart {
 public:
  BIOSPart(CpuState& cpu, uint32_t n);
  ~BIOSPart();
  BIOSPart(const BIOSPart&) = delete;
  BIOSPart& operator=(const BIOSPart&) = delete;

  // Entries done by the earlier parts of this call.
  uint32_t Done() const { return first_; }
  // Called before entry `next`: true when this part is over and the caller must return.
  bool Pause(uint32_t next);

 private:
  CpuState& cpu_;
  uint32_t n_;
  uint32_t first_;
  uint32_t budget_;
  bool paused_ = false;
};

// True while cpu is about to run the SWI of a call that is part-way through. The
// CPU takes no interrupt then: the console's BIOS runs with interrupts off.
bool BIOSBusy(const CpuState& cpu);

// sin(2*pi*i/256) * 16384, truncated, as the console's own table has it.
extern const std::array<int16_t, 256> SinTable;

// The functions behind BIOSCall, grouped by file. n is the function number, which
// the messages show; all work on the caller's registers and through the bus.
// Arithmetic and affine set-ups:
void BIOSDiv(CpuState& cpu, uint32_t n);
void BIOSDivARM(CpuState& cpu, uint32_t n);
void BIOSSqrt(CpuState& cpu, uint32_t n);
void BIOSArcTan(CpuState& cpu, uint32_t n);
void BIOSArcTan2(CpuState& cpu, uint32_t n);
void BIOSBgAffineSet(CpuState& cpu, uint32_t n);
void BIOSObjAffineSet(CpuState& cpu, uint32_t n);
void BIOSMIDIKey2Freq(CpuState& cpu, uint32_t n);
// Copies and unpacking:
void BIOSCPUSet(CpuState& cpu, uint32_t n);
void BIOSCPUFastSet(CpuState& cpu, uint32_t n);
void BIOSBitUnPack(CpuState& cpu, uint32_t n);
// Decompressors; vram selects the variants that write halfwords.
void BIOSLZ77UnComp(CpuState& cpu, uint32_t n, bool vram);
void BIOSHuffUnComp(CpuState& cpu, uint32_t n);
void BIOSRLUnComp(CpuState& cpu, uint32_t n, bool vram);
void BIOSDiff8bitUnFilter(CpuState& cpu, uint32_t n, bool vram);
void BIOSDiff16bitUnFilter(CpuState& cpu, uint32_t n);
