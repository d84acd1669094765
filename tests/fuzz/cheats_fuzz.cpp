// Hostile cheat lists: loading them (with cheats on, so that their ROM patches
// go in), running the engines over them, saving and switching off, after
// which the cartridge image must be exactly what it was.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cart/cheats.h"
#include "fuzz_memory.h"
#include "machine/bus.h"

namespace {

// Byte fills of GameShark type 0 reach 16M writes each; a frame of those is
// correct but too slow for a fuzzer, so such lists skip the frame pass.
bool HasHugeFill() {
  for (int i = 0; i < CheatCount; ++i) {
    uint32_t x = CheatList[i].Code;
    if (x && (x >> 28) == 0 && (x & 0x0E000000) == 0 && (CheatList[i].Value >> 8) > 0x10000) return true;
  }
  return false;
}

// The console is built once (allocating and mapping it for every input took
// most of the time); each input starts from cleared memory.
void FreshConsole() {
  static const bool built = [] {
    fuzzmemory::Build();
    return true;
  }();
  (void)built;
  std::memset(ExtRAM, 0, 0x40000);
  std::memset(IntRAM, 0, 0x8000);
  std::memset(IO, 0, 0x4000);
  std::memset(DummyRAM, 0, 0x4000);
  std::memset(VRAM, 0, 0x18000);
}

// The image must be as it was, apart from the clock chip's port at 0xC4-0xC9:
// it lies over the image as on the cartridge, and a cheat may write it as the
// game may. Those bytes are the chip's, not a ROM patch's.
bool SameImage(const std::vector<uint8_t>& original) {
  constexpr uint32_t kPortFirst = 0xC4, kPortEnd = 0xCA;
  return memcmp(original.data(), ROMImage, kPortFirst) == 0 &&
         memcmp(original.data() + kPortEnd, ROMImage + kPortEnd, ROMSize - kPortEnd) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string name = fuzzmemory::InputFile("cheats", data + 1, size - 1);
  FreshConsole();
  static const std::vector<uint8_t> original(ROMImage, ROMImage + ROMSize);

  // The first byte picks the format the caller asks for.
  uint32_t mode = WithCheatFormat(kDefaultMode, data[0] & 3);
  Mode = mode;
  CheatList[0] = {0x12000000, 0, 0};
  CheatCount = 1;
  CheatsSwitch(1);
  LoadCheats(name.c_str(), mode);
  if (CheatCount < 0 || CheatCount > kMaxCheats) abort();
  // Switching on has run a CodeBreaker list once already (that engine has no
  // passes): running its slides again for the frame doubled the time of the
  // slowest inputs and reached no other code.
  if (CheatsOn && !HasHugeFill() && CheatFormat() != kCheatsCodeBreaker) {
    ApplyCheats(kCheatPassFrame);
    RunGS(CheatList, CheatCount, kCheatPassButton);
  }
  std::string saved = name + ".cht";
  SaveCheats(saved.c_str(), Mode);
  CheatsSwitch(0);
  if (!SameImage(original)) abort();
  for (int i = 0; i < CheatCount; ++i)
    if (CheatList[i].Orig) abort();

  CheatCount = 0;
  CheatsOn = 0;
  Mode = kDefaultMode;
  remove(saved.c_str());
  return 0;
}
