// Hostile UPS and BPS patches applied to a running 16 KB cartridge. The checksums
// would stop nearly every input at the door, so the fuzzer seals each input
// itself (first byte: bit 0 the source CRC32, bit 1 the patch CRC32, bit 2 a
// BPS rather than a UPS magic) and the hunks and actions behind them get
// fuzzed. A refused patch must leave the image as it was and nothing allocated.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cart/ips.h"
#include "fuzz_memory.h"

namespace {

constexpr uint32_t kImageSize = 0x4000;

void Check(bool holds, const char* what) {
  fuzzmemory::Check(holds, "ups_bps", what);
}

uint32_t Crc(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), data, size));
}

void PutWord(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The console is built once, with a 16 KB cartridge; an applied patch leaves
// another image behind, which the next input must not start from.
void PutBackCartridge() {
  MapPages(DummyRAM, 0x4000, 0x08000000, 0x6000000, 1);
  testconsole::MapImage(testconsole::PatternImage(kImageSize, 13, 1));  // frees the patched one
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kSmallest = 4 + 12;  // magic and the three CRC32
  static const bool built = [] {
    fuzzmemory::Build();
    return true;
  }();
  (void)built;
  if (size < 1 + kSmallest) return 0;
  const uint8_t control = data[0];
  std::vector<uint8_t> patch(data + 1, data + size);
  std::memcpy(patch.data(), control & 4 ? "BPS1" : "UPS1", 4);
  uint8_t* footer = patch.data() + patch.size() - 12;
  if (control & 1) PutWord(footer, Crc(ROMImage, ROMSize));
  if (control & 2) PutWord(footer + 8, Crc(patch.data(), patch.size() - 4));
  std::string name = fuzzmemory::InputFile("ups_bps", patch.data(), patch.size());

  uint8_t* image = ROMImage;
  const uint32_t crc = Crc(ROMImage, ROMSize);
  const int live = LiveAllocations();
  const int result = ApplyPatches(name.c_str());
  Check(LiveAllocations() == live, "the old image or the new one was left allocated");
  if (!result) {
    Check(ROMImage == image && ROMSize == kImageSize && Crc(ROMImage, ROMSize) == crc,
          "a refused patch changed the image");
    return 0;
  }
  Check(ROMSize % 0x4000 == 0 && ROMSize <= 0x2000000, "size");
  Check(RdPage[0x08000000 >> 14] == ROMImage &&
            RdPage[(0x0C000000 >> 14) + ROMSize / 0x4000 - 1] == ROMImage + ROMSize - 0x4000,
        "mapping");
  PutBackCartridge();
  return 0;
}
