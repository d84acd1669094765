// A console's memories allocated with the tracked allocator and mapped on the
// bus the way the machine maps them, without the rest of a machine: for tests
// (and fuzzers) of the bus, the BIOS calls, video, cheats and patches.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "cart/eeprom.h"
#include "cart/flash.h"
#include "cart/sensors.h"
#include "cpu/cpu.h"
#include "machine/bus.h"
#include "machine/machine.h"

namespace testconsole {

inline uint8_t* Block(uint32_t size) {
  auto* block = static_cast<uint8_t*>(GetMemory(size));
  if (!block) std::abort();
  std::memset(block, 0, size);
  return block;
}

// A cartridge image of size bytes whose byte i is i * step + first: every
// offset tells from its neighbours, so a misplaced copy shows.
inline std::vector<uint8_t> PatternImage(uint32_t size, uint8_t step, uint8_t first) {
  std::vector<uint8_t> rom(size);
  for (uint32_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i * step + first);
  return rom;
}

// Maps a cartridge image of the test's own at 0x08000000, 0x0A000000 and
// 0x0C000000, padded to whole 16 KB pages, as the loader would; the image it
// replaces is freed.
inline void MapImage(const std::vector<uint8_t>& rom) {
  if (ROMImage) FreeMemory(ROMImage);
  ROMSize = static_cast<uint32_t>((rom.size() + 0x3FFF) & ~size_t{0x3FFF});
  ROMImage = Block(ROMSize);
  std::memcpy(ROMImage, rom.data(), rom.size());
  for (uint32_t base : {0x08000000u, 0x0A000000u, 0x0C000000u}) MapPages(ROMImage, ROMSize, base, ROMSize, 0);
}

// Maps every memory, and the cartridge image when one is given (MapImage).
inline void MapConsole(const std::vector<uint8_t>& rom = {}) {
  FreeAllMemory();
  ROMImage = nullptr;
  ROMSize = 0;
  DummyRAM = Block(0x4000);
  for (int i = 0; i < kPageCount; ++i) RdPage[i] = WrPage[i] = DummyRAM;

  BIOSLatch = kDefaultBIOSLatch;
  BIOSROM = Block(0x4000);
  for (uint32_t i = 0; i < 0x4000; i += 4) StoreWord(BIOSROM + i, BIOSLatch);
  MapPages(BIOSROM, 0x4000, 0x00000000, 0x4000, 0);
  ExtRAM = Block(0x40000);
  MapPages(ExtRAM, 0x40000, 0x02000000, 0x1000000, 1);
  IntRAM = Block(0x8000);
  MapPages(IntRAM, 0x8000, 0x03000000, 0x1000000, 1);
  IO = Block(0x4000);
  MapPages(IO, 0x4000, 0x04000000, 0x4000, 1);
  PaletteRAM = Block(0x4000);
  MapPages(PaletteRAM, 0x4000, 0x05000000, 0x1000000, 1);
  VRAM = Block(0x18000);
  for (uint32_t s = 0x06000000; s < 0x07000000; s += 0x20000) {
    MapPages(VRAM, 0x10000, s, 0x10000, 1);
    MapPages(VRAM + 0x10000, 0x8000, s + 0x10000, 0x10000, 1);
  }
  SpriteRAM = Block(0x4000);
  MapPages(SpriteRAM, 0x4000, 0x07000000, 0x1000000, 1);
  SRAMBuf = Block(0x10000);
  MapPages(SRAMBuf, 0x10000, 0x0E000000, 0x2000000, 1);

  if (!rom.empty()) MapImage(rom);
  // The cartridge chips over these memories, as a machine reset leaves them:
  // the records of an earlier machine point into memory it has freed.
  ResetFlash(Flash, FlashID, SRAMBuf, 16);
  ResetEEPROM(EEPROM, Block(8 << 6), 6, DummyRAM);
  ResetRTC(RTC, ROMImage ? ROMImage + 0xC4 : nullptr);
  ResetAccel(Accel, SRAMBuf);
  ResetTilt(Tilt);
  StoreWord(DummyRAM + 0x10, 0xE12FFF1E);
  SetWaitStates(0);
}

inline void ReleaseConsole() {
  FreeAllMemory();
  for (int i = 0; i < kPageCount; ++i) RdPage[i] = WrPage[i] = nullptr;
  DummyRAM = BIOSROM = ExtRAM = IntRAM = IO = PaletteRAM = VRAM = SpriteRAM = SRAMBuf = ROMImage = nullptr;
  ROMSize = 0;
}

}  // namespace testconsole
