#include "cart/ups_bps.h"

#include <zlib.h>

#include <algorithm>
#include <functional>

#include "cart/cart.h"
#include "cart/ips.h"
#include "cart/patch_maker.h"
#include "machine/bus.h"
#include "support/machine_fixture.h"

namespace {

using namespace patchmaker;

class UpsBps : public machinetest::ConsoleTest {
 protected:
  static constexpr uint32_t kImage = 0x4000;

  void SetUp() override {
    ConsoleTest::SetUp();
    LoadImage(kImage);
  }

  std::vector<uint8_t> Loaded() const { return std::vector<uint8_t>(ROMImage, ROMImage + ROMSize); }

  // Applies the patch as a file and returns what it printed.
  std::string Apply(const std::vector<uint8_t>& patch, int* result, const char* ext = ".ups") {
    std::string name = files_.Write(ext, patch);
    testing::internal::CaptureStdout();
    *result = ApplyPatches(name.c_str());
    return testing::internal::GetCapturedStdout();
  }

  // The loaded image is now target, zero up to the next 16 KB and mapped at every mirror.
  void ExpectImage(const std::vector<uint8_t>& target) const {
    std::vector<uint8_t> padded = target;
    padded.resize((target.size() + 0x3FFF) & ~size_t{0x3FFF}, 0);
    ASSERT_EQ(ROMSize, padded.size());
    EXPECT_TRUE(std::equal(padded.begin(), padded.end(), ROMImage));
    for (uint32_t base : {0x08000000u, 0x0A000000u, 0x0C000000u}) {
      EXPECT_EQ(RdPage[base >> 14], ROMImage) << std::hex << base;
      EXPECT_EQ(RdPage[(base + ROMSize - 1) >> 14], ROMImage + ROMSize - 0x4000) << std::hex << base;
      EXPECT_EQ(RdPage[(base + ROMSize) >> 14], DummyRAM) << "past the image: " << std::hex << base;
    }
  }
};

TEST_F(UpsBps, UpsPatchesChangeGrowAndShrinkTheImage) {
  struct {
    const char* what;
    uint32_t loaded;
    std::function<void(std::vector<uint8_t>&)> change;
  } const cases[] = {
      {"bytes changed, first and last among them", kImage,
       [](std::vector<uint8_t>& t) {
         t[0] ^= 0xFF;
         for (int i = 0x100; i < 0x180; ++i) t[i] = 0;  // a stretch with bytes in common inside
         t.back() = 0x5A;
       }},
      {"grown by one byte", kImage, [](std::vector<uint8_t>& t) { t.push_back(0x99); }},
      {"grown to 40 KB", kImage, [](std::vector<uint8_t>& t) { t.resize(0xA000, 0x33); }},
      {"cut from 32 KB to 12 KB and changed", 0x8000,
       [](std::vector<uint8_t>& t) {
         t.resize(0x3000);
         t[0x2FFF] ^= 1;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadImage(c.loaded);
    std::vector<uint8_t> source = Loaded(), target = source;
    c.change(target);
    int result = 0;
    std::string out = Apply(MakeUPS(source, target), &result);
    EXPECT_GE(result, 1) << out;
    EXPECT_EQ(out, "");
    ExpectImage(target);
  }
}

TEST_F(UpsBps, BpsActionsBuildTheTargetFrontToBack) {
  const std::vector<uint8_t> source = Loaded();
  auto from = [&](size_t offset, size_t length) {
    return std::vector<uint8_t>(source.begin() + offset, source.begin() + offset + length);
  };
  std::vector<uint8_t> target;
  for (const auto& piece : {from(0, 0x10), from(0x300, 8), from(0x100, 4), std::vector<uint8_t>{0xDE, 0xAD},
                            std::vector<uint8_t>{0xDE, 0xAD, 0xDE, 0xAD, 0xDE, 0xAD, 0xDE}, from(0x25, 3)})
    target.insert(target.end(), piece.begin(), piece.end());
  std::vector<uint8_t> patch = BPS(kImage, target.size(), "<note>made by hand</note>")
                                   .SourceRead(0x10)
                                   .SourceCopy(0x300, 8)
                                   .SourceCopy(0x100 - 0x308, 4)  // back, from where the last copy ended
                                   .TargetRead({0xDE, 0xAD})
                                   .TargetCopy(0x1C, 7)  // runs into its own output: repeats DE AD
                                   .SourceRead(3)
                                   .Seal(source, target);
  int result = 0;
  std::string out = Apply(patch, &result, ".bps");
  EXPECT_EQ(result, 6) << out;
  ExpectImage(target);
}

TEST_F(UpsBps, ImageFromAShorterFileMatchesItsPatch) {
  // A 12 KB + 1 file loads padded with zeros; the patch knows only the file.
  for (uint32_t i = 0x3001; i < kImage; ++i) ROMImage[i] = 0;
  std::vector<uint8_t> file(ROMImage, ROMImage + 0x3001), target = file;
  target[5] = 0x77;
  int result = 0;
  std::string out = Apply(MakeUPS(file, target), &result);
  EXPECT_EQ(result, 1) << out;
  ExpectImage(target);

  // A byte past the file's end that is not padding: another image.
  LoadImage(kImage);
  for (uint32_t i = 0x3001; i < kImage; ++i) ROMImage[i] = 0;
  ROMImage[kImage - 1] = 1;
  std::vector<uint8_t> before = Loaded();
  out = Apply(MakeUPS(file, target), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Loaded(), before);
  EXPECT_NE(out.find("for another image"), std::string::npos) << out;
}

// A refused patch prints why, applies nothing and keeps the running image.
TEST_F(UpsBps, RefusedPatchesLeaveTheImageAsItWas) {
  const std::vector<uint8_t> source = Loaded();
  std::vector<uint8_t> changed = source;
  changed[0x40] ^= 0x10;
  std::vector<uint8_t> other = source;
  other[0x41] ^= 1;

  std::vector<uint8_t> damaged = MakeUPS(source, changed);
  damaged[6] ^= 1;  // the patch CRC no longer holds
  // Sealed again after a change: only the later checks can catch these.
  auto reseal = [&](std::vector<uint8_t> patch, uint32_t targetCRC) {
    patch.resize(patch.size() - 12);
    return patchmaker::Seal(patch, Crc(source, source.size()), targetCRC);
  };
  std::vector<uint8_t> wrongTarget = reseal(MakeUPS(source, changed), 0x12345678);
  std::vector<uint8_t> cutRun = MakeUPS(source, changed);
  cutRun.erase(cutRun.end() - 13);  // the run's closing zero
  cutRun = reseal(cutRun, Crc(changed, changed.size()));
  std::vector<uint8_t> longMetadata = {'B', 'P', 'S', '1'};
  for (uint64_t number : {uint64_t{kImage}, uint64_t{4}, uint64_t{100}}) PutNumber(longMetadata, number);
  longMetadata = patchmaker::Seal(longMetadata, Crc(source, source.size()), 0);
  std::vector<uint8_t> huge = source;
  huge.resize(0x2000001);

  struct {
    const char* what;
    std::vector<uint8_t> patch;
    const char* says;
  } const cases[] = {
      {"made for another image", MakeUPS(other, changed),
       "UPS: The patch is for another image (0x4000 bytes, CRC32 "},
      {"made for a larger image", MakeUPS(huge, changed),
       "UPS: The patch is for another image (0x2000001 bytes"},
      {"damaged", damaged, "UPS: The patch file is damaged (its CRC32 is "},
      {"result fails its check", wrongTarget, "UPS: The patched image fails its CRC32 check ("},
      {"run without its end", cutRun, "UPS: The patch file is corrupt at byte 0x"},
      {"too short for its footer",
       {'U', 'P', 'S', '1', 0x80},
       "UPS: The patch file is corrupt at byte 0x5.\n"},
      {"target over 32 MB", MakeUPS(source, huge), "UPS: The patched image would be 0x2000001 bytes"},
      {"empty target", BPS(kImage, 0).Seal(source, {}), "BPS: The patched image would be 0x0 bytes"},
      {"action past the target's end", BPS(kImage, 4).SourceRead(5).Seal(source, changed),
       "BPS: The patch file is corrupt at byte 0x"},
      {"target left short",
       BPS(kImage, 8).SourceRead(4).Seal(source, std::vector<uint8_t>(source.begin(), source.begin() + 8)),
       "BPS: The patch file is corrupt at byte 0x"},
      {"source copy before the start", BPS(kImage, 4).SourceCopy(-1, 4).Seal(source, changed),
       "BPS: The patch file is corrupt at byte 0x"},
      {"source copy past the end", BPS(kImage, 4).SourceCopy(kImage - 3, 4).Seal(source, changed),
       "BPS: The patch file is corrupt at byte 0x"},
      {"target copy of bytes not written yet",
       BPS(kImage, 4).TargetRead({1}).TargetCopy(1, 3).Seal(source, changed),
       "BPS: The patch file is corrupt at byte 0x"},
      {"target read past the patch", BPS(kImage, 4).Action(1, 4).Seal(source, changed),
       "BPS: The patch file is corrupt at byte 0x"},
      {"metadata past the patch", longMetadata, "BPS: The patch file is corrupt at byte 0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int live = LiveAllocations();
    uint8_t* image = ROMImage;
    int result = 1;
    std::string out = Apply(c.patch, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.rfind(c.says, 0), 0u) << out;
    EXPECT_EQ(ROMImage, image);
    EXPECT_EQ(Loaded(), source);
    EXPECT_EQ(LiveAllocations(), live);
  }
}

TEST_F(UpsBps, GzipCompressedPatchIsRead) {
  std::vector<uint8_t> source = Loaded(), target = source;
  target[0x1234] = 0;
  std::vector<uint8_t> patch = MakeUPS(source, target);
  std::string name = files_.Name(".ups");
  gzFile file = gzopen(name.c_str(), "wb");
  gzwrite(file, patch.data(), unsigned(patch.size()));
  gzclose(file);
  EXPECT_EQ(ApplyPatches(name.c_str()), 1);
  ExpectImage(target);
}

TEST_F(UpsBps, CheatsStayOnOverTheNewImage) {
  CheatList[0] = {0x60000100, 0x0000BEEF, 0};
  CheatCount = 1;
  SetCheatFormat(kCheatsPlain);
  ASSERT_EQ(CheatsSwitch(1), 1);
  // The patch is made for the clean image, which the cheat has changed in memory.
  std::vector<uint8_t> source = Loaded();
  source[0x200] = uint8_t(0x200 * 7);
  source[0x201] = uint8_t(0x201 * 7);
  std::vector<uint8_t> target = source;
  target[0x202] = 0x44;
  target.resize(0x5000);
  int result = 0;
  std::string out = Apply(MakeUPS(source, target), &result);
  ASSERT_EQ(result, 1) << out;
  EXPECT_EQ(ROMSize, 0x8000u);
  EXPECT_EQ(RomHalf(0x200), 0xBEEFu);
  EXPECT_EQ(ROMImage[0x202], 0x44);
  CheatsSwitch(0);
  ExpectImage(target);
}

TEST(PatchFormats, FirstBytesTellThemApart) {
  struct {
    std::string head;
    PatchFormat format;
  } const cases[] = {
      {"PATCH", PatchFormat::kIPS}, {"UPS1", PatchFormat::kUPS},  {"BPS1", PatchFormat::kBPS},
      {"PATC", PatchFormat::kNone}, {"UPS2", PatchFormat::kNone}, {"bps1", PatchFormat::kNone},
      {"", PatchFormat::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PatchFormatOf(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()), c.format)
        << c.head;
}

}  // namespace
