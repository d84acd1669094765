#include "cart/ips.h"

#include <zlib.h>

#include "cart/cart.h"
#include "machine/bus.h"
#include "support/machine_fixture.h"

namespace {

// Builds an IPS file record by record.
struct Patch {
  std::vector<uint8_t> bytes;

  Patch() {
    const char* header = "PATCH";
    bytes.assign(header, header + 5);
  }

  Patch& Offset(uint32_t offset) {
    for (int shift : {16, 8, 0}) bytes.push_back(uint8_t(offset >> shift));
    return *this;
  }
  Patch& Half(uint32_t value) {
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
    return *this;
  }
  Patch& Copy(uint32_t offset, const std::vector<uint8_t>& data) {
    Offset(offset).Half(uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Patch& Fill(uint32_t offset, uint32_t count, uint8_t value) {
    Offset(offset).Half(0).Half(count);
    bytes.push_back(value);
    return *this;
  }
  Patch& End() {
    for (char c : {'E', 'O', 'F'}) bytes.push_back(uint8_t(c));
    return *this;
  }
};

using IPS = machinetest::ConsoleTest;

TEST_F(IPS, SizeQueryReportsTheHighestEndOfAnyRecord) {
  std::string name =
      files_.Write(".ips", Patch().Copy(0x100, {1, 2, 3}).Fill(0x2000, 0x10, 9).Copy(0x10, {4}).End().bytes);
  EXPECT_EQ(ApplyIPS(name.c_str(), nullptr, 0), 0x2010);
}

TEST_F(IPS, CopyAndRunRecordsLandInTheBuffer) {
  std::string name = files_.Write(".ips", Patch().Copy(0x10, {0xAA, 0xBB}).Fill(0x20, 3, 0x5C).End().bytes);
  std::vector<uint8_t> buffer(0x40, 0);
  EXPECT_EQ(ApplyIPS(name.c_str(), buffer.data(), uint32_t(buffer.size())), 2);
  EXPECT_EQ(buffer[0x10], 0xAA);
  EXPECT_EQ(buffer[0x11], 0xBB);
  EXPECT_EQ(buffer[0x12], 0);
  EXPECT_EQ(buffer[0x1F], 0);
  EXPECT_EQ(buffer[0x20], 0x5C);
  EXPECT_EQ(buffer[0x22], 0x5C);
  EXPECT_EQ(buffer[0x23], 0);
}

TEST_F(IPS, RecordsThatDoNotFitAreReportedAndSkipped) {
  std::string name = files_.Write(".ips", Patch()
                                           .Copy(0x3E, {1, 2, 3})  // one byte too far
                                           .Fill(0x30, 0, 0x77)    // a run of nothing
                                           .Fill(0x3F, 2, 0x66)    // one byte too far
                                           .Copy(0x00, {0x11})     // still applied
                                           .End()
                                           .bytes);
  std::vector<uint8_t> buffer(0x40, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ApplyIPS(name.c_str(), buffer.data(), 0x40), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "IPS: Failed applying COPY patch #1 to 0x3E..0x40 of 0x40 bytes.\n"
            "IPS: Failed applying FILL patch #2 (0x00) to 0x30..0x2F of 0x40 bytes.\n"
            "IPS: Failed applying FILL patch #3 (0x02) to 0x3F..0x40 of 0x40 bytes.\n");
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[0x3E], 0);
  EXPECT_EQ(buffer[0x3F], 0);
  EXPECT_EQ(buffer[0x30], 0);
}

TEST_F(IPS, EndMarkersStopThePatch) {
  // The offset 0xFFFFFF ends a patch as "EOF" does; so does the end of the file.
  Patch patch;
  patch.Copy(0, {1}).Offset(0xFFFFFF).Half(1);
  patch.Copy(1, {2});
  std::vector<uint8_t> buffer(4, 0);
  EXPECT_EQ(ApplyIPS(files_.Write(".ips", patch.bytes).c_str(), buffer.data(), 4), 1);
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(ApplyIPS(files_.Write(".ips", Patch().Copy(2, {3}).bytes).c_str(), buffer.data(), 4), 1);
  EXPECT_EQ(buffer[2], 3);
}

TEST_F(IPS, TruncatedRecordsEndThePatchAfterTheEarlierOnes) {
  std::vector<uint8_t> buffer(0x10, 0);
  Patch copy;
  copy.Copy(0, {1}).Offset(4).Half(3).bytes.push_back(9);  // two of three data bytes missing
  testing::internal::CaptureStdout();
  EXPECT_EQ(ApplyIPS(files_.Write(".ips", copy.bytes).c_str(), buffer.data(), 0x10), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "IPS: Failed reading COPY patch #2 from the file.\n");
  EXPECT_EQ(buffer[0], 1);

  Patch fill;
  fill.Fill(8, 2, 5).Offset(0).Half(0).Half(4);  // fill byte missing
  testing::internal::CaptureStdout();
  EXPECT_EQ(ApplyIPS(files_.Write(".ips", fill.bytes).c_str(), buffer.data(), 0x10), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "IPS: Failed reading FILL patch #2 from the file.\n");
  EXPECT_EQ(buffer[8], 5);
}

TEST_F(IPS, OtherFilesAreNoPatches) {
  std::vector<uint8_t> buffer(0x10, 0);
  EXPECT_EQ(ApplyIPS(files_.WriteText(".ips", "PATCX").c_str(), buffer.data(), 0x10), 0);
  EXPECT_EQ(ApplyIPS(files_.WriteText(".ips", "PAT").c_str(), nullptr, 0), 0);
  EXPECT_EQ(ApplyIPS((files_.Name(".ips") + "missing").c_str(), nullptr, 0), 0);
  LoadImage(0x4000);
  EXPECT_EQ(ApplyPatches(files_.WriteText(".ips", "00000000 00000000\n").c_str()), 0);
  EXPECT_EQ(ROMImage[0], 0);
  EXPECT_EQ(ROMImage[1], 7);
}

TEST_F(IPS, GzipCompressedPatchesAreRead) {
  std::string name = files_.Name(".ips.gz");
  std::vector<uint8_t> bytes = Patch().Copy(3, {0xE1}).End().bytes;
  gzFile file = gzopen(name.c_str(), "wb");
  gzwrite(file, bytes.data(), unsigned(bytes.size()));
  gzclose(file);
  LoadImage(0x4000);
  EXPECT_EQ(ApplyPatches(name.c_str()), 1);
  EXPECT_EQ(ROMImage[3], 0xE1);
}

TEST_F(IPS, PatchingWithoutACartridgeFails) {
  std::string name = files_.Write(".ips", Patch().Copy(0, {1}).End().bytes);
  EXPECT_EQ(ApplyPatches(name.c_str()), 0);
}

TEST_F(IPS, ImageGrowsInSixteenKilobyteStepsAndStaysMapped) {
  LoadImage(0x800000);
  std::string name = files_.Write(".ips", Patch().Copy(0x800000, {0x42}).Copy(0x10, {0x43}).End().bytes);
  EXPECT_EQ(ApplyPatches(name.c_str()), 2);
  EXPECT_EQ(ROMSize, 0x804000u);
  EXPECT_EQ(ROMImage[0x800000], 0x42);
  EXPECT_EQ(ROMImage[0x10], 0x43);
  EXPECT_EQ(ROMImage[0x7FFFFF], uint8_t(0x7FFFFF * 7));  // the old contents came along
  EXPECT_EQ(ROMImage[0x800001], 0);                      // new bytes the patch leaves alone
  EXPECT_EQ(ROMImage[0x803FFF], 0);
  for (uint32_t base : {0x08000000u, 0x0A000000u, 0x0C000000u}) {
    EXPECT_EQ(RdARM(base + 0x800000), 0x42u) << std::hex << base;
    EXPECT_EQ(RdARM(base + 0x10), 0x43u) << std::hex << base;
  }
}

TEST_F(IPS, PatchesWithinTheImageKeepItsSize) {
  LoadImage(0x8000);
  uint8_t* image = ROMImage;
  EXPECT_EQ(ApplyPatches(files_.Write(".ips", Patch().Fill(0x100, 0x7F00, 1).End().bytes).c_str()), 1);
  EXPECT_EQ(ROMImage, image);
  EXPECT_EQ(ROMSize, 0x8000u);
  EXPECT_EQ(ROMImage[0x7FFF], 1);
}

TEST_F(IPS, CheatsStayOnWithTheirPatchesOnTopOfThePatchedImage) {
  LoadImage(0x4000);
  // A cheat patches the halfword at 0x200; the IPS patch rewrites 0x200..0x203.
  CheatList[0] = {0x60000100, 0x0000BEEF, 0};
  CheatCount = 1;
  SetCheatFormat(kCheatsPlain);
  ASSERT_EQ(CheatsSwitch(1), 1);
  ASSERT_EQ(RomHalf(0x200), 0xBEEFu);
  std::string name =
      files_.Write(".ips", Patch().Copy(0x200, {0x11, 0x22, 0x33, 0x44}).Copy(0x4000, {5}).End().bytes);
  EXPECT_EQ(ApplyPatches(name.c_str()), 2);
  EXPECT_EQ(CheatsSwitch(3), 1);
  EXPECT_EQ(ROMSize, 0x8000u);
  EXPECT_EQ(RomHalf(0x200), 0xBEEFu);
  EXPECT_EQ(RomHalf(0x202), 0x4433u);
  // Switching off now gives back the patched image, not the one before it.
  CheatsSwitch(0);
  EXPECT_EQ(RomHalf(0x200), 0x2211u);
}

}  // namespace
