#include "cart/cheats.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cart/cart.h"
#include "cart/regular_file.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/machine.h"

Cheat CheatList[kMaxCheats];
int CheatCount = 0;
int CheatsOn = 0;

int CheatFormat() {
  return CheatFormat(Mode);
}
void SetCheatFormat(int format) {
  Mode = WithCheatFormat(Mode, format);
}

namespace {

constexpr uint32_t kPatched = 0x80000000;

// Bits 20..23 of a code word select the region, bits 0..19 the offset.
uint32_t Decoded(uint32_t word) {
  return (word & 0x00F00000) << 4 | (word & 0x000FFFFF);
}

bool CartridgeLoaded() {
  return ROMImage && ROMImage != DummyRAM && ROMSize;
}

// Two-line ROM patches: value types 0x18, 0x1A, 0x1C and 0x1E, whose bit 24 is
// not part of the offset, so 0x18000000-0x1FFFFFFF all patch.
constexpr uint32_t kTwoLinePatchMask = 0xF8000000, kTwoLinePatch = 0x18000000;

// Patches the ROM halfword at offset with value, remembering the original in
// the cheat (only once, so that a second activation cannot lose it).
bool PatchROM(Cheat& cheat, uint32_t offset, uint32_t value) {
  if (!CartridgeLoaded() || offset >= ROMSize - 1) return false;
  if (!(cheat.Orig & kPatched)) cheat.Orig = (ROMImage[offset] | ROMImage[offset + 1] << 8) + kPatched;
  ROMImage[offset] = uint8_t(value);
  ROMImage[offset + 1] = uint8_t(value >> 8);
  Log(kVerboseCheats, "GS: ROM[0x%08X].WORD <= 0x%04X\n", offset + 0x08000000, value & 0xFFFF);
  return true;
}

// The second line of a two-line GameShark code: slides and button writes.
// Returns whether the code acted.
bool RunTwoLineGS(Cheat& first, const Cheat& next, int pass) {
  uint32_t type = first.Value & 0xFE000000, address = Decoded(first.Value);
  switch (type) {
    case 0x10000000:
      if (!(pass & kCheatPassButton)) return false;
      WrARM(address, next.Code & 0xFF);
      return true;
    case 0x12000000:
      if (!(pass & kCheatPassButton)) return false;
      WWrARM(address, next.Code & 0xFFFF);
      return true;
    case 0x14000000:
      if (!(pass & kCheatPassButton)) return false;
      QWrARM(address, next.Code);
      return true;
    case 0x18000000:
    case 0x1A000000:
    case 0x1C000000:
    case 0x1E000000:
      if (!(pass & kCheatPassActivate)) return false;
      return PatchROM(first, (first.Value & 0xFFFFFF) * 2, next.Code);
    case 0x80000000:
    case 0x82000000:
    case 0x84000000: {
      if (!(pass & kCheatPassFrame)) return false;
      uint32_t times = (next.Value >> 16) & 0xFF, step = next.Value & 0xFFFF, increment = next.Value >> 24;
      uint32_t value = next.Code;
      for (uint32_t i = 0; i < times; ++i) {
        if (type == 0x80000000) {
          WrARM(address, value);
          address += step;
        } else if (type == 0x82000000) {
          WWrARM(address, value);
          address = (address + step * 2) & 0x0FFFFFFF;
        } else {
          QWrARM(address, value);
          address = (address + step * 4) & 0x0FFFFFFF;
        }
        value += increment;
        if (type == 0x82000000) value &= 0xFFFF;
      }
      return true;
    }
  }
  return false;
}

void RunGSType0(uint32_t x, uint32_t v) {
  uint32_t address = Decoded(x);
  switch (x & 0x0E000000) {
    case 0x04000000:
      QWrARM(address, v);
      Log(kVerboseCheats, "GS: RAM[0x%08X].QUAD <= 0x%08X\n", address, v);
      break;
    case 0x02000000:
      for (uint32_t i = 0; i <= v >> 16; ++i) WWrARM(address + 2 * i, v & 0xFFFF);
      Log(kVerboseCheats, "GS: RAM[0x%08X..0x%08X].WORD <= 0x%04X\n", address, address + 2 * (v >> 16) + 1,
          v & 0xFFFF);
      break;
    case 0:
      for (uint32_t i = 0; i <= v >> 8; ++i) WrARM(address + i, v & 0xFF);
      Log(kVerboseCheats, "GS: RAM[0x%08X..0x%08X].BYTE <= 0x%02X\n", address, address + (v >> 8), v & 0xFF);
      break;
    default:
      WrARM(x & 0x0FFFFFFF, v & 0xFF);
      Log(kVerboseCheats, "GS: RAM[0x%08X].BYTE <= 0x%02X\n", x & 0x0FFFFFFF, v & 0xFF);
      break;
  }
}

bool RunGSPointer(uint32_t x, uint32_t v) {
  uint32_t pointer = QRdARM(Decoded(x));
  switch (x & 0xFE000000) {
    case 0x44000000:
      QWrARM(pointer, v);
      Log(kVerboseCheats, "GS: RAM[RAM[0x%08X]].QUAD <= 0x%08X\n", Decoded(x), v);
      return true;
    case 0x42000000:
      WWrARM(pointer + (v >> 16), v & 0xFFFF);
      Log(kVerboseCheats, "GS: RAM[RAM[0x%08X]+0x%X].WORD <= 0x%04X\n", Decoded(x), v >> 16, v & 0xFFFF);
      return true;
    case 0x40000000:
      WrARM(pointer + (v >> 8), v & 0xFF);
      Log(kVerboseCheats, "GS: RAM[RAM[0x%08X]+0x%X].BYTE <= 0x%02X\n", Decoded(x), v >> 8, v & 0xFF);
      return true;
  }
  return false;
}

// Lines holding the addresses of a multi-address write: two a line.
int AddressLines(uint32_t x) {
  return int(((x & 0xFFFF) + 1) / 2);
}

}  // namespace

int RunGS(Cheat* list, int count, int pass) {
  DMAHold hold;
  int acted = 0, skip = 0;
  for (int i = 0; i < count; ++i) {
    Cheat& cheat = list[i];
    uint32_t x = cheat.Code, v = cheat.Value, type = x >> 28;
    if (skip) {
      // The first line of a two-line code does not count; its second line does.
      if (!(x == 0 && ((v >> 28) == 1 || (v >> 28) == 8))) --skip;
      // A skipped multi-address write takes its address lines with it.
      if (type == 3) i += AddressLines(x);
      continue;
    }
    if (x == 0xDEADFACE || v == 0x001DC0DE) continue;
    bool frame = pass & kCheatPassFrame;
    switch (type) {
      case 0:
        if (x) {
          if (!frame) break;
          RunGSType0(x, v);
          ++acted;
          break;
        }
        if ((v & 0xFE000000) == 0x08000000) {
          ++acted;
          break;
        }
        if (i + 1 >= count) return acted;
        switch (v & 0xFE000000) {
          case 0x10000000:
          case 0x12000000:
          case 0x14000000:
          case 0x18000000:
          case 0x1A000000:
          case 0x1C000000:
          case 0x1E000000:
          case 0x80000000:
          case 0x82000000:
          case 0x84000000:
            if (RunTwoLineGS(cheat, list[i + 1], pass)) ++acted;
            ++i;
            break;
          default: return acted + 1;
        }
        break;
      case 1:
        if (!frame) break;
        WWrARM(x & 0x0FFFFFFF, v & 0xFFFF);
        Log(kVerboseCheats, "GS: RAM[0x%08X].WORD <= 0x%04X\n", x & 0x0FFFFFFF, v & 0xFFFF);
        ++acted;
        break;
      case 2:
        if (!frame) break;
        QWrARM(x & 0x0FFFFFFF, v);
        Log(kVerboseCheats, "GS: RAM[0x%08X].QUAD <= 0x%08X\n", x & 0x0FFFFFFF, v);
        ++acted;
        break;
      case 3: {
        // The value goes to each address listed on the following lines.
        int addresses = int(x & 0xFFFF), lines = AddressLines(x);
        if (frame) {
          for (int k = 0; k < addresses && i + 1 + k / 2 < count; ++k) {
            const Cheat& line = list[i + 1 + k / 2];
            QWrARM(k & 1 ? line.Value : line.Code, v);
          }
          ++acted;
        }
        i += lines < count - 1 - i ? lines : count - 1 - i;
        break;
      }
      case 4:
        if (frame && RunGSPointer(x, v)) ++acted;
        break;
      case 6:
        if ((pass & kCheatPassActivate) && PatchROM(cheat, (x & 0x0FFFFFFF) * 2, v)) ++acted;
        break;
      case 8:
        if (!(pass & kCheatPassButton)) break;
        if ((x & 0x00F00000) == 0x200000) {
          WWrARM(Decoded(x), v & 0xFFFF);
          Log(kVerboseCheats, "GS: RAM[0x%08X].WORD <= 0x%04X\n", Decoded(x), v & 0xFFFF);
          ++acted;
        } else if ((x & 0x00F00000) == 0x100000) {
          WrARM(Decoded(x), v & 0xFF);
          Log(kVerboseCheats, "GS: RAM[0x%08X].BYTE <= 0x%02X\n", Decoded(x), v & 0xFF);
          ++acted;
        }
        break;
      case 12:
        if (!frame) break;
        if ((x & 0xFFFF0000) == 0xC7000000) {
          QWrARM(0x04000000 + (x & 0xFFFF), v);
          Log(kVerboseCheats, "GS: IO[0x%08X].QUAD <= 0x%08X\n", 0x04000000 + (x & 0xFFFF), v);
          ++acted;
        } else if ((x & 0xFFFF0000) == 0xC6000000) {
          WWrARM(0x04000000 + (x & 0xFFFF), v & 0xFFFF);
          Log(kVerboseCheats, "GS: IO[0x%08X].WORD <= 0x%04X\n", 0x04000000 + (x & 0xFFFF), v & 0xFFFF);
          ++acted;
        }
        break;
      case 13:
        if (!(pass & (kCheatPassFrame | kCheatPassButton))) break;
        if (WRdARM(x & 0x0FFFFFFF) != (v & 0xFFFF)) skip = 1;
        ++acted;
        break;
      case 14:
        if (!(pass & (kCheatPassFrame | kCheatPassButton))) break;
        if (WRdARM(v & 0x0FFFFFFF) != (x & 0xFFFF)) skip = int((x >> 16) & 0xFF);
        ++acted;
        break;
      default: break;
    }
  }
  return acted;
}

int RunCB(Cheat* list, int count) {
  DMAHold hold;
  int acted = 0;
  bool skip = false;
  for (int i = 0; i < count; ++i) {
    uint32_t x = list[i].Code, v = list[i].Value;
    if (skip) {
      // The first line of a two-line code keeps the flag for its data line.
      if (x < 0x40000000 || x > 0x5FFFFFFF) skip = false;
      continue;
    }
    if (x >= 0xF0000000) continue;
    uint32_t a = x & 0x0FFFFFFF, w = v & 0xFFFF, type = x >> 28;
    switch (type) {
      case 2:
        WWrARM(a, w);
        Log(kVerboseCheats, "CB: RAM[0x%08X].WORD <= 0x%04X\n", a, w);
        break;
      case 3:
        WrARM(a, v & 0xFF);
        Log(kVerboseCheats, "CB: RAM[0x%08X].BYTE <= 0x%02X\n", a, v & 0xFF);
        break;
      case 4: {
        if (i + 1 >= count) continue;
        const Cheat& next = list[++i];
        uint32_t times = next.Code & 0xFFFF, step = next.Value & 0xFFFF, increment = next.Code >> 16;
        Log(kVerboseCheats, "CB: RAM[0x%08X+0x%04X*0x%04X].WORD <= 0x%04X+0x%04X\n", a, step, times, w,
            increment);
        WriteHalfRun(a, w, times, step, increment);
        break;
      }
      case 5: {
        if (i + 1 >= count) continue;
        const Cheat& next = list[++i];
        uint8_t bytes[6] = {uint8_t(next.Code >> 24), uint8_t(next.Code >> 16), uint8_t(next.Code >> 8),
                            uint8_t(next.Code),       uint8_t(next.Value >> 8), uint8_t(next.Value)};
        if (w) {
          for (uint32_t k = 0; k < 2 * w; ++k) WrARM(a + k, bytes[k % 6]);
          Log(kVerboseCheats, "CB: RAM[0x%08X..0x%08X].BYTE <= 0x%08X%04X\n", a, a + 2 * w - 1, next.Code,
              next.Value & 0xFFFF);
        }
        break;
      }
      case 6:
        WWrARM(a, WRdARM(a) & w);
        Log(kVerboseCheats, "CB: RAM[0x%08X].WORD &= 0x%04X\n", a, w);
        break;
      case 7: skip = WRdARM(a) != w; break;
      case 8: WWrARM(a, w); break;
      case 10: skip = WRdARM(a) == w; break;
      case 11: skip = !(WRdARM(a) < w); break;
      case 12: skip = !(WRdARM(a) > w); break;
      case 13: skip = WRdARM(0x04000130) != w; break;
      case 14:
        WWrARM(a, WRdARM(a) + w);
        Log(kVerboseCheats, "CB: RAM[0x%08X].WORD += 0x%04X\n", a, w);
        break;
      default: continue;  // 0, 1 and the seed code 9
    }
    ++acted;
  }
  return acted;
}

int UndoROMPatches(Cheat* list, int count) {
  int restored = 0;
  // Last patch first, so that two codes on one halfword leave the original.
  for (int i = count - 1; i >= 0; --i) {
    Cheat& cheat = list[i];
    if (!(cheat.Orig & kPatched)) continue;
    uint32_t offset;
    if (cheat.Code == 0 && (cheat.Value & kTwoLinePatchMask) == kTwoLinePatch) {
      offset = (cheat.Value & 0xFFFFFF) * 2;
    } else if ((cheat.Code >> 28) == 6) {
      offset = (cheat.Code & 0x0FFFFFFF) * 2;
    } else {
      cheat.Orig = 0;
      continue;
    }
    if (CartridgeLoaded() && offset < ROMSize - 1) {
      Log(kVerboseCheats, "!GS: ROM[0x%08X].WORD <= 0x%04X\n", offset + 0x08000000, cheat.Orig & 0xFFFF);
      ROMImage[offset] = uint8_t(cheat.Orig);
      ROMImage[offset + 1] = uint8_t(cheat.Orig >> 8);
      ++restored;
    }
    cheat.Orig = 0;
  }
  return restored;
}

void DropROMPatches() {
  for (Cheat& cheat : CheatList) cheat.Orig = 0;
}

int ApplyCheats(int pass) {
  return CheatFormat() == kCheatsCodeBreaker ? RunCB(CheatList, CheatCount)
                                             : RunGS(CheatList, CheatCount, pass);
}

int CheatsSwitch(int op) {
  if (CheatCount <= 0) return 0;
  if (op == 3) return CheatsOn;
  if (op == 2) op = !CheatsOn;
  if (op < 0 || op > 1 || op == CheatsOn) return CheatsOn;
  int n;
  if (op) {
    Log(kVerboseCheats, "GS: Applying %d cheats:\n", CheatCount);
    for (int i = 0; i < CheatCount; ++i)
      Log(kVerboseCheats, "  %02d: %08X %08X\n", i, CheatList[i].Code, CheatList[i].Value);
    n = ApplyCheats(kCheatPassActivate);
    if (n) Log(kVerboseAny, "GS: %d cheats on\n", n);
  } else {
    n = UndoROMPatches(CheatList, CheatCount);
    if (n) Log(kVerboseAny, "GS: %d cheats off\n", n);
  }
  CheatsOn = op;
  return CheatsOn;
}

int LoadCheats(const char* name, uint32_t mode) {
  gzFile file = OpenRegularGz(name);
  if (!file) return 0;
  int was_on = CheatsSwitch(3);
  CheatsSwitch(0);
  CheatCount = 0;
  bool all16 = true;
  char line[256];
  while (gzgets(file, line, sizeof line)) {
    unsigned code, value;
    if (sscanf(line, "%08X %08X", &code, &value) != 2) continue;
    if (CheatCount >= kMaxCheats) {
      CheatCount = 0;
      break;
    }
    CheatList[CheatCount++] = {code, value, 0};
    if (value >> 16) all16 = false;
  }
  gzclose(file);
  SetCheatFormat(all16 ? kCheatsCodeBreaker : CheatFormat(mode));
  DecryptCheats(CheatList, CheatCount, CheatFormat());
  CheatsSwitch(was_on);
  return CheatCount;
}

void ChangeCheatFormat(int format) {
  // The ROM patches in force belong to the codes' present meaning: take them
  // back before the codes change and put the new ones in afterwards.
  int was_on = CheatsSwitch(3);
  CheatsSwitch(0);
  int old = CheatFormat();
  EncryptCheats(CheatList, CheatCount, old);
  int chosen = format == old ? kCheatsPlain : format;
  SetCheatFormat(chosen);
  DecryptCheats(CheatList, CheatCount, chosen);
  CheatsSwitch(was_on);
}

int SaveCheats(const char* name, uint32_t mode) {
  // Written beside the old list and renamed over it only once complete.
  std::string temp = std::string(name) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return 0;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(temp.c_str());
    return 0;
  }
  int format = CheatFormat(mode);
  EncryptCheats(CheatList, CheatCount, format);
  bool ok = true;
  for (int i = 0; i < CheatCount; ++i)
    ok &= fprintf(file, "%08X %08X\n", CheatList[i].Code, CheatList[i].Value) > 0;
  DecryptCheats(CheatList, CheatCount, format);
  ok &= fflush(file) == 0 && fsync(fileno(file)) == 0;
  ok &= fclose(file) == 0;
  if (!ok || rename(temp.c_str(), name) != 0) {
    unlink(temp.c_str());
    return 0;
  }
  return CheatCount;
}
