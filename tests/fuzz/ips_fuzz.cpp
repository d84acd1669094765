// Hostile IPS patches: the size query, a fixed buffer and the patcher that
// grows the cartridge image must stay inside their memory, and a model of the
// patch says what the image must hold afterwards.
//
// Growing an image to megabytes for an input (under ASan, fresh pages and
// their shadow written on every allocation and free) took nearly all of the
// time. So a patch grows a 16 KB image only up to kGrowLimit, a size the
// allocator keeps at hand (the unit tests grow one to 8 MB); any other goes
// to one image as large as an IPS patch can reach, kept for the whole run,
// and the fuzzer puts back only the bytes the model says the patch touched.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cart/ips.h"
#include "fuzz_memory.h"

namespace {

constexpr uint32_t kSmallImage = 0x4000;
constexpr uint32_t kPage = 0x4000;
// The highest end of an IPS record (offset 0xFFFFFE, 0xFFFF bytes) in whole pages.
constexpr uint32_t kReach = (0xFFFFFE + 0xFFFF + kPage - 1) & ~(kPage - 1);
constexpr uint32_t kEndOffset = 0xFFFFFF;
constexpr uint32_t kEOF = 'E' << 16 | 'O' << 8 | 'F';
constexpr uint32_t kGrowLimit = 0x10000;

void Check(bool holds, const char* what) {
  fuzzmemory::Check(holds, "ips", what);
}

uint8_t Pattern(uint32_t at) {
  return static_cast<uint8_t>(at * 13 + 1);
}

// One record of the patch as the model reads it.
struct Record {
  uint32_t Offset, Length;  // Length bytes of the file at Data, or of Fill
  const uint8_t* Data;      // null for a fill
  uint8_t Fill;
};

uint32_t BigEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// A plain IPS file read record by record; Need is the size query's answer.
struct Model {
  std::vector<Record> Records;
  uint32_t Need = 0;
  int Applied = 0;  // records the patcher must report applied to a large enough image
};

Model Read(const uint8_t* data, size_t size) {
  Model model;
  if (size < 5 || std::memcmp(data, "PATCH", 5) != 0) return model;
  size_t at = 5;
  while (at + 5 <= size) {
    const uint32_t offset = BigEndian(data + at, 3), length = BigEndian(data + at + 3, 2);
    at += 5;
    if (offset == kEndOffset || offset == kEOF) break;
    if (length) {
      const uint32_t there = static_cast<uint32_t>(std::min<size_t>(length, size - at));
      model.Need = std::max(model.Need, offset + length);
      model.Records.push_back({offset, there, data + at, 0});
      at += there;
      if (there < length) break;
      ++model.Applied;
      continue;
    }
    if (at + 3 > size) break;
    const uint32_t count = BigEndian(data + at, 2);
    model.Need = std::max(model.Need, offset + count);
    if (count) {
      model.Records.push_back({offset, count, nullptr, data[at + 2]});
      ++model.Applied;
    }
    at += 3;
  }
  return model;
}

void Apply(const Model& model, uint8_t* image) {
  for (const Record& r : model.Records) {
    if (r.Data)
      std::memcpy(image + r.Offset, r.Data, r.Length);
    else
      std::memset(image + r.Offset, r.Fill, r.Length);
  }
}

void MapImage(uint8_t* image, uint32_t size) {
  ROMImage = image;
  ROMSize = size;
  for (uint32_t base : {0x08000000u, 0x0A000000u, 0x0C000000u}) MapPages(image, size, base, size, 0);
}

// The large image, the model's copy of it and the pattern they hold outside
// what the last input touched. Bytes are put back by copying from Pristine:
// byte by byte, a record of 64 KB took longer than the patcher.
std::vector<uint8_t> Large(kReach), Expected(kReach), Pristine(kReach);
uint8_t* Small = nullptr;  // the 16 KB image; a growing patch frees it

void Build() {
  static const bool built = [] {
    fuzzmemory::Build();  // maps a 16 KB image, the one Small takes over
    Small = ROMImage;
    // The pattern repeats every 256 bytes.
    for (uint32_t i = 0; i < 256; ++i) Pristine[i] = Pattern(i);
    for (uint32_t i = 256; i < kReach; i += 256) std::memcpy(&Pristine[i], Pristine.data(), 256);
    Large = Expected = Pristine;
    return true;
  }();
  (void)built;
}

void Restore(uint8_t* image, uint32_t first, uint32_t end) {
  std::memcpy(image + first, Pristine.data() + first, end - first);
}

// Frees an image the last input grew and points its pages back at DummyRAM.
// The page tables are written only when the image changes: mapping them for
// every input took a tenth of the time.
void DropGrown() {
  if (ROMImage == Small || ROMImage == Large.data()) return;
  FreeMemory(ROMImage);
  for (uint32_t base : {0x08000000u, 0x0A000000u, 0x0C000000u}) MapPages(DummyRAM, 0x4000, base, ROMSize, 1);
  ROMImage = nullptr;
}

void UseLarge() {
  DropGrown();
  if (ROMImage != Large.data()) MapImage(Large.data(), kReach);  // covers every smaller image
}

void UseSmall() {
  DropGrown();
  if (ROMImage == Large.data())
    for (uint32_t base : {0x08000000u, 0x0A000000u, 0x0C000000u}) MapPages(DummyRAM, 0x4000, base, kReach, 1);
  if (!Small) Small = testconsole::Block(kSmallImage);
  Restore(Small, 0, kSmallImage);
  if (ROMImage != Small) MapImage(Small, kSmallImage);
}

// Each record's span and a byte either side, clipped to size: the image there
// must equal the model's, which is the image before with the records applied.
// The image before is the pattern, or in a grown image the pattern up to
// patternEnd and zeros after it. Expected holds the pattern again afterwards.
void CompareWithModel(const uint8_t* image, uint32_t size, const Model& model, uint32_t patternEnd) {
  auto around = [size](const Record& r, uint32_t& first, uint32_t& end) {
    first = r.Offset ? r.Offset - 1 : 0;
    end = std::min(r.Offset + r.Length + 1, size);
  };
  uint8_t* expected = Expected.data();
  uint32_t first, end;
  for (const Record& r : model.Records) {
    around(r, first, end);
    if (end > patternEnd) std::memset(expected + std::max(first, patternEnd), 0, end - std::max(first, patternEnd));
  }
  Apply(model, expected);
  for (const Record& r : model.Records) {
    around(r, first, end);
    if (std::memcmp(image + first, expected + first, end - first) != 0)
      Check(false, "the patched image differs from the model");
  }
  for (const Record& r : model.Records) {
    around(r, first, end);
    Restore(expected, first, end);
  }
}

void GrowFromSmall(const char* name, const Model* model) {
  UseSmall();
  const int applied = ApplyPatches(name);
  if (ROMImage != Small) Small = nullptr;  // freed by the patcher
  Check(RdPage[0x08000000 >> 14] == ROMImage &&
            RdPage[(0x0C000000 >> 14) + ROMSize / kPage - 1] == ROMImage + ROMSize - kPage,
        "the image must stay mapped");
  if (!model) {
    // Compressed: only the shape of the result is known.
    Check(ROMSize >= kSmallImage && ROMSize % kPage == 0, "the image only grows, in whole pages");
    return;
  }
  const uint32_t rounded = (model->Need + kPage - 1) & ~(kPage - 1);
  Check(ROMSize == std::max(kSmallImage, rounded), "the image must grow to what the patch reaches");
  Check(applied == model->Applied, "records applied");
  CompareWithModel(ROMImage, ROMSize, *model, kSmallImage);
}

void PatchLarge(const char* name, const Model& model) {
  UseLarge();
  const int applied = ApplyPatches(name);
  Check(ROMImage == Large.data() && ROMSize == kReach, "an image as large as the patch reaches must not grow");
  Check(applied == model.Applied, "records applied");
  CompareWithModel(Large.data(), kReach, model, kReach);
  for (const Record& r : model.Records) Restore(Large.data(), r.Offset, r.Offset + r.Length);
}

}  // namespace

// First byte: bit 0 clear, a patch that reaches no further than kGrowLimit
// grows a 16 KB image; otherwise the patch goes to the large image. The rest
// is the patch file, plain or compressed. The model reads plain files only: a
// compressed patch is only applied when it grows the small image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Build();
  const uint8_t control = data[0];
  ++data;
  --size;
  std::string name = fuzzmemory::InputFile("ips", data, size);
  std::vector<uint8_t> buffer(0x100);
  ApplyIPS(name.c_str(), buffer.data(), uint32_t(buffer.size()));
  const int need = ApplyIPS(name.c_str(), nullptr, 0);
  Check(need >= 0 && need <= int(kReach), "size query");
  const bool grow = !(control & 1) && uint32_t(need) <= kGrowLimit;

  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    if (grow) GrowFromSmall(name.c_str(), nullptr);
    return 0;
  }
  const Model model = Read(data, size);
  Check(uint32_t(need) == model.Need, "the size query differs from the model");
  if (grow)
    GrowFromSmall(name.c_str(), &model);
  else
    PatchLarge(name.c_str(), model);
  return 0;
}
