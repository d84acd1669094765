// The layout of a snapshot image, for the snapshot code and for the units that
// save and load their part of the machine block.
#pragma once

#include <cstddef>
#include <cstdint>

// The image: blocks one after the other, all words little-endian. The last two
// blocks are as large as the backup buffers of the machine that wrote it.
constexpr size_t kSnapCPU = 0;           // CpuState of CPU7, byte for byte
constexpr size_t kSnapFlash = 316;       // FlashState, stored form
constexpr size_t kSnapEEPROM = 336;      // EEPROMState, stored form
constexpr size_t kSnapRTC = 376;         // RTCState, stored form
constexpr size_t kSnapTones = 416;       // the tone channels' record
constexpr size_t kSnapToneRegs = 644;    // their register block
constexpr size_t kSnapMachine = 708;     // the machine block (256 words)
constexpr size_t kSnapIntRAM = 1732;     // internal work RAM, 32 KB
constexpr size_t kSnapExtRAM = 34500;    // external work RAM, 256 KB
constexpr size_t kSnapIO = 296644;       // I/O block, 16 KB
constexpr size_t kSnapPalette = 313028;  // palette buffer with its mirrors, 16 KB
constexpr size_t kSnapVRAM = 329412;     // 96 KB
constexpr size_t kSnapOAM = 427716;      // sprite buffer with its mirrors, 16 KB
constexpr size_t kSnapSRAM = 444100;     // SRAMBuf, then PROMBuf
constexpr size_t kSnapMachineSize = 1024;
constexpr size_t kSnapCPUSize = kSnapFlash - kSnapCPU;

// Words of the machine block.
enum : int {
  kSnapWordMode = 1,
  kSnapWordBGList = 2,       // 4 words
  kSnapWordTimerPeriod = 6,  // 4 words each: period, countdown, counter, reload
  kSnapWordTimerCountdown = 10,
  kSnapWordTimerCounter = 14,
  kSnapWordTimerReload = 18,
  kSnapWordAffine = 22,     // 8 words for BG2, then 8 for BG3
  kSnapWordDMASource = 38,  // 4 words
  kSnapWordDMADest = 42,    // 4 words
  kSnapWordBIOSFetch = 46,
  kSnapWordUCount = 47,
  kSnapWordFirePhase = 48,
};
constexpr int kSnapMachineWords = kSnapMachineSize / 4;

// A stored word read as a signed number, within lo..hi: the units check the
// words of an image with it before they take any.
inline bool SnapWordWithin(uint32_t word, int32_t lo, int32_t hi) {
  const int32_t v = static_cast<int32_t>(word);
  return v >= lo && v <= hi;
}

// Working buffer of an image: larger images cannot be saved, and no more than
// this is read from a file.
constexpr size_t kSnapBufferSize = 0xB0000;

// ".sta" file: a 16-byte header, then the image.
constexpr size_t kStateHeaderSize = 16;
constexpr uint8_t kStateVersion = 0x07;
constexpr size_t kStateHeaderVersion = 4;   // after "STD" 0x1A
constexpr size_t kStateHeaderCheck = 5;     // the cartridge's complement byte (0xBD)
constexpr size_t kStateHeaderSRAMBits = 6;  // backup buffer sizes of the writer
constexpr size_t kStateHeaderPROMBits = 7;

// Image length for backup buffers of these sizes (SRAMBits, PROMBits).
constexpr uint64_t SnapshotLength(int sramBits, int promBits) {
  return kSnapSRAM + (uint64_t{1} << sramBits) + (uint64_t{8} << promBits);
}
static_assert(SnapshotLength(17, 6) == 575684);

// Header bytes 8-15: the fingerprint of the cartridge that was running, so
// that a snapshot of another game with the same check byte is refused. Zeros
// there (files written before, or without a cartridge) skip this check.
constexpr size_t kStateFingerprint = 8;
constexpr size_t kStateFingerprintSize = 8;
