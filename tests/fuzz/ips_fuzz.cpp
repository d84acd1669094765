// Hostile IPS patches: the size query, a fixed buffer and the patcher that
// grows the cartridge image must stay inside their memory.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cart/ips.h"
#include "fuzz_memory.h"

namespace {

constexpr uint32_t kImageSize = 0x4000;

// The console is built once; each input starts from a fresh 16 KB image.
void FreshCartridge() {
  static const bool built = [] {
    fuzzmemory::Build();
    return true;
  }();
  (void)built;
  if (ROMSize != kImageSize) {
    MapPages(DummyRAM, 0x4000, 0x08000000, 0x6000000, 1);  // nothing left of the grown image
    testconsole::MapImage(testconsole::PatternImage(kImageSize, 13, 1));  // frees the grown one
  } else {
    for (uint32_t i = 0; i < kImageSize; ++i) ROMImage[i] = static_cast<uint8_t>(i * 13 + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name = fuzzmemory::InputFile("ips", data, size);
  std::vector<uint8_t> buffer(0x100);
  ApplyIPS(name.c_str(), buffer.data(), uint32_t(buffer.size()));
  int need = ApplyIPS(name.c_str(), nullptr, 0);
  if (need < 0 || need > 0x1000000 + 0xFFFF) abort();

  FreshCartridge();
  uint32_t before = ROMSize;
  ApplyPatches(name.c_str());
  // The image only grows, in whole 16 KB steps, and stays mapped.
  if (ROMSize < before || ROMSize % 0x4000 || RdPage[0x08000000 >> 14] != ROMImage) abort();
  return 0;
}
