#include "cart/cheats.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/io.h"
#include "machine/registers.h"
#include "video/video.h"
#include "support/machine_fixture.h"

namespace {

class Cheats : public machinetest::ConsoleTest {
 protected:
  void SetList(std::initializer_list<Cheat> codes) {
    CheatCount = 0;
    for (const Cheat& c : codes) CheatList[CheatCount++] = c;
  }
  static uint32_t Half(uint32_t address) { return WRdARM(address); }
  static uint32_t Word(uint32_t address) { return QRdARM(address); }
  static std::string Slurp(const std::string& name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// --- Cheat files ------------------------------------------------------------

TEST_F(Cheats, SixteenBitValuesMakeACodeBreakerList) {
  EXPECT_EQ(LoadCheats(files_.WriteText(".cht", "82000100 00000063\n").c_str(), kDefaultMode), 1);
  EXPECT_EQ(CheatFormat(), kCheatsCodeBreaker);
  EXPECT_EQ(CheatList[0].Code, 0x82000100u);
  EXPECT_EQ(CheatList[0].Value, 0x63u);

  // One wider value keeps the format the caller asked for.
  uint32_t mode = WithCheatFormat(kDefaultMode, kCheatsPlain);
  std::string name = files_.WriteText(".cht", "82000100 00000063\nnot a code\n\n12000100 1000ABCD trailing words\n");
  EXPECT_EQ(LoadCheats(name.c_str(), mode), 2);
  EXPECT_EQ(CheatFormat(), kCheatsPlain);
  EXPECT_EQ(CheatList[1].Code, 0x12000100u);
  EXPECT_EQ(CheatList[1].Value, 0x1000ABCDu);

  // An empty file is an empty CodeBreaker list.
  EXPECT_EQ(LoadCheats(files_.WriteText(".cht", "").c_str(), mode), 0);
  EXPECT_EQ(CheatFormat(), kCheatsCodeBreaker);
}

TEST_F(Cheats, MoreThanSixtyFourCodesGiveAnEmptyList) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += "12000100 0000ABCD\n";
  EXPECT_EQ(LoadCheats(files_.WriteText(".cht", text).c_str(), 0), 64);
  EXPECT_EQ(LoadCheats(files_.WriteText(".cht", text + "12000100 0000ABCD\n").c_str(), 0), 0);
  EXPECT_EQ(CheatCount, 0);
}

TEST_F(Cheats, MissingFileLeavesTheListAlone) {
  SetList({{0x12000100, 0xABCD, 0}});
  EXPECT_EQ(LoadCheats((files_.Name(".cht") + ".missing").c_str(), 0), 0);
  EXPECT_EQ(CheatCount, 1);
}

TEST_F(Cheats, GzipCompressedListsAreRead) {
  std::string name = files_.Name(".cht.gz");
  gzFile file = gzopen(name.c_str(), "wb");
  gzputs(file, "12000100 1000ABCD\n");
  gzclose(file);
  EXPECT_EQ(LoadCheats(name.c_str(), 0), 1);
  EXPECT_EQ(CheatList[0].Value, 0x1000ABCDu);
}

TEST_F(Cheats, SavedGameSharkListsReadBackTheSame) {
  for (int format : {kCheatsGSv1, kCheatsGSv3}) {
    uint32_t mode = WithCheatFormat(kDefaultMode, format);
    SetCheatFormat(format);
    SetList({{0x12000100, 0x0000ABCD, 0}, {0xDEADFACE, 0x00000102, 0}, {0x22000104, 0x12345678, 0}});
    std::string name = files_.Name(".cht");
    ASSERT_EQ(SaveCheats(name.c_str(), mode), 3);
    // Saved in the device's form, and the list in memory is plain again.
    EXPECT_EQ(Slurp(name).find("12000100"), std::string::npos);
    EXPECT_EQ(CheatList[0].Code, 0x12000100u);
    SetList({});
    ASSERT_EQ(LoadCheats(name.c_str(), mode), 3);
    EXPECT_EQ(CheatFormat(), format);
    EXPECT_EQ(CheatList[0].Code, 0x12000100u);
    EXPECT_EQ(CheatList[0].Value, 0x0000ABCDu);
    EXPECT_EQ(CheatList[2].Code, 0x22000104u);
    EXPECT_EQ(CheatList[2].Value, 0x12345678u);
  }
}

TEST_F(Cheats, SavedCodeBreakerListWithSeedKeepsItsMeaning) {
  uint32_t mode = WithCheatFormat(kDefaultMode, kCheatsCodeBreaker);
  std::string name = files_.WriteText(".cht", "9266FA6C 97BD\nAE44960E 2DD6\n99468975 ECD8\n");
  ASSERT_EQ(LoadCheats(name.c_str(), mode), 3);
  EXPECT_EQ(CheatList[1].Code, 0x74000130u);
  std::string saved = files_.Name(".cht");
  ASSERT_EQ(SaveCheats(saved.c_str(), mode), 3);
  EXPECT_EQ(Slurp(saved), "9266FA6C 000097BD\nAE44960E 00002DD6\n99468975 0000ECD8\n");
  EXPECT_EQ(CheatList[1].Code, 0x74000130u);  // still plain in memory
  ASSERT_EQ(LoadCheats(saved.c_str(), mode), 3);
  EXPECT_EQ(CheatList[2].Code, 0x83000E38u);
  EXPECT_EQ(CheatList[2].Value, 0u);
}

TEST_F(Cheats, SavingReplacesTheOldFileWhole) {
  std::string name = files_.WriteText(".cht", "old contents that are longer than the new ones\n");
  SetList({{0x12000100, 0xABCD, 0}});
  ASSERT_EQ(SaveCheats(name.c_str(), 0), 1);
  EXPECT_EQ(Slurp(name), "12000100 0000ABCD\n");
  // Nothing is left beside it.
  std::string directory = name.substr(0, name.rfind('/'));
  std::string base = name.substr(name.rfind('/') + 1);
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string other = entry.path().filename().string();
    EXPECT_FALSE(other != base && other.rfind(base, 0) == 0) << other;
  }
  EXPECT_EQ(SaveCheats((directory + "/no/such/dir.cht").c_str(), 0), 0);
}

// --- Switching ----------------------------------------------------------------

TEST_F(Cheats, SwitchingFollowsTheListAndTheRequest) {
  EXPECT_EQ(CheatsSwitch(1), 0);  // nothing to switch with an empty list
  EXPECT_EQ(CheatsOn, 0);
  SetList({{0x12000100, 0xABCD, 0}});
  EXPECT_EQ(CheatsSwitch(3), 0);
  EXPECT_EQ(CheatsSwitch(2), 1);
  EXPECT_EQ(CheatsSwitch(1), 1);
  EXPECT_EQ(CheatsSwitch(5), 1);
  EXPECT_EQ(CheatsSwitch(2), 0);
  EXPECT_EQ(CheatsSwitch(3), 0);
}

TEST_F(Cheats, PlainCodesWriteEveryFrameOnly) {
  SetCheatFormat(kCheatsPlain);
  SetList({{0x12000100, 0x0000ABCD, 0}});
  CheatsSwitch(1);
  EXPECT_EQ(Half(0x02000100), 0u);  // switching on is no frame
  EXPECT_EQ(ApplyCheats(kCheatPassFrame), 1);
  EXPECT_EQ(Half(0x02000100), 0xABCDu);
  WWrARM(0x02000100, 0);
  EXPECT_EQ(ApplyCheats(kCheatPassFrame), 1);
  EXPECT_EQ(Half(0x02000100), 0xABCDu);
}

TEST_F(Cheats, RomPatchesAreUndoneAndRedone) {
  LoadImage(0x8000);
  SetCheatFormat(kCheatsPlain);
  uint32_t original = RomHalf(0x246);
  // A one-line patch and a two-line one.
  SetList({{0x60000123, 0x0000BEEF, 0}, {0x00000000, 0x18000200, 0}, {0x0000CAFE, 0, 0}});
  EXPECT_EQ(CheatsSwitch(1), 1);
  EXPECT_EQ(RomHalf(0x246), 0xBEEFu);
  EXPECT_EQ(RomHalf(0x400), 0xCAFEu);
  EXPECT_EQ(RdARM(0x08000246), 0xEFu);  // the bus sees the patched image
  EXPECT_EQ(ApplyCheats(kCheatPassFrame), 0);
  EXPECT_EQ(CheatsSwitch(0), 0);
  EXPECT_EQ(RomHalf(0x246), original);
  EXPECT_EQ(RomHalf(0x400), uint32_t(uint8_t(0x400 * 7) | uint8_t(0x401 * 7) << 8));
  EXPECT_EQ(CheatList[0].Orig, 0u);
  EXPECT_EQ(CheatsSwitch(1), 1);
  EXPECT_EQ(RomHalf(0x246), 0xBEEFu);
}

// Found by fuzzing: a two-line patch whose type has bit 24 set (0x19, 0x1B, ...)
// patched the image but was never undone.
TEST_F(Cheats, EveryTwoLinePatchTypeIsUndone) {
  LoadImage(0x8000);
  SetCheatFormat(kCheatsPlain);
  for (uint32_t type : {0x18000000u, 0x19000000u, 0x1A000000u, 0x1B000000u, 0x1C000000u, 0x1F000000u}) {
    SCOPED_TRACE(type);
    uint32_t original = RomHalf(0x400);
    SetList({{0x00000000, type | 0x200, 0}, {0x0000CAFE, 0, 0}});
    EXPECT_EQ(CheatsSwitch(1), 1);
    EXPECT_EQ(RomHalf(0x400), 0xCAFEu);
    CheatsSwitch(0);
    EXPECT_EQ(RomHalf(0x400), original);
  }
}

TEST_F(Cheats, PatchesOfOneHalfwordUndoToTheOriginal) {
  LoadImage(0x4000);
  uint32_t original = RomHalf(0x20);
  SetCheatFormat(kCheatsPlain);
  SetList({{0x60000010, 0x1111, 0}, {0x60000010, 0x2222, 0}});
  CheatsSwitch(1);
  EXPECT_EQ(RomHalf(0x20), 0x2222u);
  CheatsSwitch(0);
  EXPECT_EQ(RomHalf(0x20), original);
}

// When the image the patches were made on is replaced, nothing may be written back.
TEST_F(Cheats, DroppedPatchesAreNotUndone) {
  LoadImage(0x4000);
  SetCheatFormat(kCheatsPlain);
  SetList({{0x60000010, 0xBEEF, 0}});
  CheatsSwitch(1);
  DropROMPatches();
  ROMImage[0x20] = ROMImage[0x21] = 0x55;  // a new image's contents
  CheatsSwitch(0);
  EXPECT_EQ(RomHalf(0x20), 0x5555u);
  EXPECT_EQ(CheatList[0].Orig, 0u);
}

TEST_F(Cheats, RomPatchesOutsideTheImageAreIgnored) {
  LoadImage(0x4000);
  SetCheatFormat(kCheatsPlain);
  SetList({{0x60002000, 0x1111, 0}, {0x60001FFF, 0x2222, 0}});
  CheatsSwitch(1);
  EXPECT_EQ(CheatList[0].Orig, 0u);
  EXPECT_EQ(RomHalf(0x3FFE), 0x2222u);
  // Without a cartridge nothing is patched at all.
  TearDown();
  SetUp();
  SetList({{0x60000001, 0x1111, 0}});
  EXPECT_EQ(RunGS(CheatList, 1, kCheatPassActivate), 0);
  EXPECT_EQ(CheatList[0].Orig, 0u);
}

TEST_F(Cheats, LoadingAListSwitchesOffAroundIt) {
  LoadImage(0x4000);
  uint32_t original = RomHalf(0x20);
  SetCheatFormat(kCheatsPlain);
  SetList({{0x60000010, 0x1111, 0}});
  CheatsSwitch(1);
  ASSERT_EQ(LoadCheats(files_.WriteText(".cht", "60000011 10002222\n").c_str(), 0), 1);
  EXPECT_EQ(CheatsOn, 1);
  EXPECT_EQ(RomHalf(0x20), original);
  EXPECT_EQ(RomHalf(0x22), 0x2222u);
}

TEST_F(Cheats, FormatChangesToggleAndKeepTheTypedCodes) {
  SetCheatFormat(kCheatsGSv3);
  SetList({{0x12000100, 0x0000ABCD, 0}});
  ChangeCheatFormat(kCheatsGSv1);
  EXPECT_EQ(CheatFormat(), kCheatsGSv1);
  Cheat typed = {0x12000100, 0x0000ABCD, 0};
  EncryptCheats(&typed, 1, kCheatsGSv3);
  Cheat expected = typed;
  DecryptCheats(&expected, 1, kCheatsGSv1);
  EXPECT_EQ(CheatList[0].Code, expected.Code);
  ChangeCheatFormat(kCheatsGSv1);  // the active one again: plain codes
  EXPECT_EQ(CheatFormat(), kCheatsPlain);
  EXPECT_EQ(CheatList[0].Code, typed.Code);
  EXPECT_EQ(CheatList[0].Value, typed.Value);
}

TEST_F(Cheats, MessagesAreGatedByTheirVerboseBit) {
  LoadImage(0x4000);
  SetCheatFormat(kCheatsPlain);
  SetList({{0x60000010, 0xBEEF, 0}});
  Verbose = 1;
  testing::internal::CaptureStdout();
  CheatsSwitch(1);
  CheatsSwitch(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GS: 1 cheats on\nGS: 1 cheats off\n");
  uint32_t original = RomHalf(0x20);
  Verbose = kVerboseCheats;
  testing::internal::CaptureStdout();
  CheatsSwitch(1);
  CheatsSwitch(0);
  char expected[256];
  snprintf(
      expected, sizeof expected,
      "GS: Applying 1 cheats:\n  00: 60000010 0000BEEF\nGS: ROM[0x08000020].WORD <= 0xBEEF\nGS: 1 cheats on\n"
      "!GS: ROM[0x08000020].WORD <= 0x%04X\nGS: 1 cheats off\n",
      original);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// --- The GameShark engine -------------------------------------------------------

TEST_F(Cheats, GameSharkWrites) {
  WrARM(0x02000400, 0x34);
  WrARM(0x02000401, 0x12);
  QWrARM(0x02000404, 0x03000200);  // a pointer
  SetList({
      {0x04224EA4, 0xCAFEBABE, 0},  // word at 0x02024EA4
      {0x02200100, 0x0002ABCD, 0},  // three halfwords from 0x02000100
      {0x00200200, 0x00000477, 0},  // five bytes from 0x02000200
      {0x08000300, 0x000001EE, 0},  // one byte at 0x08000300 (ROM: ignored by the bus)
      {0x13000010, 0x0000BEEF, 0},  // halfword
      {0x23000020, 0x01234567, 0},  // word
      {0x44200404, 0x89ABCDEF, 0},  // word through the pointer
      {0x42200404, 0x00100042, 0},  // halfword through the pointer + 0x10
      {0x40200404, 0x00002099, 0},  // byte through the pointer + 0x20
      {0xC7000040, 0x11223344, 0},  // word to I/O 0x040
      {0xC6000044, 0x00005566, 0},  // halfword to I/O 0x044
      {0xDEADFACE, 0x00000000, 0},  // ignored
      {0x12000500, 0x001DC0DE, 0},  // ignored
  });
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassFrame), 11);
  EXPECT_EQ(Word(0x02024EA4), 0xCAFEBABEu);
  EXPECT_EQ(Half(0x02000100), 0xABCDu);
  EXPECT_EQ(Half(0x02000104), 0xABCDu);
  EXPECT_EQ(Half(0x02000106), 0u);
  EXPECT_EQ(RdARM(0x02000200), 0x77u);
  EXPECT_EQ(RdARM(0x02000204), 0x77u);
  EXPECT_EQ(RdARM(0x02000205), 0u);
  EXPECT_EQ(Half(0x03000010), 0xBEEFu);
  EXPECT_EQ(Word(0x03000020), 0x01234567u);
  EXPECT_EQ(Word(0x03000200), 0x89ABCDEFu);
  EXPECT_EQ(Half(0x03000210), 0x0042u);
  EXPECT_EQ(RdARM(0x03000220), 0x99u);
  EXPECT_EQ(LoadWord(IO + WIN0H), 0x11223344u);
  EXPECT_EQ(IOHalf(WIN0V), 0x5566u);
  EXPECT_EQ(Half(0x02000500), 0u);
}

TEST_F(Cheats, GameSharkPassesSelectTheirCodes) {
  SetList({
      {0x12000100, 0x0000ABCD, 0},  // frame
      {0x82200200, 0x00001234, 0},  // button: halfword
      {0x00000000, 0x10200300, 0},  // button: two-line byte
      {0x00000056, 0x00000000, 0},
      {0x00000000, 0x12200400, 0},  // button: two-line halfword
      {0x00007788, 0x00000000, 0},
  });
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassActivate), 0);
  EXPECT_EQ(Half(0x02000100), 0u);
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassButton), 3);
  EXPECT_EQ(Half(0x02000200), 0x1234u);
  EXPECT_EQ(RdARM(0x02000300), 0x56u);
  EXPECT_EQ(Half(0x02000400), 0x7788u);
  EXPECT_EQ(Half(0x02000100), 0u);
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassFrame), 1);
  EXPECT_EQ(Half(0x02000100), 0xABCDu);
}

TEST_F(Cheats, GameSharkSlides) {
  SetList({
      {0x00000000, 0x80200000, 0},  // bytes from 0x02000000
      {0x00000010, 0x01030002, 0},  // value 0x10, 3 times, step 2, +1
      {0x00000000, 0x82200100, 0},  // halfwords from 0x02000100
      {0x0000FFFF, 0x02020001, 0},  // value 0xFFFF, twice, step 1 halfword, +2 (wraps to 16 bits)
      {0x00000000, 0x84200200, 0},  // words from 0x02000200
      {0x11111111, 0x10020002, 0},  // twice, step 2 words, +0x10
  });
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassFrame), 3);
  EXPECT_EQ(RdARM(0x02000000), 0x10u);
  EXPECT_EQ(RdARM(0x02000002), 0x11u);
  EXPECT_EQ(RdARM(0x02000004), 0x12u);
  EXPECT_EQ(RdARM(0x02000006), 0u);
  EXPECT_EQ(Half(0x02000100), 0xFFFFu);
  EXPECT_EQ(Half(0x02000102), 0x0001u);
  EXPECT_EQ(Half(0x02000104), 0u);
  EXPECT_EQ(Word(0x02000200), 0x11111111u);
  EXPECT_EQ(Word(0x02000208), 0x11111121u);
}

TEST_F(Cheats, GameSharkConditionsSkipCodesCountingTwoLineCodesOnce) {
  WWrARM(0x02000000, 0x0005);
  SetList({
      {0xD2000000, 0x00000004, 0},  // fails: skip one code
      {0x00000000, 0x82200100, 0},  // a two-line code, skipped whole
      {0x00001234, 0x00010001, 0},
      {0x12000200, 0x00000001, 0},  // runs
      {0xD2000000, 0x00000005, 0},  // holds
      {0x12000300, 0x00000002, 0},  // runs
      {0xE2030007, 0x02000000, 0},  // 0x0005 is not 0x0007: skip three codes
      {0x12000400, 0x00000003, 0},
      {0x00000000, 0x80200500, 0},
      {0x00000044, 0x00010001, 0},
      {0x12000600, 0x00000004, 0},
      {0x12000700, 0x00000005, 0},  // runs
  });
  RunGS(CheatList, CheatCount, kCheatPassFrame);
  EXPECT_EQ(Half(0x02000100), 0u);
  EXPECT_EQ(Half(0x02000200), 1u);
  EXPECT_EQ(Half(0x02000300), 2u);
  EXPECT_EQ(Half(0x02000400), 0u);
  EXPECT_EQ(RdARM(0x02000500), 0u);
  EXPECT_EQ(Half(0x02000600), 0u);
  EXPECT_EQ(Half(0x02000700), 5u);
}

TEST_F(Cheats, GameSharkListEndsAtAnUnknownTwoLineCode) {
  SetList({
      {0x12000100, 0x00000001, 0},
      {0x00000000, 0x08000000, 0},  // counted, nothing done
      {0x00000000, 0x00000000, 0},  // ends the list
      {0x12000200, 0x00000002, 0},
  });
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassFrame), 3);
  EXPECT_EQ(Half(0x02000100), 1u);
  EXPECT_EQ(Half(0x02000200), 0u);
  // A two-line code without its second line ends the list too.
  SetList({{0x00000000, 0x82200100, 0}});
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassFrame), 0);
}

TEST_F(Cheats, MultiAddressWritesUseTheFollowingLines) {
  SetList({
      {0x30000003, 0xA5A5A5A5, 0},  // three addresses on two lines
      {0x02000010, 0x02000020, 0},
      {0x03000030, 0x00000000, 0},
      {0x12000100, 0x00000001, 0},  // the next code
  });
  const std::vector<uint8_t> dummy(DummyRAM, DummyRAM + 0x4000);
  EXPECT_EQ(RunGS(CheatList, CheatCount, kCheatPassFrame), 2);
  EXPECT_EQ(Word(0x02000010), 0xA5A5A5A5u);
  EXPECT_EQ(Word(0x02000020), 0xA5A5A5A5u);
  EXPECT_EQ(Word(0x03000030), 0xA5A5A5A5u);
  // Neither the unused slot nor the value is an address: nothing reached the
  // memory behind the read-only BIOS (address 0) nor the palette (the value).
  EXPECT_TRUE(std::equal(dummy.begin(), dummy.end(), DummyRAM));
  for (uint32_t i = 0; i < 0x4000; i += 4) ASSERT_EQ(LoadWord(PaletteRAM + i), 0u) << std::hex << i;
  EXPECT_EQ(Half(0x02000100), 1u);
  // Skipped, it takes its address lines along.
  WWrARM(0x02000200, 1);
  SetList({
      {0xD2000200, 0x00000000, 0},
      {0x30000002, 0x5A5A5A5A, 0},
      {0x12000300, 0x00000003, 0},  // an address line, not a code
      {0x12000400, 0x00000004, 0},
  });
  RunGS(CheatList, CheatCount, kCheatPassFrame);
  EXPECT_EQ(Half(0x02000300), 0u);
  EXPECT_EQ(Half(0x02000400), 4u);
}

TEST_F(Cheats, GameSharkFrameMessages) {
  Verbose = kVerboseCheats;
  SetList({{0x12000100, 0x0000ABCD, 0}, {0x02200100, 0x0001ABCD, 0}, {0xC6000044, 0x00005566, 0}});
  testing::internal::CaptureStdout();
  RunGS(CheatList, CheatCount, kCheatPassFrame);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GS: RAM[0x02000100].WORD <= 0xABCD\n"
            "GS: RAM[0x02000100..0x02000103].WORD <= 0xABCD\n"
            "GS: IO[0x04000044].WORD <= 0x5566\n");
}

// --- The CodeBreaker engine -------------------------------------------------------

TEST_F(Cheats, CodeBreakerCodes) {
  WWrARM(0x02000300, 0xFFFF);
  WWrARM(0x02000400, 0x0010);
  SetList({
      {0x9266FA6C, 0x97BD, 0},  // seed code: ignored
      {0x32000100, 0x0077, 0},  // byte
      {0x82000102, 0xBEEF, 0},  // halfword
      {0x22000104, 0x1234, 0},  // halfword
      {0x42000200, 0x0100, 0},  // slide: 0x0100, 0x0103, 0x0106 every 4 bytes
      {0x00030003, 0x0004, 0},
      {0x52000280, 0x0004, 0},  // string: 8 bytes cycling through six
      {0x11223344, 0x5566, 0},
      {0x62000300, 0x00F0, 0},  // AND
      {0xE2000400, 0x0005, 0},  // ADD
      {0xF2000500, 0x0001, 0},  // ignored
  });
  EXPECT_EQ(RunCB(CheatList, CheatCount), 7);
  EXPECT_EQ(RdARM(0x02000100), 0x77u);
  EXPECT_EQ(Half(0x02000102), 0xBEEFu);
  EXPECT_EQ(Half(0x02000104), 0x1234u);
  EXPECT_EQ(Half(0x02000200), 0x0100u);
  EXPECT_EQ(Half(0x02000204), 0x0103u);
  EXPECT_EQ(Half(0x02000208), 0x0106u);
  EXPECT_EQ(Half(0x0200020C), 0u);
  const uint8_t string[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x11, 0x22};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RdARM(0x02000280 + i), string[i]) << i;
  EXPECT_EQ(RdARM(0x02000288), 0u);
  EXPECT_EQ(Half(0x02000300), 0x00F0u);
  EXPECT_EQ(Half(0x02000400), 0x0015u);
  EXPECT_EQ(Half(0x02000500), 0u);
}

// Everything a halfword write can change: the memories (with the copies that
// palette and sprite RAM keep), the render flags and the cycles charged.
struct ConsoleState {
  std::vector<uint8_t> memory;
  uint8_t renderFlags;
  int32_t cycles;
  std::string output;
};

ConsoleState Capture(std::string output) {
  ConsoleState state{{}, RenderFlags, CPU7.ICOUNT, std::move(output)};
  const std::pair<uint8_t*, uint32_t> memories[] = {{ExtRAM, 0x40000},    {IntRAM, 0x8000},  {IO, 0x4000},
                                                    {PaletteRAM, 0x4000}, {VRAM, 0x18000},   {SpriteRAM, 0x4000},
                                                    {SRAMBuf, 0x10000},   {DummyRAM, 0x4000}};
  for (auto [memory, size] : memories) state.memory.insert(state.memory.end(), memory, memory + size);
  return state;
}

struct SlideCase {
  const char* name;
  uint32_t address, value, times, step, increment;
  uint32_t verbose = 0;
};

// A CodeBreaker slide runs its own loop over the memories; its result must be
// what as many bus writes give, the palette's and sprites' copies included.
TEST_F(Cheats, CodeBreakerSlidesWriteWhatTheBusWrites) {
  const SlideCase cases[] = {
      {"work RAM", 0x02000100, 0x1234, 300, 2, 1},
      {"internal RAM wrapping", 0x03007F00, 0xFFF0, 0x300, 0x22, 0x11},
      {"palette, rewritten many times", 0x05000000, 0x0001, 0x3000, 2, 3},
      {"palette, odd address and step", 0x05000101, 0x8001, 0x800, 0x0103, 0x0101},
      {"sprites", 0x07000000, 0x00FF, 0x2000, 6, 7},
      {"sprites, one address", 0x07000010, 0x0001, 0x1234, 0, 1},
      {"palette on into VRAM", 0x05FF0000, 0x1111, 0x9000, 2, 5},
      {"VRAM into the sprite bank", 0x06017F00, 0x4321, 0x200, 0x40, 1},
      // Steps reach 64 KB: a run goes round the 28-bit space in 4097 writes.
      {"round every region twice, from the display mode", 0x04000000, 0x0403, 0x2400, 0xFFFE, 0x0100},
      {"round every region, odd", 0x07000001, 0x0080, 0x1200, 0xFFFF, 0x0101},
      {"reported unaligned writes", 0x05000003, 0x0102, 8, 0x4001, 1, kVerboseMemory},
  };
  for (const SlideCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](bool slide) {
      testconsole::MapConsole();
      RenderFlags = 0;
      CPU7.ICOUNT = 0;
      Verbose = c.verbose;
      testing::internal::CaptureStdout();
      if (slide) {
        SetList({{0x40000000 | c.address, c.value, 0}, {c.increment << 16 | c.times, c.step, 0}});
        EXPECT_EQ(RunCB(CheatList, CheatCount), 1);
      } else {
        DMAHold hold;  // as the cheat engines hold it
        uint32_t address = c.address, value = c.value;
        for (uint32_t k = 0; k < c.times; ++k, address = (address + c.step) & 0x0FFFFFFF, value += c.increment)
          WWrARM(address, value);
      }
      std::string output = testing::internal::GetCapturedStdout();
      Verbose = 0;
      return Capture(output);
    };
    ConsoleState bus = run(false);
    testconsole::MapConsole();
    ASSERT_NE(bus.memory, Capture("").memory);  // the case writes something
    ConsoleState slid = run(true);
    EXPECT_EQ(slid.output, bus.output);
    EXPECT_EQ(slid.cycles, bus.cycles);
    EXPECT_EQ(slid.renderFlags, bus.renderFlags);
    EXPECT_TRUE(slid.memory == bus.memory);
  }
}

TEST_F(Cheats, CodeBreakerConditionsSkipTheNextCode) {
  WWrARM(0x02000000, 0x0005);
  SetIOHalf(KEYSTAT, 0x03FE);  // A held
  SetList({
      {0x72000000, 0x0004, 0},  // equal? no: skip
      {0x42000100, 0x0001, 0},  // a two-line code, skipped whole
      {0x00000001, 0x0000, 0},
      {0x32000200, 0x0001, 0},  // runs
      {0xA2000000, 0x0005, 0},  // not equal? no: skip
      {0x32000201, 0x0001, 0},
      {0xB2000000, 0x0006, 0},  // below 6: runs the next
      {0x32000202, 0x0001, 0},
      {0xC2000000, 0x0005, 0},  // above 5? no: skip
      {0x32000203, 0x0001, 0},
      {0xD0000000, 0x03FE, 0},  // keys equal: runs the next
      {0x32000204, 0x0001, 0},
  });
  EXPECT_EQ(RunCB(CheatList, CheatCount), 8);
  EXPECT_EQ(Half(0x02000100), 0u);
  EXPECT_EQ(RdARM(0x02000200), 1u);
  EXPECT_EQ(RdARM(0x02000201), 0u);
  EXPECT_EQ(RdARM(0x02000202), 1u);
  EXPECT_EQ(RdARM(0x02000203), 0u);
  EXPECT_EQ(RdARM(0x02000204), 1u);
}

TEST_F(Cheats, CodeBreakerTwoLineCodesNeedTheirSecondLine) {
  SetList({{0x42000100, 0x0001, 0}});
  EXPECT_EQ(RunCB(CheatList, CheatCount), 0);
  SetList({{0x52000100, 0x0001, 0}});
  EXPECT_EQ(RunCB(CheatList, CheatCount), 0);
  EXPECT_EQ(Half(0x02000100), 0u);
}

TEST_F(Cheats, CodeBreakerListsRunOnEveryPass) {
  SetCheatFormat(kCheatsCodeBreaker);
  SetList({{0x82000100, 0x0063, 0}});
  EXPECT_EQ(ApplyCheats(kCheatPassActivate), 1);
  EXPECT_EQ(Half(0x02000100), 0x63u);
  Verbose = kVerboseCheats;
  SetList({{0x22000100, 0x0064, 0}, {0x32000102, 0x0065, 0}});
  testing::internal::CaptureStdout();
  ApplyCheats(kCheatPassFrame);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CB: RAM[0x02000100].WORD <= 0x0064\nCB: RAM[0x02000102].BYTE <= 0x65\n");
}

}  // namespace
