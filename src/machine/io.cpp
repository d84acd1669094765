// Register writes: every 16-bit store into the I/O block passes here and goes
// to the unit that owns the register, so that the block and the state derived
// from it stay consistent.
#include "machine/io.h"

#include <cmath>

#include "cpu/cpu.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/scanline.h"
#include "machine/timers.h"
#include "sound/pcm.h"
#include "video/video.h"

namespace {

// DISPSTAT's VBlank, HBlank and V-counter match flags (bits 0-2).
constexpr uint32_t kDisplayFlags = 0x0007;

uint32_t IOWord(uint32_t offset) {
  return IOHalf(offset) | static_cast<uint32_t>(IOHalf(offset + 2)) << 16;
}
void SetIOWord(uint32_t offset, uint32_t value) {
  SetIOHalf(offset, value);
  SetIOHalf(offset + 2, value >> 16);
}
uint64_t IODouble(uint32_t offset) {
  return IOWord(offset) | static_cast<uint64_t>(IOWord(offset + 4)) << 32;
}
void SetIODouble(uint32_t offset, uint64_t value) {
  SetIOWord(offset, static_cast<uint32_t>(value));
  SetIOWord(offset + 4, static_cast<uint32_t>(value >> 32));
}

void UpdateInterrupts() {
  RaiseIntARM(CPU7, PendingInterrupts());
}

// A write that reaches HALTCNT puts the CPU to sleep until one of the
// interrupts it waits for is flagged in both IE and IF (IME and the CPSR's I
// bit do not matter), or passes at once when one already is. The slice ends
// here; the run loop skips the slices that follow while the CPU sleeps, and
// it wakes up at the instruction after the write.
void WriteHalt(uint32_t value) {
  value |= IOHalf(POSTFLG) & 1;
  SetIOHalf(POSTFLG, value);
  const uint32_t wake = (value & kHaltStopBit) ? kStopWakeUp : kHaltWakeUp;
  if ((IOHalf(ISWITCH) & IOHalf(IFLAGS) & wake) != 0) return;
  CPU7.Halted = wake;
  CPU7.ICOUNT = 0;
}

void LogIOWrite(uint32_t offset, uint32_t value) {
  if (Logging(kVerboseIO))
    Print("Wrote %04Xh to IO[%03Xh] at %d (PC=%08Xh)\n", value, offset, IOHalf(VCOUNT), CPU7.R[15]);
}

void WriteNDSDivision(uint32_t value) {
  value &= ~0xC000u;
  uint64_t denominator = IODouble(DIV_DENOM);
  if (denominator == 0) {
    value |= 0x4000;
  } else {
    uint64_t numerator = IODouble(DIV_NUMER);
    double quotient = std::trunc(static_cast<double>(numerator) / static_cast<double>(denominator));
    uint64_t q = quotient >= 18446744073709551615.0 ? ~uint64_t{0} : static_cast<uint64_t>(quotient);
    SetIODouble(DIV_RESULT, q);
    SetIODouble(DIVREM_RESULT, numerator - q * denominator);
  }
  SetIOHalf(DIVCNT, value);
}

void WriteNDSSquareRoot(uint32_t value) {
  double root = std::trunc(std::sqrt(static_cast<double>(IODouble(SQRT_PARAM))));
  SetIOWord(SQRT_RESULT, static_cast<uint32_t>(root));
  SetIOHalf(SQRTCNT, value & 0x7FFF);
}

bool WriteNDSRegister(uint32_t offset, uint32_t value) {
  if (!(Mode & kModeNDS)) return false;
  switch (offset) {
    case IPCSYNC: {
      uint32_t mask = ARM7Inside ? 0x000F : 0x0F00;
      SetIOHalf(offset, (IOHalf(offset) & ~mask) | (value & mask));
      return true;
    }
    case DIVCNT: WriteNDSDivision(value); return true;
    case SQRTCNT: WriteNDSSquareRoot(value); return true;
    default: return false;
  }
}

}  // namespace

bool HaltedSlice(CpuState& cpu) {
  if ((IOHalf(ISWITCH) & IOHalf(IFLAGS) & cpu.Halted) != 0) {
    cpu.Halted = 0;
    return false;
  }
  cpu.ICOUNT = 0;
  return true;
}

void WrIOByte(uint32_t address, uint32_t byte) {
  const uint32_t offset = address & 0xFFE;
  const uint32_t stored = IOHalf(offset);
  const uint32_t half = (address & 1) ? (stored & 0x00FF) | byte << 8 : (stored & 0xFF00) | byte;
  if (offset == POSTFLG && !(address & 1)) {
    // POSTFLG alone: HALTCNT is not written, so the CPU does not halt.
    LogIOWrite(offset, half);
    SetIOHalf(POSTFLG, half | (stored & 1));
    return;
  }
  WrIO(address & ~1u, half);
}

uint32_t PendingInterrupts() {
  return (IOHalf(IMASTER) & 1) ? IOHalf(ISWITCH) & IOHalf(IFLAGS) : 0;
}

void WrIO(uint32_t address, uint32_t value) {
  uint32_t offset = address & 0xFFE;
  value &= 0xFFFF;
  LogIOWrite(offset, value);

  switch (offset) {
    case DISPSTAT:  // the three flags are the display clock's: a write cannot change them
      SetIOHalf(offset, (IOHalf(DISPSTAT) & kDisplayFlags) | (value & ~kDisplayFlags));
      return;
    case VCOUNT:
    case KEYSTAT: return;  // read-only
    case DISPCONT:
    case BG0CONT ... BLDY: WriteVideoRegister(offset, value); return;
    case SOUND1CNT_L ... FIFO_B_H: WriteSoundRegister(offset, value); return;
    case DMA0CNT_H:
    case DMA1CNT_H:
    case DMA2CNT_H:
    case DMA3CNT_H: WriteDMAControl(static_cast<int>((offset - DMA0CNT_H) / kDMARegsStride), value); return;
    case TM0CNT_L ... TM3CNT_H: {
      const int timer = static_cast<int>((offset - TM0CNT_L) / kTimerRegsStride);
      if (offset & 2)
        WriteTimerControl(timer, value);
      else
        WriteTimerReload(timer, value);
      return;
    }
    case SIOCNT: SetIOHalf(offset, value & 0x7FFF); return;
    case ISWITCH:
    case IMASTER:
      SetIOHalf(offset, value);
      UpdateInterrupts();
      return;
    case IFLAGS:
      SetIOHalf(offset, IOHalf(IFLAGS) & ~value);
      UpdateInterrupts();
      return;
    case WSCONT:
      SetWaitStates(value);
      SetIOHalf(offset, value);
      return;
    case POSTFLG: WriteHalt(value); return;
    case IPCSYNC:
    case DIVCNT:
    case SQRTCNT:
      if (WriteNDSRegister(offset, value)) return;
      break;
    default: break;
  }
  SetIOHalf(offset, value);
}
