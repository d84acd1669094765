// BIOSCall: the function-number rule, the real BIOS's exception entry, and the
// functions that act on the machine rather than compute (resets, waits, logging).
#include "machine/bios.h"

#include <algorithm>
#include <cstring>

#include "machine/bus.h"
#include "machine/io.h"
#include "machine/machine.h"

uint32_t WaitPC = 0;
uint32_t WaitR12 = 0;
bool WaitSkip = true;

namespace {

// The BIOS's soft reset clears its 512 bytes of work RAM and sets up the stacks.
constexpr uint32_t kSoftResetCycles = 300;

// One frame of the console's time: 228 lines of 1232 cycles.
constexpr uint32_t kPartCycles = 228 * 1232;

// The call that is part-way through: its SWI's address, function and arguments,
// and the entries done so far.
struct Progress {
  const CpuState* cpu = nullptr;
  uint32_t swi = 0, n = 0, done = 0;
  uint32_t args[4] = {};
};
Progress Pending;

uint32_t InstructionSize(const CpuState& cpu) {
  return (cpu.CPSR & 0x20) ? 2 : 4;
}

bool SameCall(const CpuState& cpu, uint32_t n) {
  return Pending.cpu == &cpu && Pending.n == n && cpu.R[15] - InstructionSize(cpu) == Pending.swi &&
         std::equal(cpu.R, cpu.R + 4, Pending.args);
}

void SoftReset(CpuState& cpu, uint32_t n) {
  Log(kVerboseBIOS, "BIOS #0x%02X: SoftReset()\n", n);
  uint32_t fromRAM = RdARM(0x03007FFA) & 0xFF;
  std::memset(IntRAM + 0x7E00, 0, 0x200);
  // The reset does not stop the clock: what is left of the time slice, less the
  // reset's own time, is parked for the loop to give back. A fresh budget here would
  // let a cartridge that resets in a loop run forever inside one scanline.
  uint32_t left = static_cast<uint32_t>(BudgetLeft(cpu));
  ResetCoreARM(cpu, cpu.ARM9);
  cpu.ISaved = static_cast<int32_t>(left - kSoftResetCycles);
  BIOSFetch = 0xE4;
  cpu.R[15] = fromRAM ? 0x02000000 : 0x08000000;
}

// 16-bit zero writes over [first, last], so that every register's write handler runs.
void ZeroRegisters(uint32_t first, uint32_t last) {
  for (uint32_t address = first; address <= last; address += 2) WWrARM(address, 0);
}

void RegisterRAMReset(CpuState& cpu, uint32_t n) {
  uint32_t flags = cpu.R[0];
  Log(kVerboseBIOS, "BIOS #0x%02X: RegisterRAMReset(0x%08X)\n", n, flags);
  WWrARM(0x04000000, 0x80);
  WWrARM(0x04000050, 0);

  if (flags & 0x01) std::memset(ExtRAM, 0, (Mode & kModeNDS) ? 0x800000 : 0x40000);
  if (flags & 0x02) std::memset(IntRAM, 0, 0x7E00);  // the top 0x200 bytes hold the BIOS's own area
  if (flags & 0x04) std::memset(PaletteRAM, 0, 0x4000);
  if (flags & 0x08) std::memset(VRAM, 0, 0x18000);
  if (flags & 0x10) std::memset(SpriteRAM, 0, 0x4000);

  if (flags & 0x20) {  // serial
    ZeroRegisters(0x04000110, 0x0400011E);
    WWrARM(0x04000134, 0x8000);
    ZeroRegisters(0x04000140, 0x0400014C);
  }
  if (flags & 0x40) {  // sound
    WrARM(0x04000084, 0);
    WrARM(0x04000084, 0x80);
    QWrARM(0x04000080, 0x880E0000);
    WWrARM(0x04000088, IOHalf(0x088) & 0x3FF);
    WrARM(0x04000070, 0x70);
    ZeroRegisters(0x04000090, 0x0400009E);
    WrARM(0x04000070, 0);
    ZeroRegisters(0x04000090, 0x0400009E);
    WrARM(0x04000084, 0);
  }
  if (flags & 0x80) {  // everything else
    ZeroRegisters(0x04000200, 0x0400020E);
    WWrARM(0x04000202, 0xFFFF);
    ZeroRegisters(0x04000004, 0x04000012);
    ZeroRegisters(0x04000020, 0x0400003E);
    ZeroRegisters(0x040000B0, 0x040000DE);
    WWrARM(0x04000202, 0);
    WWrARM(0x04000130, 0);
    WWrARM(0x04000020, 0x0100);
    WWrARM(0x04000030, 0x0100);
    WWrARM(0x04000026, 0x0100);
    WWrARM(0x04000036, 0x0100);
  }
}

// Makes the SWI run again after the current slice, which is how a wait waits.
void RepeatSWI(CpuState& cpu) {
  cpu.R[15] -= (CPU7.CPSR & 0x20) ? 2 : 4;
  CPU7.ICOUNT = 0;
}

void IntrWait(CpuState& cpu, uint32_t n, uint32_t flags, bool discard) {
  if (WaitPC != cpu.R[15]) {
    if (Logging(kVerboseBIOS)) {
      if (n == 4)
        Print("BIOS #0x%02X: IntrWait(0x%08X,0x%08X)\n", n, cpu.R[0], cpu.R[1]);
      else
        Print("BIOS #0x%02X: VBlankIntrWait()\n", n);
    }
    // Straight into the register block: the wait itself is not a register write.
    SetIOHalf(0x208, 1);
    SetIOHalf(0x200, IOHalf(0x200) | flags);
    if (n == 5) SetIOHalf(0x004, IOHalf(0x004) | 0x0008);
    if (discard) WWrARM(kIntrCheck, WRdARM(kIntrCheck) & ~flags);
    WaitR12 = cpu.R[12];
    cpu.R[12] = 0x04000000;
    WaitPC = cpu.R[15];
    RepeatSWI(cpu);
    return;
  }
  uint32_t check = WRdARM(kIntrCheck);
  if (check & flags) {
    WWrARM(kIntrCheck, check & ~flags);
    WaitPC = 0;
    cpu.R[12] = WaitR12;
    return;
  }
  RepeatSWI(cpu);
}

// Sound-driver, music-player and multiboot functions are only logged, as are the
// numbers the console does not define.
void LogOnly(CpuState& cpu, uint32_t n) {
  if (!Logging(kVerboseBIOS)) return;
  const uint32_t* r = cpu.R;
  switch (n) {
    case 0x19: Print("BIOS #0x%02X: SoundBiasChange(0x%08X)\n", n, r[0]); break;
    case 0x1A: Print("BIOS #0x%02X: SoundDriverInit(0x%08X)\n", n, r[0]); break;
    case 0x1B: Print("BIOS #0x%02X: SoundDriverMode(0x%08X)\n", n, r[0]); break;
    case 0x1C: Print("BIOS #0x%02X: SoundDriverMain()\n", n); break;
    case 0x1D: Print("BIOS #0x%02X: SoundDriverVSync()\n", n); break;
    case 0x1E: Print("BIOS #0x%02X: SoundChannelClear()\n", n); break;
    case 0x20: Print("BIOS #0x%02X: MusicPlayerOpen(0x%08X,0x%08X,%u)\n", n, r[0], r[1], r[2]); break;
    case 0x21: Print("BIOS #0x%02X: MusicPlayerStart(0x%08X,0x%08X)\n", n, r[0], r[1]); break;
    case 0x22: Print("BIOS #0x%02X: MusicPlayerStop(0x%08X)\n", n, r[0]); break;
    case 0x23: Print("BIOS #0x%02X: MusicPlayerContinue(0x%08X)\n", n, r[0]); break;
    case 0x24: Print("BIOS #0x%02X: MusicPlayerFadeOut(0x%08X,%u)\n", n, r[0], r[1]); break;
    case 0x25: Print("BIOS #0x%02X: MultiBoot(0x%08X)\n", n, r[0]); break;
    case 0x28: Print("BIOS #0x%02X: SoundDriverVSyncOff()\n", n); break;
    case 0x29: Print("BIOS #0x%02X: SoundDriverVSyncOn()\n", n); break;
    default: Print("ARM: Called SWI #0x%02X at PC=0x%08X\n", n, r[15]); break;
  }
}

}  // namespace

BIOSPart::BIOSPart(CpuState& cpu, uint32_t n)
    : cpu_(cpu), n_(n), first_(SameCall(cpu, n) ? Pending.done : 0), budget_(static_cast<uint32_t>(CPU7.ICOUNT)) {
  Pending.cpu = nullptr;
}

BIOSPart::~BIOSPart() {
  if (!paused_) Pending.cpu = nullptr;
}

bool BIOSPart::Pause(uint32_t next) {
  // The bus charges CPU7's budget; unsigned, so that a wrapped budget still counts.
  uint32_t charged = budget_ - static_cast<uint32_t>(CPU7.ICOUNT);
  if (next == first_ || charged < kPartCycles) return false;
  cpu_.R[15] -= InstructionSize(cpu_);
  if (cpu_.ICOUNT > 0) cpu_.ICOUNT = 0;  // an ARM9's own budget is not charged by the bus
  Pending.cpu = &cpu_;
  Pending.swi = cpu_.R[15];
  Pending.n = n_;
  Pending.done = next;
  std::copy(cpu_.R, cpu_.R + 4, Pending.args);
  paused_ = true;
  return true;
}

bool SkipWaitSlice(CpuState& cpu) {
  if (!WaitSkip || WaitPC == 0 || &cpu != &CPU7 || (Mode & (kModeBIOS | kModeNDS))) return false;
  // The instruction that would run is still the waiting SWI (nothing has
  // written over the code) and would find the awaited flag still clear.
  const bool thumb = cpu.CPSR & 0x20;
  const uint32_t pc = cpu.R[15];
  if (pc + (thumb ? 2 : 4) != WaitPC) return false;
  const uint32_t address = pc & 0x0FFFFFFF;
  const uint8_t* page = RdPage[address >> 14];
  uint32_t n, flags;
  if (thumb) {
    const uint32_t opcode = LoadHalf(page + (address & 0x3FFE));
    if ((opcode >> 8) != 0xDF) return false;
    n = opcode & 0xFF;
  } else {
    const uint32_t opcode = LoadWord(page + (address & 0x3FFC));
    if ((opcode >> 24) != 0xEF) return false;
    const uint32_t comment = opcode & 0xFFFFFF;
    n = comment >= 0x10000 ? comment >> 16 : comment;
  }
  if (n == 4)
    flags = cpu.R[1];
  else if (n == 5)
    flags = 1;
  else
    return false;
  // Read as the host memory, not through the bus: a wait that ends must
  // find the slice's budget untouched.
  if (LoadHalf(RdPage[kIntrCheck >> 14] + (kIntrCheck & 0x3FFE)) & flags) return false;
  // What that run would leave behind: the BIOS's last fetch at the SWI's
  // return, and the slice over.
  BIOSFetch = kBIOSFetchAfterSWI;
  cpu.ICOUNT = 0;
  return true;
}

bool BIOSBusy(const CpuState& cpu) {
  return Pending.cpu == &cpu && cpu.R[15] == Pending.swi;
}

void BIOSCall(CpuState& cpu, uint32_t comment) {
  uint32_t n = comment >= 0x10000 ? comment >> 16 : comment;
  BIOSFetch = kBIOSFetchAfterSWI;

  if (Mode & kModeBIOS) {
    Log(kVerboseBIOS, "BIOS #0x%02X (R0=0x%08X, R1=0x%08X, R2=0x%08X)\n", n, cpu.R[0], cpu.R[1], cpu.R[2]);
    uint32_t cpsr = cpu.CPSR;
    cpu.SPSR_svc = cpsr;
    WrCPSR(cpu, (cpsr & ~0x3Fu) | 0x13);
    cpu.R[14] = cpu.R[15];
    cpu.R[15] = cpu.ARM9 ? 0xFFFF0008 : 0x00000008;
    return;
  }

  switch (n) {
    case 0x00: SoftReset(cpu, n); break;
    case 0x01: RegisterRAMReset(cpu, n); break;
    case 0x02:
      Log(kVerboseBIOS, "BIOS #0x%02X: Halt()\n", n);
      WrARM(0x04000301, 0);
      break;
    case 0x03:
      Log(kVerboseBIOS, "BIOS #0x%02X: Stop()\n", n);
      WrARM(0x04000301, 0x80);
      break;
    case 0x04: IntrWait(cpu, n, cpu.R[1], cpu.R[0] != 0); break;
    case 0x05: IntrWait(cpu, n, 1, true); break;
    case 0x06: BIOSDiv(cpu, n); break;
    case 0x07: BIOSDivARM(cpu, n); break;
    case 0x08: BIOSSqrt(cpu, n); break;
    case 0x09: BIOSArcTan(cpu, n); break;
    case 0x0A: BIOSArcTan2(cpu, n); break;
    case 0x0B: BIOSCPUSet(cpu, n); break;
    case 0x0C: BIOSCPUFastSet(cpu, n); break;
    case 0x0D:
      Log(kVerboseBIOS, "BIOS #0x%02X: BIOSChecksum()\n", n);
      cpu.R[0] = 0xBAAE187F;
      break;
    case 0x0E: BIOSBgAffineSet(cpu, n); break;
    case 0x0F: BIOSObjAffineSet(cpu, n); break;
    case 0x10: BIOSBitUnPack(cpu, n); break;
    case 0x11: BIOSLZ77UnComp(cpu, n, false); break;
    case 0x12: BIOSLZ77UnComp(cpu, n, true); break;
    case 0x13: BIOSHuffUnComp(cpu, n); break;
    case 0x14: BIOSRLUnComp(cpu, n, false); break;
    case 0x15: BIOSRLUnComp(cpu, n, true); break;
    case 0x16: BIOSDiff8bitUnFilter(cpu, n, false); break;
    case 0x17: BIOSDiff8bitUnFilter(cpu, n, true); break;
    case 0x18: BIOSDiff16bitUnFilter(cpu, n); break;
    case 0x1F: BIOSMIDIKey2Freq(cpu, n); break;
    case 0x2A:
      Log(kVerboseBIOS, "BIOS #0x%02X: GetJumpList(0x%08X)\n", n, cpu.R[0]);
      for (uint32_t i = 0; i < 36; ++i) QWrARM(cpu.R[0] + 4 * i, 0x00000030);
      break;
    default: LogOnly(cpu, n); break;
  }
}
