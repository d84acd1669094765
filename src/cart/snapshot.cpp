// Snapshots: every block of the machine in a fixed order, the derived state the
// register writes keep beside the registers in one machine block, and the
// pointers re-established after a load.
#include "cart/snapshot.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <string>

#include "cart/cart.h"
#include "cart/eeprom.h"
#include "cart/flash.h"
#include "cart/regular_file.h"
#include "cart/replacefile.h"
#include "cart/savefile.h"
#include "cart/sensors.h"
#include "cpu/cpu.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "machine/scanline.h"
#include "machine/timers.h"
#include "sound/pcm.h"
#include "sound/tones.h"
#include "video/video.h"

static_assert(kSnapEEPROM == kSnapFlash + kFlashSnapSize);
static_assert(kSnapRTC == kSnapEEPROM + kEEPROMSnapSize);
static_assert(kSnapTones == kSnapRTC + kRTCSnapSize);
static_assert(kSnapToneRegs == kSnapTones + kToneStateBytes);
static_assert(kSnapMachine == kSnapToneRegs + kToneRegBlock);
static_assert(kSnapIntRAM == kSnapMachine + kSnapMachineSize);
static_assert(kSnapExtRAM == kSnapIntRAM + 0x8000);
static_assert(kSnapIO == kSnapExtRAM + 0x40000);
static_assert(kSnapPalette == kSnapIO + 0x4000);
static_assert(kSnapVRAM == kSnapPalette + 0x4000);
static_assert(kSnapOAM == kSnapVRAM + 0x18000);
static_assert(kSnapSRAM == kSnapOAM + 0x4000);
static_assert(kSnapWordFirePhase * 4 < kSnapMachineSize);

namespace {

constexpr uint32_t kCartBase = 0x08000000;
constexpr uint8_t kStateMagic[4] = {'S', 'T', 'D', 0x1A};
// Mode bits that describe this machine rather than the game: whether a BIOS
// image was found, and the DS layout its memories were allocated for.
constexpr uint32_t kMachineModeBits = kModeBIOS | kModeNDSBIOS | kModeNDS;
// Palette and sprite RAM: 1 KB each, mirrored over a 16 KB buffer.
constexpr uint32_t kMirrorSize = 0x400;
constexpr uint32_t kMirroredBuffer = 0x4000;

// The cartridge image behind the port registers (DummyRAM without a cartridge).
uint8_t* PortImage() {
  uint8_t* image = ROMImage ? ROMImage : DummyRAM;
  return image ? image + 0xC4 : nullptr;
}

// The complement byte of the cartridge the bus shows now.
uint8_t RunningCMP() {
  const uint8_t* page = RdPage[kCartBase >> 14];
  return page ? page[0xBD] : 0;
}

void PutFingerprint(uint8_t* header) {
  CartFingerprint(header + kStateFingerprint);
}

// A fingerprint in the header that is not the running cartridge's; a header
// without one passes.
bool OtherFingerprint(const uint8_t* header) {
  uint8_t running[kStateFingerprintSize];
  CartFingerprint(running);
  const uint8_t* stored = header + kStateFingerprint;
  bool present = false;
  for (size_t i = 0; i < kStateFingerprintSize; ++i) present |= stored[i] != 0;
  return present && std::memcmp(stored, running, kStateFingerprintSize) != 0;
}

// Which check a header fails, or kStateLoaded when it is accepted.
int CheckHeader(const uint8_t* header) {
  if (std::memcmp(header, kStateMagic, sizeof kStateMagic) != 0) return kStateNotSnapshot;
  if (header[kStateHeaderVersion] != kStateVersion) return kStateOtherVersion;
  if (header[kStateHeaderCheck] != RunningCMP() || OtherFingerprint(header)) return kStateOtherCartridge;
  return kStateLoaded;
}

// 1 << bits without overflowing for any stored byte; too large for any image.
uint64_t BlockSize(uint64_t unit, int bits) {
  return bits < 48 ? unit << bits : uint64_t{1} << 60;
}

// ---------------------------------------------------------------------------
// The machine block.

// The machine block as host words, each unit filling in its own.
void BuildMachineBlock(uint8_t* block) {
  uint32_t words[kSnapMachineWords] = {};
  words[kSnapWordMode] = Mode;
  SaveVideoWords(words);
  SaveTimerWords(words);
  SaveDMAWords(words);
  words[kSnapWordBIOSFetch] = BIOSFetch;
  words[kSnapWordUCount] = static_cast<uint32_t>(UCount);
  words[kSnapWordFirePhase] = FirePhase;
  for (int i = 0; i < kSnapMachineWords; ++i) StoreWord(block + 4 * i, words[i]);
}

void ReadMachineBlock(const uint8_t* block, uint32_t* words) {
  for (int i = 0; i < kSnapMachineWords; ++i) words[i] = LoadWord(block + 4 * i);
}

// The register writes and the scanline clock keep these values in ranges that
// their arithmetic relies on (divisions by the timer period, sums along a
// line); an image with others did not come from a running machine.
bool MachineBlockPlausible(const uint32_t* words) {
  return TimerWordsPlausible(words) && VideoWordsPlausible(words) &&
         SnapWordWithin(words[kSnapWordUCount], 0, 199) && SnapWordWithin(words[kSnapWordFirePhase], 0, 7);
}

void ApplyMachineBlock(const uint32_t* words) {
  Mode = (words[kSnapWordMode] & ~kMachineModeBits) | (Mode & kMachineModeBits);
  LoadVideoWords(words);
  LoadTimerWords(words);
  LoadDMAWords(words);
  BIOSFetch = words[kSnapWordBIOSFetch];
  UCount = static_cast<int32_t>(words[kSnapWordUCount]);
  FirePhase = words[kSnapWordFirePhase];
}

// ---------------------------------------------------------------------------
// Re-establishing what an image cannot carry.

// The cartridge bytes that a readable port or an enabled tilt sensor covers go
// back before the chip records are replaced, as disabling the port would do.
void UncoverPort() {
  if (RTC.Port && (RTC.Control & 1)) {
    StoreWord(RTC.Port, RTC.SavedC4);
    StoreWord(RTC.Port + 4, RTC.SavedC8);
  }
  if (uint8_t* port = PortImage(); port && (Tilt.Control & 1)) port[0] = Tilt.Saved;
}

void ReestablishChips() {
  Flash.Log = EEPROM.Log = RTC.Log = Logging(kVerboseChips);
  RTC.Port = PortImage();
  if (SRAMBuf) MapPages(Flash.Bank ? Flash.Bank : SRAMBuf, 0x10000, 0x0E000000, 0x2000000, 1);
  if (RTC.Port && (RTC.Control & 1)) {
    StoreWord(RTC.Port, RTC.Data + (static_cast<uint32_t>(RTC.Direction) << 16));
    StoreWord(RTC.Port + 4, (RTC.SavedC8 & 0xFFFF0000) + RTC.Control);
  }
  // The sensors are not part of an image: they start over.
  ResetTilt(Tilt);
  ResetAccel(Accel, SRAMBuf);
}

// The 1 KB palette and sprite table over every further 1 KB of their buffers.
void MirrorPaletteAndSprites() {
  for (uint32_t copy = kMirrorSize; copy < kMirroredBuffer; copy += kMirrorSize) {
    std::memcpy(PaletteRAM + copy, PaletteRAM, kMirrorSize);
    std::memcpy(SpriteRAM + copy, SpriteRAM, kMirrorSize);
  }
}

// Reads blocks off the image in order; each must lie wholly inside it.
struct Reader {
  const uint8_t* data;
  uint64_t length;
  uint64_t offset = 0;
  // The next block of size bytes, or null when the image ends inside it.
  const uint8_t* Take(uint64_t size) {
    if (length < offset + size) return nullptr;
    const uint8_t* block = data + offset;
    offset += size;
    return block;
  }
};

// Copies the next block into dest when it has the expected size; a block of
// another size is skipped. False when the image ends inside it.
bool TakeBuffer(Reader& in, uint8_t* dest, uint64_t size, bool sameSize) {
  const uint8_t* block = in.Take(size);
  if (!block) return false;
  if (sameSize && dest) std::memcpy(dest, block, size);
  return true;
}

// Writes the blocks in order; each must fit wholly.
struct Writer {
  uint8_t* data;
  uint64_t length;
  uint64_t offset = 0;
  bool Put(const void* block, uint64_t size) {
    if (!block || length < offset + size) return false;
    std::memcpy(data + offset, block, size);
    offset += size;
    return true;
  }
};

}  // namespace

int LastStateResult = kStateLoaded;

const char* StateResultText(int result) {
  switch (result) {
    case kStateLoaded: return "Snapshot loaded";
    case kStateUnreadable: return "Snapshot not readable";
    case kStateNotSnapshot: return "Not a snapshot file";
    case kStateOtherVersion: return "Snapshot of another version";
    case kStateOtherCartridge: return "Snapshot of another game";
    default: return "Snapshot damaged: reset";
  }
}

void CartFingerprint(uint8_t out[kStateFingerprintSize]) {
  std::memset(out, 0, kStateFingerprintSize);
  const uint8_t* page = RdPage[kCartBase >> 14];
  if (!page || page == DummyRAM || !ROMImage) return;
  constexpr uInt kTitle = 0xA0, kTitleEnd = 0xC0;
  StoreWord(out, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), page + kTitle, kTitleEnd - kTitle)));
  StoreWord(out + 4, ROMSize);
}

namespace {

// The records an image holds in their stored form, built from the machine.
struct BuiltRecords {
  uint8_t cpu[kSnapCPUSize], machine[kSnapMachineSize];
  uint8_t flash[kFlashSnapSize], eeprom[kEEPROMSnapSize], rtc[kRTCSnapSize], tones[kToneStateBytes];
  BuiltRecords() {
    SaveCpuBlock(cpu);
    BuildMachineBlock(machine);
    WriteFlashState(Flash, flash);
    WriteEEPROMState(EEPROM, eeprom);
    WriteRTCState(RTC, rtc);
    SaveToneState(Tones, tones);
  }
};

struct ImageBlock {
  const void* data;  // null when the machine has no such memory
  uint64_t size;
};

// The blocks of the image in order, where they lie now.
std::array<ImageBlock, 15> ImageBlocks(const BuiltRecords& r) {
  return {{{r.cpu, sizeof r.cpu},
           {r.flash, sizeof r.flash},
           {r.eeprom, sizeof r.eeprom},
           {r.rtc, sizeof r.rtc},
           {r.tones, sizeof r.tones},
           {ToneRegs, kToneRegBlock},
           {r.machine, sizeof r.machine},
           {IntRAM, 0x8000},
           {ExtRAM, 0x40000},
           {IO, 0x4000},
           {PaletteRAM, 0x4000},
           {VRAM, 0x18000},
           {SpriteRAM, 0x4000},
           {SRAMBuf, BlockSize(1, SRAMBits)},
           {PROMBuf, BlockSize(8, PROMBits)}}};
}

}  // namespace

uint32_t SaveState(uint8_t* buffer, uint32_t length) {
  if (!buffer) return 0;
  const BuiltRecords records;
  Writer out{buffer, length};
  for (const ImageBlock& block : ImageBlocks(records))
    if (!out.Put(block.data, block.size)) return 0;
  return static_cast<uint32_t>(out.offset);
}

uint32_t LoadState(const uint8_t* buffer, uint32_t length, int eepromBits, int flashBits) {
  if (!buffer || !IntRAM || !ExtRAM || !IO || !PaletteRAM || !VRAM || !SpriteRAM) return 0;
  const int e = eepromBits < 1 ? PROMBits : eepromBits;
  const int s = flashBits < 1 ? SRAMBits : flashBits;
  const bool sameFlash = s == SRAMBits, sameEEPROM = e == PROMBits;
  Reader in{buffer, length};

  const uint8_t* block = in.Take(kSnapCPUSize);
  if (!block || !CpuBlockPlausible(block)) return 0;
  LoadCpuBlock(block);

  if (!(block = in.Take(kFlashSnapSize))) return 0;
  if (sameFlash) ReadFlashState(Flash, block, SRAMBuf, SRAMBits);
  if (!(block = in.Take(kEEPROMSnapSize))) return 0;
  if (sameEEPROM) ReadEEPROMState(EEPROM, block, PROMBuf, PROMBits, DummyRAM);
  if (!(block = in.Take(kRTCSnapSize))) return 0;
  UncoverPort();
  ReadRTCState(RTC, block, PortImage());
  if (!(block = in.Take(kToneStateBytes))) return 0;
  const uint8_t* toneRecord = block;
  if (!(block = in.Take(kToneRegBlock))) return 0;
  if (!LoadToneState(Tones, toneRecord, ToneRegs)) return 0;
  std::memcpy(ToneRegs, block, kToneRegBlock);
  Tones.deferred = 15;
  const uint8_t* machine = in.Take(kSnapMachineSize);
  if (!machine) return 0;

  if (!TakeBuffer(in, IntRAM, 0x8000, true) || !TakeBuffer(in, ExtRAM, 0x40000, true) ||
      !TakeBuffer(in, IO, 0x4000, true) || !TakeBuffer(in, PaletteRAM, 0x4000, true) ||
      !TakeBuffer(in, VRAM, 0x18000, true) || !TakeBuffer(in, SpriteRAM, 0x4000, true) ||
      !TakeBuffer(in, SRAMBuf, BlockSize(1, s), sameFlash) ||
      !TakeBuffer(in, PROMBuf, BlockSize(8, e), sameEEPROM))
    return 0;

  uint32_t words[kSnapMachineWords];
  ReadMachineBlock(machine, words);
  if (!MachineBlockPlausible(words)) return 0;
  ApplyMachineBlock(words);

  ReestablishChips();
  SetWaitStates(IOHalf(WSCONT));
  DeriveVideoState();
  RestartDirectSound();
  return static_cast<uint32_t>(in.offset);
}

namespace {

// The words of the block after the image in a running state.
enum : int {
  kRunFIFOCount = 0,  // 2 words
  kRunPCMAddr = 2,    // 2 words
  kRunTimerSynced = 4,
  kRunDMAPending = 5,
  kRunToneDeferred = 6,
  kRunWords = 7,
};
static_assert(kRunWords * 4 <= kRunningStateExtra);

}  // namespace

namespace {

void BuildRunningExtra(uint8_t* extra) {
  uint32_t words[kRunningStateExtra / 4] = {};
  for (int c = 0; c < 2; ++c) {
    words[kRunFIFOCount + c] = static_cast<uint32_t>(FIFOCount[c]);
    words[kRunPCMAddr + c] = PCMAddr[c];
  }
  words[kRunTimerSynced] = static_cast<uint32_t>(TimerSynced);
  words[kRunDMAPending] = DMAPending;
  words[kRunToneDeferred] = Tones.deferred;
  for (uint32_t i = 0; i < kRunningStateExtra / 4; ++i) StoreWord(extra + 4 * i, words[i]);
}

}  // namespace

uint32_t SaveRunningState(uint8_t* buffer, uint32_t length) {
  if (length < kRunningStateExtra) return 0;
  const uint32_t n = SaveState(buffer, length - kRunningStateExtra);
  if (!n) return 0;
  BuildRunningExtra(buffer + n);
  return n + kRunningStateExtra;
}

bool VisitRunningState(const std::function<void(const uint8_t* data, uint32_t size)>& visit) {
  const BuiltRecords records;
  const std::array<ImageBlock, 15> blocks = ImageBlocks(records);
  for (const ImageBlock& block : blocks)
    if (!block.data || block.size > kSnapBufferSize) return false;
  for (const ImageBlock& block : blocks) visit(static_cast<const uint8_t*>(block.data), static_cast<uint32_t>(block.size));
  uint8_t extra[kRunningStateExtra];
  BuildRunningExtra(extra);
  visit(extra, kRunningStateExtra);
  return true;
}

uint32_t LoadRunningState(const uint8_t* buffer, uint32_t length) {
  if (length < kRunningStateExtra) return 0;
  const uint32_t n = LoadState(buffer, length - kRunningStateExtra, 0, 0);
  if (n != length - kRunningStateExtra) return 0;
  const uint8_t* extra = buffer + n;
  auto word = [&](int i) { return LoadWord(extra + 4 * i); };
  for (int c = 0; c < 2; ++c) {
    FIFOCount[c] = static_cast<int32_t>(word(kRunFIFOCount + c));
    PCMAddr[c] = word(kRunPCMAddr + c) & kPCMAddressMask;
  }
  TimerSynced = static_cast<int32_t>(word(kRunTimerSynced));
  DMAPending = word(kRunDMAPending) & 0xF;
  Tones.deferred = static_cast<uint8_t>(word(kRunToneDeferred));
  return length;
}

namespace {

std::string StateFailure;

// Keeps why the write failed (errno from the file calls, else what) and says it
// on stderr whatever the verbosity: a snapshot that was not written is lost play.
int StateNotWritten(const char* name, const char* what) {
  const int error = errno;
  StateFailure = error ? std::strerror(error) : what;
  std::fprintf(stderr, "mirl: cannot write snapshot '%s': %s\n", name ? name : "", StateFailure.c_str());
  return 0;
}

}  // namespace

const char* StateWriteFailure() {
  return StateFailure.c_str();
}

int SaveStateFile(const char* name, const void* trailer, size_t trailerSize) {
  // The snapshot holds the backup memory as it is now; the save file is brought
  // up to date first, so that it is never newer than a snapshot of the same
  // moment (a newer save file wins over the automatic resume).
  FlushSave();
  StateFailure.clear();
  errno = 0;
  if (!name) return StateNotWritten(name, "no file name");
  auto* buffer = static_cast<uint8_t*>(GetMemory(kSnapBufferSize));
  if (!buffer) return StateNotWritten(name, "out of memory");
  const uint32_t n = SaveState(buffer, kSnapBufferSize);
  if (!n) {
    FreeMemory(buffer);
    errno = 0;
    return StateNotWritten(name, "the machine does not fit a snapshot");
  }
  ReplaceFile file;
  if (!BeginReplace(file, name, true)) {
    FreeMemory(buffer);
    return StateNotWritten(name, "cannot create the file");
  }
  uint8_t header[kStateHeaderSize] = {};
  std::memcpy(header, kStateMagic, sizeof kStateMagic);
  header[kStateHeaderVersion] = kStateVersion;
  header[kStateHeaderCheck] = RunningCMP();
  header[kStateHeaderSRAMBits] = static_cast<uint8_t>(SRAMBits);
  header[kStateHeaderPROMBits] = static_cast<uint8_t>(PROMBits);
  PutFingerprint(header);
  bool written = WriteReplace(file, header, sizeof header) && WriteReplace(file, buffer, n);
  FreeMemory(buffer);
  if (written && trailer) written = EndCompressed(file) && WriteReplace(file, trailer, trailerSize);
  if (!written) {
    CancelReplace(file);  // keeps the write's errno
    return StateNotWritten(name, "write failed");
  }
  return FinishReplace(file) ? 1 : StateNotWritten(name, "write failed");
}

int LoadStateFile(const char* name) {
  LastStateResult = kStateUnreadable;
  if (!name) return 0;
  gzFile file = OpenRegularGz(name);
  if (!file) return 0;
  uint8_t header[kStateHeaderSize];
  const int got = gzread(file, header, sizeof header);
  if (got != static_cast<int>(sizeof header) || (LastStateResult = CheckHeader(header)) != kStateLoaded) {
    gzclose(file);
    return 0;
  }

  const uint32_t mode = Mode;
  // One buffer for every load, kept for the run: 700 KB allocated and given
  // back for each load made the memory checkers' builds spend most of a load
  // in the allocator.
  static uint8_t* const buffer = static_cast<uint8_t*>(std::malloc(kSnapBufferSize));
  if (!buffer) {
    LastStateResult = kStateUnreadable;
    gzclose(file);
    return 0;
  }
  const int read = gzread(file, buffer, kSnapBufferSize);
  const uint32_t result = read > 0 ? LoadState(buffer, static_cast<uint32_t>(read), header[kStateHeaderPROMBits],
                                                  header[kStateHeaderSRAMBits]) : 0;

  if (result) {
    ++MachineEpoch;
    // Images from before BIOSFetch was stored hold 0 there: it becomes what the
    // scanline clock would have left, inside or after the interrupt handler.
    if (BIOSFetch == 0) BIOSFetch = (CPU7.CPSR & kModeBits) == kCpuIRQ ? kBIOSFetchInIRQ : kBIOSFetchAfterIRQ;
    // The player's choice of accurate sound is kept over an image's automatic one.
    if (SoundMethod(mode) == kSoundAccurate && SoundMethod() == kSoundAuto) Mode = WithSoundMethod(Mode, kSoundAccurate);
    LatchUnsetDMAAddresses();
    MirrorPaletteAndSprites();
  } else {
    // Never run a machine that is half the image and half what it was.
    ResetMachine(mode, PROMBits, SRAMBits);
    LastStateResult = kStateDamaged;
  }
  gzclose(file);
  return result ? 1 : 0;
}
