// The save programs run headless through the whole machine: each keeps its data
// through one backup chip the way games do, the ".sav" it leaves on disk holds
// exactly that data (in the own format and in the VBA format), and a second run
// finds it again.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "frontend/frontend.h"
#include "host/headless/host_headless.h"
#include "machine/machine.h"
#include "support/files.h"
#include "support/machine_fixture.h"
#include "support/program.h"
#include "support/rom_runner.h"

namespace {

namespace fs = std::filesystem;
using romtest::kRomPassed;
using romtest::RomResult;

// The programs' detail word on a pass.
constexpr uint32_t kWritten = 1, kVerified = 2;

// The byte pattern the programs store (their common header computes the same).
uint8_t Pattern(uint32_t i, uint32_t seed) {
  return static_cast<uint8_t>(i * seed + (i >> 8) + 1);
}

// What each chip holds after a first run, as the game sees it: what the game
// wrote over a chip that was blank (every byte 0xFF).
std::vector<uint8_t> SRAMContents() {  // 128 KB buffer (the default size)
  std::vector<uint8_t> sram(0x20000, kBlankBackup);
  for (uint32_t i = 0; i < 0x1000; ++i) sram[i] = Pattern(i, 7);
  std::memcpy(&sram[0x7FFC], "MIRL", 4);
  return sram;
}

std::vector<uint8_t> FlashContents() {  // two 64 KB banks
  std::vector<uint8_t> flash(0x20000, kBlankBackup);  // sector 0 of each bank erased, then programmed
  for (uint32_t i = 0; i < 0x100; ++i) {
    flash[0x10 + i] = Pattern(i, 3);
    flash[0x10010 + i] = Pattern(i, 5);
  }
  std::memcpy(&flash[0], "MIRL", 4);
  return flash;
}

// The EEPROM words as the game sends them, first bit first: word 0 is the mark
// "MIRLSAVE", words 1..7 the pattern; 6 address bits give 64 words.
std::vector<uint8_t> EEPROMWordsWireOrder() {
  std::vector<uint8_t> words(512, kBlankBackup);
  std::memcpy(&words[0], "MIRLSAVE", 8);
  for (uint32_t i = 8; i < 64; ++i) words[i] = Pattern(i, 11);
  return words;
}

// The chip's buffer holds each word low byte first.
std::vector<uint8_t> EEPROMBuffer() {
  std::vector<uint8_t> wire = EEPROMWordsWireOrder(), buffer(wire.size());
  for (size_t i = 0; i < wire.size(); ++i) buffer[i] = wire[(i & ~size_t{7}) + 7 - (i & 7)];
  return buffer;
}

// The own format: header, then 1 << n SRAM/Flash bytes, then 8 << m EEPROM bytes.
std::vector<uint8_t> OwnFile(int n, int m, const std::vector<uint8_t>& sram,
                             const std::vector<uint8_t>& prom) {
  std::vector<uint8_t> file = {
      'S', 'A', 'V', 0x1A, 0x01, static_cast<uint8_t>(n), static_cast<uint8_t>(m), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (n) file.insert(file.end(), sram.begin(), sram.begin() + (1 << n));
  if (m) file.insert(file.end(), prom.begin(), prom.begin() + (8 << m));
  return file;
}

struct SaveCase {
  const char* rom;
  std::vector<uint8_t> ownFile;  // the ".sav" in the own format, uncompressed
  std::vector<uint8_t> vbaFile;  // the ".sav" in the VBA format
};

std::vector<SaveCase> Cases() {
  return {
      // Blank bytes are not zero: the whole 128 KB (n = 17).
      {"backup_sram", OwnFile(17, 0, SRAMContents(), {}), SRAMContents()},
      // Both banks, blank bytes included: the whole 128 KB.
      {"backup_flash", OwnFile(17, 0, FlashContents(), {}), FlashContents()},
      // The whole 512 bytes (m = 6), the blank words too; the VBA file keeps wire order.
      {"backup_eeprom", OwnFile(0, 6, {}, EEPROMBuffer()), EEPROMWordsWireOrder()},
  };
}

class BackupRom : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dir_ = testprogram::ScratchDir();
    ASSERT_FALSE(dir_.empty());
    c_ = Cases()[GetParam()];
    rom_ = dir_ / (std::string(c_.rom) + ".gba");
    save_ = dir_ / (std::string(c_.rom) + ".sav");
    fs::copy_file(testfiles::RomPath(std::string(c_.rom) + ".gba"), rom_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  RomResult Run(bool vba = false) {
    romtest::RomRun run;
    run.FrameLimit = 300;
    if (vba) run.Prepare = [] { Mode |= kModeVBASave; };
    return romtest::RunRom(rom_.string(), run);
  }

  fs::path dir_, rom_, save_;
  SaveCase c_;
};

TEST_P(BackupRom, OwnFormatSurvivesARestart) {
  RomResult first = Run();
  ASSERT_EQ(first.Status, kRomPassed) << first;
  ASSERT_EQ(first.Detail, kWritten) << "a fresh cartridge finds no save";

  const std::vector<uint8_t> onDisk = testfiles::ReadAll(save_.string());
  ASSERT_GE(onDisk.size(), 2u);
  EXPECT_TRUE(onDisk[0] == 0x1F && onDisk[1] == 0x8B) << "the own format is gzip-compressed";
  EXPECT_EQ(testfiles::Inflate(save_), c_.ownFile);

  RomResult second = Run();
  EXPECT_EQ(second.Status, kRomPassed) << second;
  EXPECT_EQ(second.Detail, kVerified) << "the second run finds the data of the first";
  EXPECT_EQ(testfiles::ReadAll(save_.string()), onDisk) << "an unchanged chip is not written again";
}

TEST_P(BackupRom, VBAFormatSurvivesARestart) {
  RomResult first = Run(true);
  ASSERT_EQ(first.Status, kRomPassed) << first;
  ASSERT_EQ(first.Detail, kWritten);
  EXPECT_EQ(testfiles::ReadAll(save_.string()), c_.vbaFile) << "raw chip contents, uncompressed";

  // Read back as VBA whatever the write setting is.
  RomResult second = Run(false);
  EXPECT_EQ(second.Status, kRomPassed) << second;
  EXPECT_EQ(second.Detail, kVerified);
}

// The program itself writes the save at exit, and the machine reads it back.
TEST_P(BackupRom, ProgramSavesAtExit) {
  testprogram::ProgramRun run =
      testprogram::RunMirl(dir_, {"-headless", "-verbose", "1", "-frames", "120", rom_.filename().string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Saving " + std::string(c_.rom) + ".sav...OK\n"), std::string::npos) << run.out;
  EXPECT_EQ(testfiles::Inflate(save_), c_.ownFile);

  RomResult second = Run();
  EXPECT_EQ(second.Status, kRomPassed) << second;
  EXPECT_EQ(second.Detail, kVerified);
}

INSTANTIATE_TEST_SUITE_P(Chips, BackupRom, ::testing::Values(0, 1, 2), [](const auto& info) {
  return std::string(Cases()[info.param].rom + 7);  // "sram", "flash", "eeprom"
});

bool Reported() {
  return romtest::MailboxWord(0) == romtest::kMagic && romtest::MailboxWord(1) != romtest::kRomRunning;
}

// Runs the loaded cartridge a frame at a time until its program reports (300
// frames at most); the mailbox status and detail.
std::pair<uint32_t, uint32_t> RunLoaded() {
  QuitFlag = 0;
  for (int frame = 0; frame < 300 && !Reported(); ++frame)
    if (!MachineRunFrame()) break;
  return {romtest::MailboxWord(1), romtest::MailboxWord(3)};
}

// Opening another cartridge while one runs saves the first one's backup under
// its name, and the second starts from an empty chip, not from the first's data.
TEST(BackupRomSwitch, ANewCartridgeStartsWithAnEmptyChip) {
  const fs::path dir = testprogram::ScratchDir();
  ASSERT_FALSE(dir.empty());
  const fs::path first = dir / "first.gba", second = dir / "second.gba";
  fs::copy_file(testfiles::RomPath("backup_sram.gba"), first);
  fs::copy_file(testfiles::RomPath("backup_sram.gba"), second);

  machinetest::SavedSettings saved;
  machinetest::DefaultSettings();
  StartHeadlessRun(0, nullptr);  // the host: no window, no keys, no frame limit
  ASSERT_TRUE(InitFrontEnd());
  ASSERT_TRUE(MachineInit());
  ASSERT_TRUE(InsertCartridge(first.c_str()));  // the front end's: the image and its side files
  auto [status, detail] = RunLoaded();
  EXPECT_EQ(status, kRomPassed);
  EXPECT_EQ(detail, kWritten);

  ASSERT_TRUE(InsertCartridge(second.c_str()));
  EXPECT_EQ(testfiles::Inflate(dir / "first.sav"), OwnFile(17, 0, SRAMContents(), {})) << "saved when replaced";
  std::tie(status, detail) = RunLoaded();
  EXPECT_EQ(status, kRomPassed);
  EXPECT_EQ(detail, kWritten) << "the second cartridge must not find the first one's data";

  // Opened again, the same cartridge has its data back (saved on the switch, then read).
  ASSERT_TRUE(InsertCartridge(second.c_str()));
  std::tie(status, detail) = RunLoaded();
  EXPECT_EQ(status, kRomPassed);
  EXPECT_EQ(detail, kVerified);

  MachineShutdown();
  saved.Restore();
  EXPECT_EQ(testfiles::Inflate(dir / "second.sav"), OwnFile(17, 0, SRAMContents(), {}));
  fs::remove_all(dir);
}

}  // namespace
