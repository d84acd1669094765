// The life of the console: memories allocated and mapped, the BIOS loaded or
// replaced by a stub, the power-on reset, the run, and the shutdown.

#include "machine/machine.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cart/backup.h"
#include "cart/cart.h"
#include "cart/cheats.h"
#include "cart/eeprom.h"
#include "cart/flash.h"
#include "cart/regular_file.h"
#include "cart/sensors.h"
#include "cart/snapshot.h"
#include "cpu/cpu.h"
#include "machine/bios.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/io.h"
#include "machine/scanline.h"
#include "machine/timers.h"
#include "sound/midilog.h"
#include "sound/pcm.h"
#include "sound/tones.h"
#include "video/video.h"

// Without a BIOS image these words stand at BIOS offset 0: the reset vector
// enters the cartridge and the IRQ vector calls the game's handler through
// 0x03007FFC the way the real BIOS does. Software interrupts are emulated.
const uint32_t BIOSStub[13] = {
    0xE3A0F302,  // 0x00 MOV PC,#0x08000000
    0,           // 0x04-0x14: undefined, SWI, aborts, reserved
    0,          0, 0, 0,
    0xE92D500F,  // 0x18 STMFD SP!,{R0-R3,R12,LR}
    0xE3A00301,  // 0x1C MOV R0,#0x04000000
    0xE28FE000,  // 0x20 ADD LR,PC,#0
    0xE510F004,  // 0x24 LDR PC,[R0,#-4]
    0xE8BD500F,  // 0x28 LDMFD SP!,{R0-R3,R12,LR}
    0xE25EF004,  // 0x2C SUBS PC,LR,#4
    0xE12FFF1E,  // 0x30 BX LR
};

uint8_t* SoundBufferA = nullptr;
uint8_t* SoundBufferB = nullptr;
uint8_t* NDSBIOSROM = nullptr;
uint8_t* NDSVRAM = nullptr;
uint8_t* ITCM = nullptr;
const char* LogFileName = "LOG.MID";
double RunSeconds = 0;

namespace {

constexpr uint32_t kExtRAMSize = 0x40000;
constexpr uint32_t kNDSExtRAMSize = 0x800000;
constexpr uint32_t kVRAMSize = 0x18000;
constexpr uint32_t kNDSVRAMSize = 0xA0000;

// What InitMachine allocated, so that a later change of Mode bit 7 never makes
// a reset touch blocks of the other size.
uint32_t ExtRAMSize = 0;
bool NDSBlocks = false;
// The CPU loop is running: a reset now comes from a command handled between
// two instructions or inside the scanline step, not before the first slice.
bool Running = false;

CpuState& TopCpu() {
  return (Mode & kModeNDS) && NDSBlocks ? CPU9 : CPU7;
}

// The CPU loop, stopping at frame ends; its host time counts as running.
void RunLoop() {
  const auto start = std::chrono::steady_clock::now();
  Running = FrameBreak = true;
  ExecuteARM(TopCpu());
  Running = FrameBreak = false;
  RunSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What replaces or rewinds the machine through the API comes after the
// keypad read, as it would between frames of the front end's loop.
void EndOpenFrame() {
  if (FrameEndOpen()) MachineEndFrame();
}

// Prints the message (which may hold one %d for the size in kB) and allocates.
uint8_t* Allocate(const char* message, uint32_t size) {
  Log(kVerboseAny, message, static_cast<int>(size / 1024));
  auto* block = static_cast<uint8_t*>(GetMemory(size));
  Log(kVerboseAny, block ? "OK\n" : "FAILED\n");
  return block;
}

// One of the two backup buffers with its size and checksum.
struct BackupBuffer {
  uint8_t*& Buffer;
  int32_t& Bits;
  uint32_t& Sum;
  int ChangeBit;                   // its bit in BackupChanged()
  uint32_t (*Size)(int32_t bits);  // bytes for a size in bits
  void (*TakeSum)();
  const char* Message;
};

// Replaces the buffer with one for newBits that keeps the old contents as far
// as both reach. A buffer that held unsaved changes stays marked as changed, so
// that resizing it never drops a save. Returns false (old buffer kept) when the
// allocation fails.
bool ResizeBackup(const BackupBuffer& backup, int32_t newBits) {
  uint32_t newSize = backup.Size(newBits);
  Log(kVerboseAny, backup.Message, static_cast<int>((newSize + 1023) / 1024));
  auto* fresh = static_cast<uint8_t*>(GetMemory(newSize));
  if (!fresh) {
    Log(kVerboseAny, "FAILED\n");
    return false;
  }
  Log(kVerboseAny, "OK\n");
  std::memset(fresh, kBlankBackup, newSize);  // a chip that was never written
  bool changed = false;
  if (backup.Buffer) {
    changed = BackupChanged() & backup.ChangeBit;
    uint32_t oldSize = backup.Size(backup.Bits);
    std::memcpy(fresh, backup.Buffer, oldSize < newSize ? oldSize : newSize);
    FreeMemory(backup.Buffer);
  }
  backup.Buffer = fresh;
  backup.Bits = newBits;
  backup.TakeSum();
  if (changed) backup.Sum = ~backup.Sum;
  return true;
}

void ResetRegisters() {
  SetIOHalf(DISPCONT, 0x0080);
  if (VRAM) MapSpriteMirror(0);
  SetIOHalf(DISPSTAT, 0);
  SetIOHalf(VCOUNT, 105);
  SetIOHalf(BG2PA, 0x100);
  SetIOHalf(BG2PD, 0x100);
  SetIOHalf(BG3PA, 0x100);
  SetIOHalf(BG3PD, 0x100);
  SetIOHalf(SOUNDCNT_H, 0x880E);
  SetIOHalf(SOUNDCNT_X, ToneStatus(Tones));
  SetIOHalf(SOUNDBIAS, 0x0200);
  SetIOHalf(KEYSTAT, 0x03FF);
  SetIOHalf(KEYCONT, 0);
  SetIOHalf(RCNT, 0x8000);
  SetIOHalf(POSTFLG, 0xFF00);
  SetWaitStates(0);

  ResetVideoState();
  ResetTimers();
  std::memset(DMASource, 0, sizeof(DMASource));
  std::memset(DMADest, 0, sizeof(DMADest));
  DMAPending = 0;
  TimerSynced = 0;
}

// Every sprite hidden; the 16 copies of the 1 KB table all hold it.
void ResetSprites() {
  for (int copy = 0; copy < 16; ++copy) {
    for (int entry = 0; entry < 128; ++entry) {
      uint8_t* attributes = SpriteRAM + copy * 0x400 + entry * 8;
      const uint16_t values[4] = {0x0200, 0, 0, static_cast<uint16_t>(entry % 2 ? 0 : 0x0100)};
      std::memcpy(attributes, values, 8);
    }
  }
}

// Copies one program of a DS image to its load address through the bus,
// whole words first; nothing is read past the end of the image.
void CopyNDSProgram(const uint8_t* image, uint32_t imageSize, uint32_t header) {
  uint32_t offset = LoadWord(image + header);
  uint32_t dest = LoadWord(image + header + 8);
  uint32_t size = LoadWord(image + header + 12);
  if (offset >= imageSize) return;
  if (size > imageSize - offset) size = imageSize - offset;
  uint32_t i = 0;
  for (; i + 4 <= size; i += 4) QWrARM(dest + i, LoadWord(image + offset + i));
  for (; i < size; ++i) WrARM(dest + i, image[offset + i]);
}

void ResetNDS() {
  CPU9.IPeriod = kLineCycles;
  CPU7.IPeriod = CPU7.ICOUNT = kLineCycles / 2;
  SetIOHalf(0x002, 0);
  SetIOHalf(EXTKEYIN, 0x0043);
  SetIOHalf(IPCSYNC, 0);
  ARM7Inside = 0;
  MapPages(NDSVRAM, 0x80000, 0x06000000, 0x80000, 1);
  MapPages(NDSVRAM, 0x20000, 0x06200000, 0x20000, 1);
  MapPages(NDSVRAM, 0x40000, 0x06400000, 0x40000, 1);
  MapPages(NDSVRAM, 0x20000, 0x06600000, 0x20000, 1);
  if (Mode & kModeNDSBIOS) return;
  const uint8_t* image = ROMImage;
  if (!image) return;
  CopyNDSProgram(image, ROMSize, 0x20);
  CopyNDSProgram(image, ROMSize, 0x30);
  CPU7.R[15] = LoadWord(image + 0x34);
  CPU9.R[15] = LoadWord(image + 0x24);
}

// The state the real BIOS leaves behind when it starts a cartridge.
void PrepareDirectStart() {
  StoreWord(IntRAM + 0x7FFC, 0x00000028);
  IntRAM[0x7FF8] = IntRAM[0x7FF9] = 0;
  IntRAM[0x7FFA] = 0;
  CPU7.CPSR = 0x1F;
  CPU7.R13_svc = 0x03007FE0;
  CPU7.R13_irq = 0x03007FA0;
  CPU7.R[13] = 0x03007F00;
  CPU7.R[14] = 0x08000000;
  CPU7.R[15] = 0x08000000;
}

bool LoadBIOSImage(const char* name, uint8_t* block, uint32_t size) {
  // Only a regular file: a pipe of that name would block the start for ever.
  const int fd = OpenRegularFile(name);
  if (fd < 0) {
    if (errno == kNotRegularFile) Log(kVerboseAny, "Loading %s...FAILED (not a regular file)\n", name);
    return false;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return false;
  }
  Log(kVerboseAny, "Loading %s...", name);
  bool complete = std::fread(block, 1, size, file) == size;
  Log(kVerboseAny, complete ? "OK\n" : "FAILED\n");
  std::fclose(file);
  return complete;
}

void MapVRAM() {
  for (uint32_t step = 0x06000000; step <= 0x06FE0000; step += 0x20000) {
    MapPages(VRAM, 0x10000, step, 0x10000, 1);
    MapPages(VRAM + 0x10000, 0x8000, step + 0x10000, 0x10000, 1);
  }
}

void ForgetBlocks() {
  DummyRAM = BIOSROM = ExtRAM = IntRAM = IO = PaletteRAM = VRAM = SpriteRAM = nullptr;
  SRAMBuf = PROMBuf = nullptr;
  SoundBufferA = SoundBufferB = NDSBIOSROM = NDSVRAM = ITCM = nullptr;
  PCMRing[0] = PCMRing[1] = nullptr;
  ROMImage = nullptr;
  SaveName = CheatName = PatchName = StateName = nullptr;
  ExtRAMSize = 0;
  NDSBlocks = false;
}

}  // namespace

int InitMachine() {
  BIOSLatch = kBIOSLatchStart;
  DropOpenStep();
  ForgetBlocks();
  CheatCount = 0;
  CheatsOn = 0;
  Flash = FlashState{};
  if (UPeriod < 1) UPeriod = 1;
  if (UPeriod > 100) UPeriod = 100;
  std::memset(RdPage, 0, sizeof(RdPage));
  std::memset(WrPage, 0, sizeof(WrPage));

  if (std::endian::native != std::endian::little) {
    Log(kVerboseAny, "********** This machine is high-endian. **********\n");
    Log(kVerboseAny, "Take #define LSB_FIRST out and compile Mirl again.\n");
    return 0;
  }

  if (!(DummyRAM = Allocate("Allocating %dkB Dummy RAM...", 0x4000))) return 0;
  for (int i = 0; i < kPageCount; ++i) RdPage[i] = WrPage[i] = DummyRAM;
  if (!(SoundBufferA = Allocate("Allocating %dkB buffer for sound channel A...", 0x1000))) return 0;
  if (!(SoundBufferB = Allocate("Allocating %dkB buffer for sound channel B...", 0x1000))) return 0;
  PCMRing[0] = SoundBufferA;
  PCMRing[1] = SoundBufferB;

  if (!(BIOSROM = Allocate("Allocating 16kB BIOS ROM...", 0x4000))) return 0;
  for (uint32_t i = 0; i < 0x4000; i += 4) StoreWord(BIOSROM + i, BIOSLatch);
  MapPages(BIOSROM, 0x4000, 0, 0x4000, 0);

  bool nds = Mode & kModeNDS;
  uint32_t extSize = nds ? kNDSExtRAMSize : kExtRAMSize;
  if (!(ExtRAM = Allocate("Allocating %dkB External Working RAM...", extSize))) return 0;
  ExtRAMSize = extSize;
  MapPages(ExtRAM, extSize, 0x02000000, 0x1000000, 1);
  if (!(IntRAM = Allocate("Allocating 32kB Internal Working RAM...", 0x8000))) return 0;
  MapPages(IntRAM, 0x8000, 0x03000000, 0x1000000, 1);
  if (!(IO = Allocate("Allocating %dkB I/O...", 0x4000))) return 0;
  MapPages(IO, 0x4000, 0x04000000, 0x4000, 1);
  if (!(PaletteRAM = Allocate("Allocating %dkB Palette RAM...", 0x4000))) return 0;
  MapPages(PaletteRAM, 0x4000, 0x05000000, 0x1000000, 1);
  if (!(VRAM = Allocate("Allocating 96kB VRAM...", kVRAMSize))) return 0;
  MapVRAM();
  if (!(SpriteRAM = Allocate("Allocating %dkB Sprite RAM...", 0x4000))) return 0;
  MapPages(SpriteRAM, 0x4000, 0x07000000, 0x1000000, 1);

  if (nds) {
    if (!(NDSBIOSROM = Allocate("Allocating 32kB NDS BIOS ROM...", 0x8000))) return 0;
    std::memset(NDSBIOSROM, 0, 0x8000);
    MapPages(NDSBIOSROM, 0x8000, 0xFFFF0000, 0x8000, 0);
    if (!(NDSVRAM = Allocate("Allocating 640kB NDS VRAM...", kNDSVRAMSize))) return 0;
    std::memset(NDSVRAM, 0, kNDSVRAMSize);
    MapPages(NDSVRAM, kNDSVRAMSize, 0x06800000, kNDSVRAMSize, 1);
    if (!(ITCM = Allocate("Allocating 32kB ITCM RAM...", 0x8000))) return 0;
    std::memset(ITCM, 0, 0x8000);
    MapPages(ITCM, 0x8000, 0x01FF8000, 0x8000, 1);
    NDSBlocks = true;
  }

  Mode &= ~(kModeBIOS | kModeNDSBIOS);
  if (LoadBIOSImage("GBA.ROM", BIOSROM, 0x4000)) Mode |= kModeBIOS;
  if (nds && LoadBIOSImage("NDS.ROM", NDSBIOSROM, 0x8000)) Mode |= kModeNDSBIOS;
  if (!(Mode & kModeBIOS)) {
    std::memcpy(BIOSROM, BIOSStub, sizeof(BIOSStub));
    StoreWord(BIOSROM + 0xE4, 0xE129F000);   // MSR CPSR_fc,R0
    StoreWord(BIOSROM + 0x13C, 0xE25EF004);  // SUBS PC,LR,#4
    StoreWord(BIOSROM + 0x144, 0xE55EC002);  // LDRB R12,[LR,#-2]
    StoreWord(BIOSROM + 0x190, 0xE3A02004);  // MOV R2,#4
  }

  SetLogName(LogFileName);
  ResetMachine(Mode, PROMBits, SRAMBits);
  return 1;
}

int MachineInit() {
  RunSeconds = 0;
  FrameCount = 0;
  return InitMachine();
}

uint32_t MachineLoadCartridge(const char* file) {
  if (!file) return 0;
  EndOpenFrame();
  return LoadCartridge(file);
}

int MachineRunFrame() {
  if (FrameEndOpen() && !MachineEndFrame()) return 0;
  RunLoop();
  // Anything but a frame end that stops the loop is the debugger's quit.
  return FrameEndOpen();
}

int MachineEndFrame() {
  if (FrameEndOpen()) {
    PassToOpenStep(TopCpu());
    RunLoop();
  }
  // A quit seen at the keypad read stops the run there, after the frame counted.
  return !QuitFlag;
}

int MachineInFrame() {
  return Running;
}

int MachineAtFrameEnd() {
  return FrameEndOpen();
}

void MachineReset() {
  EndOpenFrame();
  Mode = ResetMachine(Mode, PROMBits, SRAMBits);
}

int MachineSaveState(const char* file) {
  return SaveStateFile(file);
}

int MachineLoadState(const char* file) {
  EndOpenFrame();
  return LoadStateFile(file);
}

void MachineEject() {
  EndOpenFrame();
  LoadCartridge(nullptr);
  ++MachineEpoch;
}

void MachineShutdown() {
  FreeMachine();
}

uint32_t MachineEpoch = 0;

uint32_t ResetMachine(uint32_t mode, int32_t promBits, int32_t sramBits) {
  ++MachineEpoch;
  Mode = mode;
  if (sramBits < 16) sramBits = 16;
  if (sramBits > kMaxSRAMBits) sramBits = kMaxSRAMBits;
  if (promBits < 6) promBits = 6;
  if (promBits > 16) promBits = 16;
  bool nds = (Mode & kModeNDS) && NDSBlocks;

  const BackupBuffer sram{SRAMBuf,
                          SRAMBits,
                          SRAMSum,
                          1,
                          [](int32_t bits) { return 1u << bits; },
                          TakeSRAMSum,
                          "Allocating %dkB Cartridge SRAM/FlashROM..."};
  const BackupBuffer prom{PROMBuf,
                          PROMBits,
                          PROMSum,
                          2,
                          [](int32_t bits) { return 8u << bits; },
                          TakePROMSum,
                          "Allocating %dkB Cartridge Serial EEPROM..."};
  if ((!SRAMBuf || sramBits != SRAMBits) && ResizeBackup(sram, sramBits))
    MapPages(SRAMBuf, 0x10000, nds ? 0x0A000000 : 0x0E000000, 0x2000000, 1);
  if (!PROMBuf || promBits != PROMBits) ResizeBackup(prom, promBits);

  if (DummyRAM) {
    std::memset(DummyRAM, 0, 0x4000);
    StoreWord(DummyRAM + 0x10, 0xE12FFF1E);
  }
  if (ExtRAM) std::memset(ExtRAM, 0, ExtRAMSize);
  if (IntRAM) std::memset(IntRAM, 0, 0x8000);
  if (IO) std::memset(IO, 0, 0x4000);
  if (PaletteRAM) std::memset(PaletteRAM, 0, 0x4000);
  if (VRAM) std::memset(VRAM, 0, kVRAMSize);
  if (SpriteRAM) std::memset(SpriteRAM, 0, 0x4000);

  ResetFlash(Flash, FlashID, SRAMBuf, SRAMBits);
  if (SRAMBuf) MapPages(SRAMBuf, 0x10000, nds ? 0x0A000000 : 0x0E000000, 0x2000000, 1);
  ResetEEPROM(EEPROM, PROMBuf, PROMBits, DummyRAM);
  uint8_t* cartridge = ROMImage ? ROMImage : DummyRAM;
  ResetRTC(RTC, cartridge ? cartridge + 0xC4 : nullptr);
  ResetAccel(Accel, SRAMBuf);
  ResetTilt(Tilt);
  uint8_t log = Logging(kVerboseChips);
  Flash.Log = EEPROM.Log = RTC.Log = log;

  ResetTonesGBA(Tones, ToneRegs, 0);
  FlushTones(Tones, (Mode & kModeMIDIDrums) ? 0x81 : 1);
  CPU7.LogIllegal = Logging(kVerboseCPU);

  CPU7.IPeriod = kLineCycles;
  if (IO) ResetRegisters();
  if (SpriteRAM) ResetSprites();

  RenderFlags = 0xFF;
  FirePhase = 0;
  UCount = 0;
  ResetPCM();
  BIOSFetch = 0xE4;

  ResetCoreARM(CPU7, 0);
  ResetCoreARM(CPU9, 1);
  if (Running || FrameEndOpen()) {
    // The loop is already inside a slice or a scanline step, and adds its own
    // slice afterwards. A parked exit left pending here would outlive that slice
    // and hide the mode and THUMB switches of the start-up code from the loop.
    for (CpuState* cpu : {&CPU7, &CPU9}) cpu->ForcedExit = 0, cpu->ICOUNT = 0;
  }
  // An interrupt wait of the program before has nothing to wait for any more.
  WaitPC = WaitR12 = 0;
  if (nds && IO)
    ResetNDS();
  else if (!(Mode & kModeBIOS) && IntRAM)
    PrepareDirectStart();
  return Mode;
}

void FreeMachine() {
  DropOpenStep();
  LoadCartridge(nullptr);
  FreeAllMemory();
  ForgetBlocks();
  std::memset(RdPage, 0, sizeof(RdPage));
  std::memset(WrPage, 0, sizeof(WrPage));
}
