// The bus: page tables, wait cycles and the special rules of the regions that
// are not plain memory.
#include "machine/bus.h"

#include <algorithm>

#include "cart/flash.h"
#include "cart/sensors.h"
#include "machine/io.h"
#include "video/video.h"

uint8_t* RdPage[kPageCount];
uint8_t* WrPage[kPageCount];
uint8_t WaitCycles16[16] = {1, 1, 3, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 6, 1};
uint8_t WaitCycles32[16] = {1, 1, 6, 1, 1, 2, 2, 1, 4, 4, 4, 4, 4, 4, 6, 1};
uint8_t WaitCycles16N[16];
uint8_t WaitCycles32N[16];
uint8_t RefillCycles16[16];
uint8_t RefillCycles32[16];
CodeTiming CodeTimings[2][16];
CodeTiming Timing;
uint32_t BIOSLatch = kDefaultBIOSLatch;
uint32_t BIOSFetch = 0xE4;
uint32_t FetchPage = kNoFetchPage;

namespace {


// What reads of an unconnected VRAM page return; never written (writes there
// go to DummyRAM).
alignas(4) uint8_t ZeroPage[0x4000];

// Palette and sprite RAM pages hold 16 copies of their 1 KB, so that reads need
// no mirroring; writes pay for it here.
constexpr uint32_t kCopySize = 0x400, kCopies = 16;

void StoreHalfCopies(uint32_t address, uint32_t value) {
  uint8_t* block = WrPage[address >> 14];
  for (uint32_t k = 0; k < kCopies; ++k) StoreHalf(block + (address & (kCopySize - 2)) + k * kCopySize, value);
}

void StoreWordCopies(uint32_t address, uint32_t value) {
  uint8_t* block = WrPage[address >> 14];
  for (uint32_t k = 0; k < 16; ++k) StoreWord(block + (address & 0x3FC) + k * 0x400, value);
}

}  // namespace

uint32_t RdARM(uint32_t address) {
  return ReadByteAt(address);
}
uint32_t WRdARM(uint32_t address) {
  return ReadHalfAt<true>(address);
}
uint32_t QRdARM(uint32_t address) {
  return ReadWordAt<true>(address);
}

void WrARM(uint32_t address, uint32_t value) {
  WriteByteAt(address, value);
}
void WWrARM(uint32_t address, uint32_t value) {
  WriteHalfAt(address, value);
}
void QWrARM(uint32_t address, uint32_t value) {
  WriteWordAt(address, value);
}

void WriteHalfRun(uint32_t address, uint32_t value, uint32_t count, uint32_t step, uint32_t increment) {
  // Regions whose halfword writes are plain stores through the page tables.
  constexpr uint32_t kPlainHalfRegions = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 6 | 1u << 14;
  // Unaligned writes are reported one by one, by the bus.
  bool plain = !Logging(kVerboseMemory);
  while (count) {
    address &= 0x0FFFFFFF;
    uint32_t region = address >> 24;
    bool copied = region == 5 || region == 7;
    if (!plain || !(copied || ((kPlainHalfRegions >> region) & 1))) {
      WriteHalfAt(address, value);
      address += step;
      value += increment;
      --count;
      continue;
    }
    // The writes up to the end of the region (the last wraps to region 0).
    uint32_t left = ((region + 1) << 24) - address;
    uint32_t writes = step ? std::min<uint64_t>(count, (uint64_t{left} + step - 1) / step) : count;
    Charge(writes * WaitCycles16[region]);
    count -= writes;
    if (!copied) {
      for (uint32_t k = 0; k < writes; ++k, address += step, value += increment)
        StoreHalf(WrPage[(address & 0x0FFFFFFF) >> 14] + (address & 0x3FFE), value);
      continue;
    }
    // Each of these regions is one block mapped over and over, so the
    // addresses repeat (within a copy) after 1 KB / 2 writes at most, and only
    // the last 1 KB's worth of them can leave a value.
    RenderFlags |= kRenderSpriteList;
    uint32_t skipped = writes > kCopySize ? writes - kCopySize : 0;
    address += skipped * step;
    value += skipped * increment;
    for (uint32_t k = skipped; k < writes; ++k, address += step, value += increment)
      StoreHalfCopies(address & 0x0FFFFFFF, value);
  }
}

void WriteByteSpecial(uint32_t address, uint32_t value) {
  uint8_t byte = static_cast<uint8_t>(value);
  switch (address >> 24) {
    case 2:
    case 3: WrPage[address >> 14][address & 0x3FFF] = byte; return;
    case 4: {
      if (address & 0x03FFF000) return;
      WrIOByte(address, byte);
      return;
    }
    case 5: StoreHalfCopies(address, byte | (byte << 8)); return;
    case 6: {
      uint8_t* page = WrPage[address >> 14];
      page[address & 0x3FFF] = byte;
      page[(address & 0x3FFF) ^ 1] = byte;
      return;
    }
    case 7: {
      RenderFlags |= kRenderSpriteList;
      uint8_t* block = WrPage[address >> 14];
      for (uint32_t k = 0; k < 16; ++k) block[(address & 0x3FF) + k * 0x400] = byte;
      return;
    }
    case 14: {
      WrAccel(Accel, address, byte);
      // The Flash chip stores the byte itself; it may also switch banks.
      if (uint8_t* bank = WrFlash(Flash, address & 0xFFFF, byte))
        MapPages(bank, 0x10000, 0x0E000000, 0x2000000, 1);
      return;
    }
    default:  // BIOS, cartridge ROM and region 15 ignore byte writes
      return;
  }
}

void WriteHalfSpecial(uint32_t address, uint32_t value) {
  uint32_t region = address >> 24;
  if ((address & 1) && Logging(kVerboseMemory))
    Print("MEM: Unaligned wwrite [%08X] = %04X (PC=%08X)\n", address, value & 0xFFFF, CPU7.R[15]);
  if (InEEPROMWindow(address)) {
    WrEEPROM(EEPROM, value & 0xFF);
    return;
  }
  if (region == 4) {
    WrIO(address & ~1u, value & 0xFFFF);
    return;
  }
  if ((address & 0x0FFFFFF0) == 0x080000C0) {  // cartridge GPIO port
    if (Mode & kModeTilt) WrTilt(Tilt, address & ~1u, value & 0xFFFF);
    if (Mode & kModeRTC) WrRTC(RTC, address & ~1u, value & 0xFFFF);
    return;
  }
  if (region == 5 || region == 7) {
    StoreHalfCopies(address, value);
    RenderFlags |= kRenderSpriteList;
    return;
  }
  StoreHalf(WrPage[address >> 14] + (address & 0x3FFE), value);
}

void WriteWordSpecial(uint32_t address, uint32_t value) {
  uint32_t region = address >> 24;
  if ((address & 3) && Logging(kVerboseMemory))
    Print("MEM: Unaligned qwrite [%08X] = %08X (PC=%08X)\n", address, value, CPU7.R[15]);
  if (region == 4) {
    WrIO(address & ~3u, value & 0xFFFF);
    WrIO((address & ~3u) + 2, value >> 16);
    return;
  }
  if (region == 5 || region == 7) {
    StoreWordCopies(address, value);
    if (region == 7) RenderFlags |= kRenderSpriteList;
    return;
  }
  StoreWord(WrPage[address >> 14] + (address & 0x3FFC), value);
}

uint32_t QPeekARM(uint32_t address) {
  address &= 0x0FFFFFFF;
  return std::rotr(LoadWord(RdPage[address >> 14] + (address & 0x3FFC)), (address & 3) * 8);
}

uint32_t WPeekARM(uint32_t address) {
  address &= 0x0FFFFFFF;
  uint32_t half = LoadHalf(RdPage[address >> 14] + (address & 0x3FFE));
  return (address & 1) ? (half >> 8) | (half << 24) : half;
}

void MapPages(uint8_t* buffer, uint32_t size, uint32_t base, uint32_t span, int writable) {
  // A mirror period that is not a whole number of pages would let the last
  // page run past the end of the buffer.
  size &= ~0x3FFFu;
  if (size == 0) return;
  FetchPage = kNoFetchPage;
  uint32_t first = base >> 14;
  uint32_t count = span >> 14;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t page = (first + k) & (kPageCount - 1);
    uint8_t* host = buffer + (static_cast<uint64_t>(k) * 0x4000) % size;
    RdPage[page] = host;
    WrPage[page] = writable ? host : DummyRAM;
  }
}

void MapSpriteMirror(uint32_t displayMode) {
  constexpr uint32_t kGap = 0x18000;
  constexpr uint32_t kBitmapModes = 1u << 3 | 1u << 4 | 1u << 5;
  if (Mode & kModeNDS) return;  // the NDS preparation mode maps its own VRAM there
  bool bitmap = (kBitmapModes >> (displayMode & 7)) & 1;
  FetchPage = kNoFetchPage;
  for (uint32_t step = 0x06000000; step < 0x07000000; step += 0x20000) {
    uint32_t page = (step + kGap) >> 14;
    RdPage[page] = bitmap ? ZeroPage : VRAM + 0x10000;
    WrPage[page] = bitmap ? DummyRAM : VRAM + 0x10000;
  }
}

namespace {

// How many of the opcodes after an instruction that leaves the cartridge bus
// idle take a share of the prefetch it allows.
constexpr int kPrefetchReach = 3;

// Regions 8-13 (the three ROM windows) and 14-15 (SRAM) sit on the cartridge bus.
bool OnCartridge(uint32_t region) {
  return region >= 8;
}
bool CartridgeROM(uint32_t region) {
  return region >= 8 && region <= 13;
}

// The costs of the CPU's data accesses for code in region c of one state; see
// CodeTiming. fetch and first are the code's sequential and non-sequential
// opcode fetch times.
void FillCodeTiming(CodeTiming& t, uint32_t c, const uint8_t* seq, const uint8_t* nonseq, bool prefetch) {
  const int fetch = seq[c], first = nonseq[c];
  // The next fetch after a break in the cartridge's sequence of opcode reads.
  const int broken = CartridgeROM(c) ? first - fetch : 0;
  const bool buffered = CartridgeROM(c) && prefetch;
  // With the buffer on, `busy` cycles off the cartridge bus fetch that much of
  // the coming opcodes in advance, and reading one from the buffer takes a
  // cycle instead of the fetch time. The gain is charged at once, as if the
  // next three fetches were sequential and took their share of it; a data
  // access on the cartridge bus instead breaks the sequence, and only the
  // load's internal cycle starts the new first access early.
  auto after = [&](int busy, uint32_t dataRegion, int internal) {
    if (!buffered) return broken;
    if (OnCartridge(dataRegion)) return broken - internal;
    return -std::min(busy, kPrefetchReach * (fetch - 1));
  };
  for (uint32_t d = 0; d < 16; ++d) {
    t.load16[d] = static_cast<int8_t>(WaitCycles16N[d] + 1 + after(WaitCycles16N[d] + 1, d, 1));
    t.load32[d] = static_cast<int8_t>(WaitCycles32N[d] + 1 + after(WaitCycles32N[d] + 1, d, 1));
    t.store16[d] = static_cast<int8_t>(WaitCycles16N[d] + after(WaitCycles16N[d], d, 0));
    t.store32[d] = static_cast<int8_t>(WaitCycles32N[d] + after(WaitCycles32N[d], d, 0));
    t.blockLoad[d] = static_cast<int8_t>(t.load32[d] - WaitCycles32[d]);
    t.blockStore[d] = static_cast<int8_t>(t.store32[d] - WaitCycles32[d]);
  }
  t.idle[0] = 0;
  for (int k = 1; k < 8; ++k) t.idle[k] = static_cast<int8_t>(k + after(k, 0, 0));
  t.refill = static_cast<int8_t>(first + fetch);
}

}  // namespace

void SetWaitStates(uint32_t wscont) {
  // The tables depend on nothing else, and a program (or a DMA) may write the
  // register over and over: building them took most of such a frame.
  static uint32_t built = ~0u;
  if (wscont == built) {
    Timing = CodeTimings[0][0];
    FetchPage = kNoFetchPage;
    return;
  }
  built = wscont;
  // Each ROM window's first access waits {4, 3, 2, 8} cycles by its two bits;
  // its second access waits 2, 4 or 8 cycles, or 1 with its bit set.
  static constexpr uint8_t kFirstWait[4] = {4, 3, 2, 8};
  static constexpr uint8_t kSecondWait[3] = {2, 4, 8};
  static constexpr uint8_t kSRAMWait[4] = {5, 4, 3, 9};
  constexpr uint32_t kPrefetch = 0x4000;
  std::memcpy(WaitCycles16N, WaitCycles16, sizeof WaitCycles16N);
  std::memcpy(WaitCycles32N, WaitCycles32, sizeof WaitCycles32N);
  for (uint32_t window = 0; window < 3; ++window) {
    const uint32_t firstBits = (wscont >> (2 + 3 * window)) & 3;
    const bool fastSecond = (wscont >> (4 + 3 * window)) & 1;
    const uint8_t second = static_cast<uint8_t>(1 + (fastSecond ? 1 : kSecondWait[window]));
    const uint8_t first = static_cast<uint8_t>(1 + kFirstWait[firstBits]);
    for (uint32_t region = 8 + 2 * window; region < 10 + 2 * window; ++region) {
      WaitCycles16[region] = second;
      WaitCycles32[region] = static_cast<uint8_t>(2 * second);
      // The bus is 16 bits wide: a word is a first access and a second one.
      WaitCycles16N[region] = first;
      WaitCycles32N[region] = static_cast<uint8_t>(first + second);
    }
  }
  WaitCycles16[14] = WaitCycles16N[14] = kSRAMWait[wscont & 3];
  WaitCycles32[14] = WaitCycles32N[14] = static_cast<uint8_t>(2 * kSRAMWait[wscont & 3]);
  for (uint32_t r = 0; r < 16; ++r) {
    RefillCycles16[r] = static_cast<uint8_t>(WaitCycles16N[r] + WaitCycles16[r]);
    RefillCycles32[r] = static_cast<uint8_t>(WaitCycles32N[r] + WaitCycles32[r]);
  }
  for (uint32_t c = 0; c < 16; ++c) {
    FillCodeTiming(CodeTimings[0][c], c, WaitCycles32, WaitCycles32N, wscont & kPrefetch);
    FillCodeTiming(CodeTimings[1][c], c, WaitCycles16, WaitCycles16N, wscont & kPrefetch);
  }
  // The running code's copy is taken again at its next fetch; until then
  // (and for handlers run on their own) the one-cycle memories' stands.
  Timing = CodeTimings[0][0];
  FetchPage = kNoFetchPage;
}

namespace {
// The tables hold the reset timing before any machine resets them.
[[maybe_unused]] const bool kTimingsReady = (SetWaitStates(0), true);
}  // namespace
