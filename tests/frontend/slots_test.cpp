// State slots: the keys, the window's submenu and the built-in menu's page
// over a game in a scratch folder.
#include "frontend/slots.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "cart/snapshot.h"
#include "desktop_fixture.h"
#include "frontend/frontend.h"
#include "frontend/input_script.h"
#include "frontend/menu.h"
#include "frontend/settings.h"
#include "machine/bus.h"
#include "support/files.h"
#include "support/program.h"
#include "support/screen_text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using screen_text::Picture;
using screen_text::Text;

const std::string kRom = testfiles::RomPath("machine_display.gba");

class SlotsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    dir_ = testprogram::ScratchDir();
    fs::copy_file(kRom, dir_ / "game.gba");
    ASSERT_NE(InsertCartridge(Path("game.gba").c_str()), 0u);
    ASSERT_EQ(SlotFileName(3), Path("game.ss3"));
  }
  void TearDown() override {
    DesktopTest::TearDown();
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Key with a modifier held, as the window delivers them.
  static void Chord(int modifier, int key) {
    Press(modifier);
    Press(key);
    Release(key);
    Release(modifier);
  }
  // A picture in the visible part of the frame, other values in its margins.
  static std::vector<uint16_t> ShowPicture(uint16_t seed) {
    std::vector<uint16_t> picture(kSlotPicturePixels);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        const uint16_t value = static_cast<uint16_t>((x * 7 + y * 13 + seed * (x ^ y)) & 0x7FFF);
        const bool visible = x >= FrameX && x < FrameX + kSlotPictureWidth;
        FrameImage.Pixels[y * FrameImage.LineLength + x] = visible ? value : 0x7C1F;
        if (visible) picture[size_t(y) * kSlotPictureWidth + (x - FrameX)] = value;
      }
    return picture;
  }
  // The game's progress as the tests change it.
  struct Progress {
    Bytes intRAM, extRAM;
    uint32_t r0;
    bool operator==(const Progress&) const = default;
  };
  static Progress Now() {
    return {Bytes(IntRAM, IntRAM + 0x8000), Bytes(ExtRAM, ExtRAM + 0x40000), CPU7.R[0]};
  }
  static void Play(uint8_t mark) {
    std::memset(IntRAM + 0x100, mark, 0x40);
    ExtRAM[0x3000] = mark;
    CPU7.R[0] = mark;
  }

  fs::path dir_;
};

TEST_F(SlotsTest, SlotFilesAreNamedLikeTheSnapshotAndTheKeysMapToSlots) {
  struct Case {
    const char* state;  // the snapshot file's name (null: none, as without a cartridge)
    const char* slot3;
  } const names[] = {
      {"/games/game.sta", "/games/game.ss3"},
      {"/games/game.gba.sta", "/games/game.gba.ss3"},  // of game.gba.gz
      {"/games.d/game", "/games.d/game.ss3"},
      {nullptr, "DEFAULT.SS3"},
  };
  char* own = StateName;
  for (const Case& c : names) {
    std::string state = c.state ? c.state : "";
    StateName = c.state ? state.data() : nullptr;
    EXPECT_EQ(SlotFileName(3), c.slot3) << (c.state ? c.state : "null");
  }
  StateName = own;

  const std::pair<int, int> keys[] = {{kVkF1, 1}, {kVkF1 + 8, 9}, {kVkF1 + 9, 0}, {kVkF1 + 10, -1},
                                      {kVkF12, -1}, {'A', -1},    {kVkF1 - 1, -1}};
  for (const auto& [key, slot] : keys) EXPECT_EQ(SlotOfKey(key), slot) << key;
}

TEST_F(SlotsTest, ShiftSavesAndControlLoadsTheGameAsItWas) {
  Play(0x11);
  const Progress saved = Now();
  Chord(kVkShift, kVkF1 + 2);  // Shift+F3
  EXPECT_STREQ(ShownMessage(), "Slot 3 saved");
  ASSERT_TRUE(fs::exists(Path("game.ss3")));
  EXPECT_EQ(CPU7.Trace, 0) << "F1..F10 keep no other meaning with Shift";

  Play(0x22);
  Chord(kVkControl, kVkF1 + 2);  // Ctrl+F3
  RunPendingCommands();
  EXPECT_EQ(LastStateResult, kStateLoaded);
  EXPECT_TRUE(Now() == saved);

  // F10 is slot 0; both modifiers together, or none, touch no slot.
  Chord(kVkShift, kVkF1 + 9);
  EXPECT_TRUE(fs::exists(Path("game.ss0")));
  Press(kVkShift);
  Chord(kVkControl, kVkF1);
  Release(kVkShift);
  EXPECT_FALSE(fs::exists(Path("game.ss1")));
  EXPECT_EQ(CPU7.Trace, 0);
  Play(0x33);
  Chord(kVkControl, kVkF1 + 4);  // Ctrl+F5: an empty slot
  RunPendingCommands();
  EXPECT_STREQ(ShownMessage(), "Slot 5 is empty");
  EXPECT_EQ(CPU7.R[0], 0x33u);
}

// What is stored is the visible frame at the moment of saving, with the time;
// the built-in menu shows it shrunk to a fifth, each channel averaged.
TEST_F(SlotsTest, ThePictureIsTheFrameShownAndShrinksByAveraging) {
  const std::vector<uint16_t> shown = ShowPicture(3);
  const int64_t before = std::time(nullptr);
  Chord(kVkShift, kVkF1 + 6);  // slot 7
  const int64_t after = std::time(nullptr);
  const SlotInfo info = ReadSlotInfo(Path("game.ss7").c_str(), true);
  ASSERT_TRUE(info.exists);
  ASSERT_TRUE(info.hasPicture);
  EXPECT_GE(info.time, before);
  EXPECT_LE(info.time, after);
  EXPECT_TRUE(info.picture == shown);
  EXPECT_FALSE(ReadSlotInfo(Path("game.ss7").c_str(), false).picture.size()) << "read only when asked for";

  std::vector<uint16_t> thumb(size_t{kSlotThumbWidth} * kSlotThumbHeight);
  ShrinkSlotPicture(shown.data(), thumb.data());
  for (int ty = 0; ty < kSlotThumbHeight; ++ty)
    for (int tx = 0; tx < kSlotThumbWidth; ++tx) {
      uint16_t want = 0;
      for (int shift : {0, 5, 10}) {
        double sum = 0;
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 5; ++x) sum += shown[size_t(ty * 5 + y) * 240 + tx * 5 + x] >> shift & 31;
        want |= static_cast<uint16_t>(std::lround(sum / 25) << shift);
      }
      ASSERT_EQ(thumb[size_t(ty) * kSlotThumbWidth + tx], want) << tx << "," << ty;
    }
}

TEST_F(SlotsTest, AnOldSnapshotRenamedLoadsAsASlotWithoutPicture) {
  Play(0x44);
  const Progress saved = Now();
  ASSERT_EQ(SaveStateFile(Path("game.sta").c_str()), 1);
  fs::rename(Path("game.sta"), Path("game.ss3"));
  struct stat status;
  ASSERT_EQ(stat(Path("game.ss3").c_str(), &status), 0);
  const SlotInfo info = ReadSlotInfo(Path("game.ss3").c_str(), true);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.hasPicture);
  EXPECT_EQ(info.time, status.st_mtime) << "the file's own time";

  Play(0x55);
  Chord(kVkControl, kVkF1 + 2);
  RunPendingCommands();
  EXPECT_STREQ(ShownMessage(), "Snapshot loaded");
  EXPECT_TRUE(Now() == saved);
}

// A damaged trailer costs the picture, never the state.
TEST_F(SlotsTest, ADamagedTrailerLoadsTheStateWithoutPicture) {
  ShowPicture(5);
  Play(0x66);
  const Progress saved = Now();
  Chord(kVkShift, kVkF1 + 1);  // slot 2
  const Bytes good = testfiles::ReadAll(Path("game.ss2"));
  ASSERT_TRUE(ReadSlotInfo(Path("game.ss2").c_str(), false).hasPicture);
  // The trailer's length is in the 12 bytes before the end.
  const size_t payload = testfiles::Word(good, good.size() - 12), trailer = payload + 16;
  ASSERT_LT(trailer, good.size());
  ASSERT_EQ(std::memcmp(&good[good.size() - trailer], "MSL1", 4), 0);

  struct Case {
    const char* what;
    size_t at;  // from the end of the file
    uint8_t flip;
    size_t cut = 0;  // bytes cut off the end
  } const cases[] = {
      {"a picture byte", trailer / 2, 0x40},
      {"the time", trailer - 4 - 1, 0x01},
      {"the CRC", 5, 0x80},
      {"the length's low byte", 11, 0x01},
      {"the length's second byte", 10, 0x10},
      {"the last picture byte", 12, 0x01},
      {"the leading tag", trailer - 1, 0x20},
      {"the end tag", 1, 0x20},
      {"the last byte cut", 0, 0, 1},
      {"the whole trailer cut", 0, 0, trailer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = good;
    if (c.flip) damaged[damaged.size() - 1 - c.at] ^= c.flip;
    damaged.resize(damaged.size() - c.cut);
    std::ofstream(Path("game.ss2"), std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    const SlotInfo info = ReadSlotInfo(Path("game.ss2").c_str(), true);
    EXPECT_TRUE(info.exists);
    EXPECT_FALSE(info.hasPicture);
    EXPECT_TRUE(info.picture.empty());
    Play(0x77);
    Chord(kVkControl, kVkF1 + 1);
    RunPendingCommands();
    EXPECT_EQ(LastStateResult, kStateLoaded);
    EXPECT_TRUE(Now() == saved);
  }
}

// The new file is written beside the old one and takes its name only when
// complete: a write that fails anywhere, in the snapshot or in the trailer,
// leaves the old slot as it was and says why.
TEST_F(SlotsTest, AFailedWriteKeepsTheOldSlot) {
  ShowPicture(1);
  Chord(kVkShift, kVkF1 + 3);  // slot 4
  const Bytes good = testfiles::ReadAll(Path("game.ss4"));
  const size_t trailer = testfiles::Word(good, good.size() - 12) + 16;
  ShowPicture(2);  // the same state with another picture: the snapshot part is as long as before

  const size_t limits[] = {1000, good.size() - trailer + 8};
  for (size_t limit : limits) {
    SCOPED_TRACE(limit);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = limit;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    Chord(kVkShift, kVkF1 + 3);
    const std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    std::string message = ShownMessage();
    std::replace(message.begin(), message.end(), '\n', ' ');  // shown on two rows
    EXPECT_EQ(message, std::string("Slot 4 not saved: ") + std::strerror(EFBIG));
    EXPECT_NE(err.find("cannot write snapshot '" + Path("game.ss4") + "'"), std::string::npos) << err;
    EXPECT_EQ(testfiles::ReadAll(Path("game.ss4")), good);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path().extension() == ".ss4" ||
                                                                  entry.path().string().find(".new-") != std::string::npos;
    EXPECT_EQ(files, 1) << "nothing left beside it";
  }
}

const HeadlessMenuItem* SlotItem(int command) {
  for (const HeadlessMenu& menu : HeadlessMenus())
    for (const HeadlessMenuItem& item : menu.items)
      if (item.command == command) return &item;
  return nullptr;
}

TEST_F(SlotsTest, TheStateSlotsSubmenuShowsTimesAndActs) {
  const auto& file = HeadlessMenus().at(0);
  int inSubmenu = 0;
  for (const HeadlessMenuItem& item : file.items) inSubmenu += item.submenu == "State S&lots" && item.command;
  EXPECT_EQ(inSubmenu, 2 * kSlotCount);
  EXPECT_EQ(file.items.at(9).text, "Save Slot &1: empty\tShift+F1") << "after the existing items";

  Play(0x12);
  const Progress saved = Now();
  Command(kCmdSlotSave + 6);
  const int64_t time = ReadSlotInfo(Path("game.ss6").c_str(), false).time;
  ASSERT_NE(SlotItem(kCmdSlotSave + 6), nullptr);
  EXPECT_EQ(SlotItem(kCmdSlotSave + 6)->text, "Save Slot &6: " + SlotTimeText(time) + "\tShift+F6");
  EXPECT_EQ(SlotItem(kCmdSlotLoad + 6)->text, "Load Slot &6: " + SlotTimeText(time) + "\tCtrl+F6");
  EXPECT_EQ(SlotItem(kCmdSlotLoad + 0)->text, "Load Slot &0: empty\tCtrl+F10");
  Play(0x13);
  Command(kCmdSlotLoad + 6);
  EXPECT_TRUE(Now() == saved);

  // Another game has slots of its own.
  fs::copy_file(kRom, dir_ / "other.gba");
  PutSetting(".gba", 2);  // asked about already
  ScriptFileName(Path("other.gba").c_str());
  Command(kCmdOpen);
  EXPECT_EQ(SlotItem(kCmdSlotLoad + 6)->text, "Load Slot &6: empty\tCtrl+F6");
}

// The built-in menu's page: the pictures shrunk in key order (slots 1..9, 0),
// "empty" for the slots without a file, and a chosen slot is loaded.
TEST_F(SlotsTest, TheBuiltInMenuPageShowsThePicturesAndLoadsTheChosenSlot) {
  const std::vector<uint16_t> shown = ShowPicture(9);
  Play(0x21);
  const Progress saved = Now();
  Chord(kVkShift, kVkF1 + 2);  // slot 3: the third place
  Play(0x22);

  for (uint32_t key : {kKeyDown, kKeyDown, kKeyEnter, kKeyRight, kKeyRight, kKeyEnter}) ScriptKey(key);
  Press(kVkF1 + 4);  // F5
  Release(kVkF1 + 4);
  EXPECT_EQ(ScriptPending(), 0);
  RunPendingCommands();
  EXPECT_TRUE(Now() == saved);

  const auto& frames = ScriptFrames();
  ASSERT_FALSE(frames.empty());
  const Picture page{frames.back().data(), 240};
  std::vector<uint16_t> thumb(size_t{kSlotThumbWidth} * kSlotThumbHeight);
  ShrinkSlotPicture(shown.data(), thumb.data());
  const int x0 = 2 * kSlotThumbWidth, y0 = 3 * 8;  // third column, below the title and the label row
  for (int y = 0; y < kSlotThumbHeight; ++y)
    for (int x = 0; x < kSlotThumbWidth; ++x)
      ASSERT_EQ(page.At(x0 + x, y0 + y), thumb[size_t(y) * kSlotThumbWidth + x]) << x << "," << y;
  EXPECT_EQ(Text(page, 9, 0, 11), "State Slots");
  EXPECT_EQ(Text(page, 0, 4, 5), "empty");
  EXPECT_EQ(Text(page, 0, 18, 7), "Slot 3:");
  const std::string when = SlotTimeText(ReadSlotInfo(Path("game.ss3").c_str(), false).time);
  EXPECT_EQ(Text(page, 8, 18, static_cast<int>(when.size())), when);
  EXPECT_EQ(Text(page, 12, 7, 5), when.substr(5, 5)) << "the date under the picture";
}

TEST_F(SlotsTest, ChoosingAnEmptySlotOnThePageSaysSo) {
  Play(0x31);
  // Into the page, Enter on slot 1 (empty), a key for the box, Esc to the main menu, Esc to close it.
  for (uint32_t key : {kKeyDown, kKeyDown, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEsc, kKeyEsc}) ScriptKey(key);
  Press(kVkF1 + 4);
  Release(kVkF1 + 4);
  EXPECT_EQ(ScriptPending(), 0);
  RunPendingCommands();
  EXPECT_EQ(CPU7.R[0], 0x31u) << "nothing loaded";
  bool boxShown = false;
  for (const auto& frame : ScriptFrames()) {
    const Picture p{frame.data(), 240};
    for (int row = 0; row < 20 && !boxShown; ++row)
      for (int col = 0; col + 16 <= 30 && !boxShown; ++col) boxShown = Text(p, col, row, 16) == "Slot 1 is empty.";
  }
  EXPECT_TRUE(boxShown);
}

class SlotsProgram : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testprogram::ScratchDir(); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Headless runs press the slot keys from an input script; the picture saved is
// the frame the run shows (the display ROM's picture stands still, and the
// run goes on until the "saved" message has gone).
TEST_F(SlotsProgram, AnInputScriptSavesASlotWithTheShownFrame) {
  fs::copy_file(kRom, dir_ / "game.gba");
  std::ofstream(dir_ / "keys.txt") << "0 -\n100 SHIFT+F3\n102 -\n";  // once the picture is up
  testprogram::ProgramRun run = testprogram::RunMirl(
      dir_, {"-headless", "-frames", "250", "-input", "keys.txt", "-screenshot", "shot.png", "game.gba"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const SlotInfo info = ReadSlotInfo((dir_ / "game.ss3").c_str(), true);
  ASSERT_TRUE(info.hasPicture);
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(testprogram::ReadPNG((dir_ / "shot.png").string(), width, height, rgb));
  ASSERT_EQ(size_t(width) * height, kSlotPicturePixels);
  for (size_t i = 0; i < kSlotPicturePixels; ++i)
    for (int c = 0; c < 3; ++c) {
      const uint32_t level = info.picture[i] >> (10 - 5 * c) & 31;
      ASSERT_EQ(rgb[3 * i + c], level << 3 | level >> 2) << i << " " << c;
    }

  InputScript script;
  int line = 0;
  ASSERT_TRUE(ParseInputScript("5 CTRL+F10\n6 SHIFT\n", script, line));
  EXPECT_EQ(script.KeysAt(5), kScriptControl | kScriptF1 << 9);
  EXPECT_EQ(script.KeysAt(6), kScriptShift);
}

}  // namespace
