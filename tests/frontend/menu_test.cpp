#include "frontend/menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "cart/cheats.h"
#include "cart/eeprom.h"
#include "cpu/cpu.h"
#include "frontend/input.h"
#include "frontend/screen.h"
#include "frontend/toolkit.h"
#include "host/headless/host_headless.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "sound/midilog.h"
#include "support/files.h"
#include "support/machine_fixture.h"
#include "support/screen_text.h"

namespace {

using screen_text::CellShows;
using screen_text::Picture;
using screen_text::Text;

constexpr int kClipX = 130, kClipW = 240, kClipH = 160;
constexpr char kCheck = 2;
constexpr uint32_t kMIDIDrums = 1u << 3, kRTC = 1u << 4, kTilt = 1u << 5, kGuess = 1u << 6, kCMP = 1u << 2;

std::string CheatLine(const Cheat& c) {
  char text[32];
  std::snprintf(text, sizeof text, "%08X %08X", c.Code, c.Value);
  return text;
}

// The list as a device of the format shows it.
std::vector<Cheat> Shown(std::vector<Cheat> list, int format) {
  if (format != kCheatsCodeBreaker) EncryptCheats(list.data(), static_cast<int>(list.size()), format);
  return list;
}

const std::vector<Cheat> kPlain = {{0x12000100, 0x0000ABCD, 0}, {0x02000200, 0x00000063, 0}};

// A page as the tests drive it: the screen column of its pointer, the row of
// its first item and its blank rows, which the pointer passes over.
struct Page {
  int col, top;
  std::vector<int> blanks;
  bool Blank(int item) const { return std::find(blanks.begin(), blanks.end(), item) != blanks.end(); }
};
const Page kMain{5, 3, {8, 11, 14}};        // 22 x 18 cells at (4, 1)
const Page kSave{5, 7, {3, 6}};             // 22 x 10 at (4, 5)
const Page kHardware{4, 4, {3, 6, 8, 11}};  // 23 x 15 at (3, 2)
const Page kAudio{3, 7, {5}};               // 25 x 9 at (2, 5)
const Page kInput{4, 7, {5}};               // 24 x 9 at (3, 5)
const Page kCheat{6, 4, {6, 8}};            // 20 x 16 at (5, 2)

// The menu runs over a real machine, so that its resets, loads and cheats act
// on memory as they do in a game.
class MenuTest : public machinetest::MachineTest {
 protected:
  void SetUp() override {
    machinetest::MachineTest::SetUp();
    if (HasFatalFailure()) return;
    ScriptReset();
    ASSERT_TRUE(MakeImage(frame_, 500, 160));
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    SetCheats({});
    CheatsOn = 0;

    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    char pattern[] = "/tmp/mirl-menu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    LogFileName = "LOG.MID";
    SetLogName(LogFileName);
    LogSound(0);
  }
  void TearDown() override {
    LogSound(0);
    SetLogName("");
    EXPECT_EQ(chdir(old_cwd_), 0);
    std::filesystem::remove_all(dir_);
    SetCheats({});
    CheatsOn = 0;
    ReleaseImage(frame_);
    SetScreen(nullptr, 0, 0, 0, 0);
    ScriptReset();
    machinetest::MachineTest::TearDown();
  }

  // A reset is seen by what it does to the machine: marks put into the I/O
  // registers, work RAM and the CPU are gone afterwards, with the registers at
  // their power-on values and the CPU at the cartridge's entry.
  void MarkMachine() {
    SetIOHalf(VCOUNT, 7);
    SetIOHalf(DISPCONT, 0x0403);
    ExtRAM[0x100] = 0xAA;
    IntRAM[0x100] = 0x55;
    CPU7.R[0] = 0x1234;
    CPU7.R[15] = 0x02000100;
  }
  // 1 when every mark is gone, 0 when all are still there, -1 for anything in
  // between (a reset that did only part of its work).
  int ResetSeen() const {
    const bool gone[] = {IOHalf(VCOUNT) == 105, IOHalf(DISPCONT) == 0x0080,
                         ExtRAM[0x100] == 0,    IntRAM[0x100] == 0,
                         CPU7.R[0] == 0,        CPU7.R[15] == 0x08000000};
    const bool kept[] = {IOHalf(VCOUNT) == 7,   IOHalf(DISPCONT) == 0x0403, ExtRAM[0x100] == 0xAA,
                         IntRAM[0x100] == 0x55, CPU7.R[0] == 0x1234,        CPU7.R[15] == 0x02000100};
    if (std::all_of(std::begin(gone), std::end(gone), [](bool b) { return b; })) return 1;
    if (std::all_of(std::begin(kept), std::end(kept), [](bool b) { return b; })) return 0;
    return -1;
  }

  // Runs the menu over the queued keys: it must close by itself exactly when
  // the keys run out.
  void RunMenu() {
    BuiltInMenu();
    EXPECT_NE(Screen.Target, nullptr) << "the menu waited for more keys";
    EXPECT_EQ(ScriptPending(), 0) << "the menu closed before its keys were used";
  }

  // Moves a page's pointer from one item to another and chooses it; gives the
  // number of moves (the pointer passes over blank rows).
  int Choose(const Page& page, int from, int to) {
    int moves = 0;
    for (int item = from; item != to; item += from < to ? 1 : -1) {
      if (page.Blank(item + (from < to ? 1 : -1))) continue;
      ScriptKey(from < to ? kKeyDown : kKeyUp);
      ++moves;
    }
    ScriptKey(kKeyEnter);
    return moves;
  }
  // A click on an item's row, which no key can reach when it is blank.
  void Click(const Page& page, int item) {
    ScriptMouse(kMouseLeft | uint32_t((page.top + item - 1) * 8 + 4) << kMouseYShift | 12 * 8);
  }
  // Whether a picture shows the main menu with its pointer on the item.
  bool MainMenuOn(const Picture& p, int item) const {
    return Text(p, 13, 1, 4) == "Mirl" && CellShows(p, kMain.col, kMain.top + item - 1, kGlyphPointer);
  }
  void Type(const std::string& text) {
    ScriptText(text.c_str());
    ScriptKey(kKeyEnter);
  }

  void SetCheats(const std::vector<Cheat>& list) {
    std::memset(CheatList, 0, sizeof CheatList);
    for (size_t i = 0; i < list.size(); ++i) CheatList[i] = list[i];
    CheatCount = static_cast<int>(list.size());
  }
  std::vector<std::string> CheatLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < CheatCount; ++i) lines.push_back(CheatLine(CheatList[i]));
    return lines;
  }
  static std::vector<std::string> Lines(const std::vector<Cheat>& list) {
    std::vector<std::string> lines;
    for (const Cheat& c : list) lines.push_back(CheatLine(c));
    return lines;
  }

  Picture Frame(size_t i) const { return {ScriptFrames().at(i).data(), kClipW}; }
  Picture Last() const { return Frame(ScriptFrames().size() - 1); }

  // Whether the last picture shows the error box with this message. The box is
  // at most 28 cells wide, so a longer message shows cut.
  // The error box with its message, and the reason below it when one is given.
  bool ShowsError(const std::string& message, const std::string& reason = "") const {
    const int longest = static_cast<int>(std::max(message.size(), reason.size()));
    const int w = std::min(longest + 2, 28), col = (30 - w) / 2;
    auto cut = [w](std::string line) {
      if (static_cast<int>(line.size()) > w - 2) line = line.substr(0, w - 3) + static_cast<char>(kGlyphCut);
      return line;
    };
    const std::string shown = cut(message), second = cut(reason);
    const int row = (20 - (reason.empty() ? 4 : 5)) / 2;  // centred: a title row, the lines, a margin
    const Picture p = Last();
    return Text(p, col + (w - 5) / 2, row, 5) == "Error" &&
           Text(p, col + 1, row + 2, static_cast<int>(shown.size())) == shown &&
           (reason.empty() || Text(p, col + 1, row + 3, static_cast<int>(second.size())) == second) &&
           CellShows(p, col + 1, row + 2, static_cast<uint8_t>(message[0]), 0x7FFF, 0x6000);
  }

  Image frame_;
  char old_cwd_[4096];
  std::string dir_;
};

// ---- main menu ----

TEST_F(MenuTest, TogglesKeepTheMenuOpenWithThePointerOnThem) {
  // Main menu: 22 x 18 cells at (4, 1); item k on row k + 2, its mark in column 24.
  struct Case {
    int item;
    std::string text;
    bool (*on)();
  };
  const Case cases[] = {
      {9, "Log soundtrack    ", [] { return LogSound(3) == 1; }},
      {10, "Hit MIDI drums    ", [] { return (Mode & kMIDIDrums) != 0; }},
  };
  MarkMachine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    const bool before = c.on();
    const int moves = Choose(kMain, 1, c.item);
    Choose(kMain, c.item, c.item);
    ScriptKey(kKeyEsc);
    RunMenu();
    EXPECT_EQ(c.on(), before);  // toggled twice
    ASSERT_EQ(ScriptFrames().size(), 3u + moves);
    const Picture first = Frame(moves), once = Frame(moves + 1), twice = Frame(moves + 2);
    EXPECT_EQ(Text(first, 6, c.item + 2, 19), c.text + (before ? kCheck : ' '));
    EXPECT_EQ(Text(once, 6, c.item + 2, 19), c.text + (before ? ' ' : kCheck));
    EXPECT_EQ(Text(twice, 6, c.item + 2, 19), c.text + (before ? kCheck : ' '));
    EXPECT_TRUE(CellShows(once, 5, c.item + 2, kGlyphPointer));
  }
  EXPECT_EQ(ResetSeen(), 0);
}

TEST_F(MenuTest, ItemsThatCloseTheMenu) {
  struct Case {
    int click;  // a blank row clicked first, 0 for none
    std::vector<uint32_t> keys;
    bool reset;
    int quit;
  };
  const Case cases[] = {
      {0, {kKeyEsc}, false, 0},
      {8, {kKeyEsc}, false, 0},                           // a blank row does nothing
      {0, {kKeyUp, kKeyEnter}, false, 0},                 // "Done", reached by wrapping around
      {0, {kKeyUp, kKeyUp, kKeyUp, kKeyEnter}, true, 0},  // "Reset emulator"
      {0, {kKeyUp, kKeyUp, kKeyEnter}, false, 1},         // "Quit emulator"
  };
  // The reset keeps the settings as they are, buffer sizes included.
  const uint32_t mode = 0x12345678;
  ResetMachine(mode, 14, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    MarkMachine();
    QuitFlag = 0;
    if (c.click) Click(kMain, c.click);
    for (uint32_t key : c.keys) ScriptKey(key);
    RunMenu();
    EXPECT_EQ(ResetSeen(), c.reset ? 1 : 0);
    EXPECT_EQ(QuitFlag, c.quit);
    EXPECT_EQ(Mode, mode);
    EXPECT_EQ(PROMBits, 14);
    EXPECT_EQ(SRAMBits, 16);
  }
}

TEST_F(MenuTest, ThePointerPassesOverTheBlankRows) {
  const int items[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 1};  // Down all the way round
  for (size_t i = 1; i < std::size(items); ++i) ScriptKey(kKeyDown);
  ScriptKey(kKeyUp);  // and Up from the first item to the last
  ScriptKey(kKeyEsc);
  RunMenu();
  ASSERT_EQ(ScriptFrames().size(), std::size(items) + 1);
  for (size_t i = 0; i < std::size(items); ++i) EXPECT_TRUE(MainMenuOn(Frame(i), items[i])) << i;
  EXPECT_TRUE(MainMenuOn(Last(), 15));
}

TEST_F(MenuTest, EscGoesBackOneLevelAndOnlyTheMainMenuClosesOnIt) {
  struct Case {
    const char* name;
    int item;          // of the main menu
    const Page* page;  // null for the load selector
    int inner;         // the page's item that opens a dialog, 0 for none
  } cases[] = {
      {"load selector", 1, nullptr, 0},        {"Save File", 2, &kSave, 0},
      {"Save File's selector", 2, &kSave, 4},  {"Hardware Options", 4, &kHardware, 0},
      {"FlashROM ID entry", 4, &kHardware, 7}, {"Audio Options", 5, &kAudio, 0},
      {"Input Options", 6, &kInput, 0},        {"Cheat Codes", 7, &kCheat, 0},
      {"New cheat entry", 7, &kCheat, 5},
  };
  MarkMachine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    const uint32_t mode = Mode;
    Choose(kMain, 1, c.item);
    if (c.inner) {
      Choose(*c.page, 1, c.inner);
      ScriptKey(kKeyEsc);  // the dialog: back to the page
    }
    ScriptKey(kKeyEsc);  // the page: back to the main menu
    ScriptKey(kKeyEsc);  // the main menu closes
    RunMenu();
    if (c.inner) {
      const Picture page = Frame(ScriptFrames().size() - 2);
      EXPECT_TRUE(CellShows(page, c.page->col, c.page->top + c.inner - 1, kGlyphPointer));
    }
    EXPECT_TRUE(MainMenuOn(Last(), c.item));
    EXPECT_EQ(Mode, mode);
  }
  EXPECT_EQ(ResetSeen(), 0);
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(MenuTest, LoadFileOpensTheNameChosen) {
  std::ofstream("codes.cht") << "12000100 0000ABCD\n";

  // A cancelled selector opens nothing and goes back to the main menu.
  Choose(kMain, 1, 1);
  ScriptKey(kKeyEsc);
  ScriptKey(kKeyEsc);
  RunMenu();
  EXPECT_EQ(CheatCount, 0);
  EXPECT_TRUE(MainMenuOn(Last(), 1));

  ScriptReset();
  SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
  Choose(kMain, 1, 1);
  Type("codes.cht");
  RunMenu();
  EXPECT_EQ(CheatLines(), std::vector<std::string>{"12000100 0000ABCD"});
  EXPECT_FALSE(ShowsError("Cannot load file."));

  ScriptReset();
  SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
  Choose(kMain, 1, 1);
  Type("missing.gba");
  ScriptKey(kKeyEnter);  // closes the error box
  RunMenu();
  EXPECT_TRUE(ShowsError("Cannot load file."));
  EXPECT_EQ(CheatCount, 1);  // the failed load changed nothing
}

// ---- Save File page ----

class SaveFileTest : public MenuTest {
 protected:
  // Main menu item 2, then the page's item, then the name typed in the selector.
  void Save(int item, const std::string& name) {
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    Choose(kMain, 1, 2);
    Choose(kSave, 1, item);
    Type(name);
  }
};

TEST_F(SaveFileTest, AStateThatCannotBeSavedIsReported) {
  Save(1, "nowhere/state.sta");
  ScriptKey(kKeyEnter);
  RunMenu();
  EXPECT_TRUE(ShowsError("Cannot save state.", std::strerror(ENOENT)));
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(SaveFileTest, VBASaveWritesTheBackupAsItIs) {
  const size_t size = size_t{1} << SRAMBits;
  for (size_t i = 0; i < size; ++i) SRAMBuf[i] = static_cast<uint8_t>(i * 7);
  Save(2, "game.sav");
  RunMenu();
  EXPECT_EQ(testfiles::ReadAll("game.sav"), std::vector<uint8_t>(SRAMBuf, SRAMBuf + size));

  Save(2, "nowhere/game.sav");
  ScriptKey(kKeyEnter);
  RunMenu();
  EXPECT_TRUE(ShowsError("Cannot save in VBA format."));
}

TEST_F(SaveFileTest, GameSharkCheatsAreWrittenEncryptedAndTheListStaysPlain) {
  Mode = WithCheatFormat(Mode, kCheatsCodeBreaker);
  for (int format : {kCheatsGSv1, kCheatsGSv3}) {
    SCOPED_TRACE(format);
    SetCheats(kPlain);
    Save(format == kCheatsGSv1 ? 4 : 5, "codes.gsa");
    RunMenu();
    std::string want;
    for (const std::string& line : Lines(Shown(kPlain, format))) want += line + "\n";
    const std::vector<uint8_t> file = testfiles::ReadAll("codes.gsa");
    EXPECT_EQ(std::string(file.begin(), file.end()), want);
    EXPECT_EQ(CheatLines(), Lines(kPlain));
    EXPECT_EQ(CheatFormat(Mode), kCheatsCodeBreaker);
  }
  Save(4, "nowhere/codes.gsa");
  ScriptKey(kKeyEnter);
  RunMenu();
  EXPECT_TRUE(ShowsError("Cannot save GameShark cheats."));
}

TEST_F(SaveFileTest, MIDISoundtrackBecomesTheLogNameAndStartsLogging) {
  Save(7, "song.mid");
  RunMenu();
  EXPECT_STREQ(LogFileName, "song.mid");
  EXPECT_EQ(LogSound(3), 1);
  EXPECT_TRUE(std::filesystem::exists("song.mid"));
}

TEST_F(SaveFileTest, BlankRowsAndCancelledSelectorsDoNothing) {
  Choose(kMain, 1, 2);
  Click(kSave, 3);  // a blank row: nothing happens
  ScriptKey(kKeyEsc);
  ScriptKey(kKeyEsc);
  RunMenu();
  EXPECT_TRUE(CellShows(Frame(ScriptFrames().size() - 2), kSave.col, kSave.top, kGlyphPointer));
  for (int item : {1, 2, 4, 7}) {
    SCOPED_TRACE(item);
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    Choose(kMain, 1, 2);
    Choose(kSave, 1, item);
    ScriptKey(kKeyEsc);  // the selector: back to the page, on the item
    ScriptKey(kKeyEsc);  // the page: back to the main menu
    ScriptKey(kKeyEsc);
    RunMenu();
    EXPECT_TRUE(CellShows(Frame(ScriptFrames().size() - 2), kSave.col, kSave.top + item - 1, kGlyphPointer));
    EXPECT_TRUE(MainMenuOn(Last(), 2));
  }
  EXPECT_EQ(LogSound(3), 0);
  EXPECT_STREQ(LogFileName, "LOG.MID");
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

// ---- Hardware, Audio and Input Options ----

struct OptionCase {
  const char* name;
  uint32_t mode;  // Mode when the page opens
  int32_t prom;   // PROMBits when the page opens
  std::vector<int> items;
  bool esc;  // leave by Esc instead of "Done"
  uint32_t want_mode;
  int32_t want_prom;
  bool reset;
};

class MenuOptionsTest : public MenuTest {
 protected:
  // Opens the page (main menu item), chooses the items (a blank one by a
  // click) and leaves the page: Esc goes back to the main menu, which a second
  // Esc closes.
  void RunPage(int item, const Page& page, int done, const OptionCase& c) {
    SCOPED_TRACE(c.name);
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    ResetMachine(c.mode, c.prom, 17);
    MarkMachine();
    Choose(kMain, 1, item);
    int at = 1;
    for (int chosen : c.items) {
      if (page.Blank(chosen)) {
        Click(page, chosen);
        continue;
      }
      Choose(page, at, chosen);
      at = chosen;
    }
    if (c.esc) {
      ScriptKey(kKeyEsc);
      ScriptKey(kKeyEsc);
    } else {
      Choose(page, at, done);
    }
    RunMenu();
    if (c.esc) {
      EXPECT_TRUE(MainMenuOn(Last(), item));
    }
    EXPECT_EQ(Mode, c.want_mode);
    EXPECT_EQ(PROMBits, c.want_prom);
    EXPECT_EQ(SRAMBits, 17);
    EXPECT_EQ(ResetSeen(), c.reset ? 1 : 0);
    // The serial EEPROM buffer follows the address bits only through a reset.
    EXPECT_EQ(EEPROM.AddrBits, c.want_prom);
  }
};

TEST_F(MenuOptionsTest, HardwareOptionsResetOnlyForChipChanges) {
  const uint32_t m = kDefaultMode;  // clock, guess and CMP on
  const uint32_t tilt = (m & ~kRTC) | kTilt;
  const OptionCase cases[] = {
      {"14bit EEPROM, Esc", m, 6, {5}, true, m, 14, true},
      {"14bit EEPROM, Done", m, 6, {5}, false, m, 14, true},
      {"6bit EEPROM from 16 bits", m, 16, {4}, false, m, 6, true},
      {"6bit EEPROM again", m, 6, {4}, false, m, 6, false},
      {"14bit and back to 6bit", m, 6, {5, 4}, false, m, 6, false},
      {"clock while tilt is on", tilt, 6, {1}, false, m, 6, true},
      {"tilt while the clock is on", m, 6, {2}, true, tilt, 6, true},
      {"clock off and on", m, 6, {1, 1}, false, m, 6, false},
      {"guess only", m, 6, {9}, false, m ^ kGuess, 6, false},
      {"CMP only, Esc", m, 6, {10}, true, m ^ kCMP, 6, false},
      {"guess, CMP and a sound method kept",
       m | 0x300,
       6,
       {9, 10},
       false,
       (m | 0x300) ^ kGuess ^ kCMP,
       6,
       false},
  };
  for (const OptionCase& c : cases) RunPage(4, kHardware, 12, c);
}

TEST_F(MenuOptionsTest, HardwareMarksFollowTheChoices) {
  // Hardware page: 23 x 15 cells at (3, 2); item k on row k + 3, marks in column 24.
  Mode = (kDefaultMode & ~kRTC) | kTilt;
  Choose(kMain, 1, 4);
  Choose(kHardware, 1, 1);
  ScriptKey(kKeyEsc);
  ScriptKey(kKeyEsc);
  RunMenu();
  // The last picture is the main menu again.
  const Picture before = Frame(ScriptFrames().size() - 3), after = Frame(ScriptFrames().size() - 2);
  EXPECT_EQ(Text(before, 5, 4, 20), std::string("Real-time clock     "));
  EXPECT_EQ(Text(before, 5, 5, 20), std::string("Tilt sensor chip   ") + kCheck);
  EXPECT_EQ(Text(after, 5, 4, 20), std::string("Real-time clock    ") + kCheck);
  EXPECT_EQ(Text(after, 5, 5, 20), std::string("Tilt sensor chip    "));
  EXPECT_EQ(Text(after, 5, 7, 20), std::string("6bit EEPROM chip   ") + kCheck);
  EXPECT_EQ(Text(after, 5, 10, 20), "FlashROM ID     D4BF");
  EXPECT_TRUE(CellShows(after, 4, 4, kGlyphPointer));
}

TEST_F(MenuOptionsTest, FlashIDEntry) {
  const struct {
    std::vector<uint32_t> keys;
    uint32_t id;
  } cases[] = {
      {{'0', '9', 'C', '2', kKeyEnter}, 0x09C2},
      {{'1', 'c', '2', 'G', '3', kKeyEnter}, 0x123},   // only upper-case hexadecimal digits
      {{'1', '2', '3', '4', '5', kKeyEnter}, 0x1234},  // four at most
      {{'0', kKeyEnter}, 0xD4BF},                      // 0 changes nothing
      {{kKeyEnter}, 0xD4BF},
      {{'1', '2', kKeyEsc}, 0xD4BF},
      {{'1', kKeyBackspace, kKeyBackspace}, 0xD4BF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.size());
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    MarkMachine();
    FlashID = 0xD4BF;
    Choose(kMain, 1, 4);
    Choose(kHardware, 1, 7);
    for (uint32_t key : c.keys) ScriptKey(key);
    ScriptKey(kKeyEsc);
    ScriptKey(kKeyEsc);
    RunMenu();
    const Picture page = Frame(ScriptFrames().size() - 2);  // the last is the main menu
    EXPECT_EQ(FlashID, c.id);
    EXPECT_EQ(ResetSeen(), 0);
    EXPECT_EQ(Mode, kDefaultMode);
    char shown[24];
    std::snprintf(shown, sizeof shown, "FlashROM ID     %04X", c.id);
    EXPECT_EQ(Text(page, 5, 10, 20), shown);
    EXPECT_TRUE(CellShows(page, 4, 10, kGlyphPointer));
  }
}

TEST_F(MenuOptionsTest, AudioOptionsResetWhenTheMethodChanges) {
  const uint32_t m = kDefaultMode;  // method 2, "Render sound well"
  const uint32_t method = ~0x300u;
  const OptionCase cases[] = {
      {"the marked method", m, 6, {3}, false, m, 6, false},
      {"fast", m, 6, {4}, false, (m & method) | 0x300, 6, true},
      {"auto, Esc", m, 6, {2}, true, (m & method) | 0x100, 6, true},
      {"off", m, 6, {1}, false, m & method, 6, true},
      {"fast and back", m, 6, {4, 3}, false, m, 6, false},
      {"nothing, Esc", m | kGuess, 14, {}, true, m | kGuess, 14, false},
  };
  for (const OptionCase& c : cases) RunPage(5, kAudio, 6, c);
}

TEST_F(MenuOptionsTest, InputOptionsToggleAutofireAtOnce) {
  const uint32_t m = kDefaultMode;
  const OptionCase cases[] = {
      {"FIRE-A", m, 6, {1}, false, m ^ (1u << 16), 6, false},
      {"FIRE-B", m, 6, {2}, false, m ^ (1u << 17), 6, false},
      {"FIRE-L", m, 6, {3}, false, m ^ (1u << 25), 6, false},
      {"FIRE-R, Esc", m, 6, {4}, true, m ^ (1u << 24), 6, false},
      {"all off again", m | 0x03030000, 6, {1, 2, 3, 4}, false, m, 6, false},
      {"blank row", m, 6, {5}, true, m, 6, false},
  };
  for (const OptionCase& c : cases) RunPage(6, kInput, 6, c);
}

// ---- Cheat Codes page ----

class CheatPageTest : public MenuTest {
 protected:
  // Main menu item 7; the page then starts on its first item.
  void Open() {
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    Choose(kMain, 1, 7);
  }
  // Esc leaves the page for the main menu, whose picture is then the last; a
  // second Esc closes the menu.
  void Leave() {
    ScriptKey(kKeyEsc);
    ScriptKey(kKeyEsc);
  }
  // The page's last picture when it was left by Esc.
  Picture PageFrame() const { return Frame(ScriptFrames().size() - 2); }
  // Cheat page: 20 x 16 cells at (5, 2); while unscrolled item k is on row
  // k + 3, its text from column 7 and its mark in column 23.
  std::vector<std::string> ShownCheats(const Picture& p, int count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(Text(p, 7, 12 + i, 17));
    return lines;
  }
};

TEST_F(CheatPageTest, OpeningAndLeavingKeepsTheListAndTheSwitch) {
  for (int format : {kCheatsPlain, kCheatsGSv1, kCheatsGSv3, kCheatsCodeBreaker}) {
    for (uint32_t leave : {kKeyEsc, kKeyEnter}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " leave " << leave);
      Mode = WithCheatFormat(kDefaultMode, format);
      SetCheats(kPlain);
      CheatsSwitch(1);
      Open();
      if (leave == kKeyEnter)
        Choose(kCheat, 1, 7);  // "Done"
      else
        Leave();
      RunMenu();
      EXPECT_EQ(CheatLines(), Lines(kPlain));
      EXPECT_EQ(CheatsOn, 1);
      EXPECT_EQ(CheatFormat(Mode), format);
      // Shown as the device prints them, with the marks of switch and format.
      const Picture page = leave == kKeyEnter ? Last() : PageFrame();
      EXPECT_EQ(ShownCheats(page, 2), Lines(Shown(kPlain, format)));
      EXPECT_EQ(Text(page, 7, 4, 17), std::string("Enabled         ") + kCheck);
      for (int f = 1; f <= 3; ++f) EXPECT_EQ(Text(page, 23, 4 + f, 1)[0], f == format ? kCheck : ' ');
    }
  }
}

TEST_F(CheatPageTest, FormatSwitchesKeepTheCodesMeaning) {
  const struct {
    int from, item, to;
  } cases[] = {
      {kCheatsGSv1, 3, kCheatsGSv3},         {kCheatsGSv3, 2, kCheatsGSv1},
      {kCheatsGSv1, 2, kCheatsPlain},        {kCheatsGSv1, 4, kCheatsCodeBreaker},
      {kCheatsCodeBreaker, 4, kCheatsPlain}, {kCheatsCodeBreaker, 3, kCheatsGSv3},
      {kCheatsPlain, 2, kCheatsGSv1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Mode = WithCheatFormat(kDefaultMode, c.from);
    SetCheats(kPlain);
    Open();
    Choose(kCheat, 1, c.item);
    Leave();
    RunMenu();
    EXPECT_EQ(CheatFormat(Mode), c.to);
    EXPECT_EQ(CheatLines(), Lines(kPlain));
    EXPECT_EQ(ShownCheats(Frame(ScriptFrames().size() - 3), 2), Lines(Shown(kPlain, c.from)));
    EXPECT_EQ(ShownCheats(PageFrame(), 2), Lines(Shown(kPlain, c.to)));
  }
}

TEST_F(CheatPageTest, NewCheatsAreTakenInTheFormShown) {
  const struct {
    int format;
    const char* typed;
    bool taken;
  } cases[] = {
      {kCheatsGSv1, "01234567 89ABCDEF", true},  {kCheatsGSv3, "01234567 89abcdef", true},
      {kCheatsPlain, "12000100 0000ABCD", true}, {kCheatsCodeBreaker, "82000100 00000063", true},
      {kCheatsGSv1, "12345678", false},          {kCheatsGSv1, "hello", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Mode = WithCheatFormat(kDefaultMode, c.format);
    SetCheats(kPlain);
    Open();
    Choose(kCheat, 1, 5);
    Type(c.typed);
    Leave();
    RunMenu();
    std::vector<Cheat> want = kPlain;
    if (c.taken) {
      Cheat typed{};
      ASSERT_EQ(std::sscanf(c.typed, "%X %X", &typed.Code, &typed.Value), 2);
      if (c.format != kCheatsCodeBreaker) DecryptCheats(&typed, 1, c.format);
      want.push_back(typed);
    }
    EXPECT_EQ(CheatLines(), Lines(want));
  }
}

TEST_F(CheatPageTest, AFullListTakesNoNewCheat) {
  std::vector<Cheat> full;
  for (uint32_t i = 0; i < kMaxCheats; ++i) full.push_back({0x12000000 + 2 * i, i, 0});
  Mode = WithCheatFormat(kDefaultMode, kCheatsPlain);
  SetCheats(full);
  Open();
  Choose(kCheat, 1, 5);  // the page comes straight back: no text entry
  Leave();
  RunMenu();
  EXPECT_EQ(CheatLines(), Lines(full));
}

TEST_F(CheatPageTest, ChoosingACheatDeletesIt) {
  std::vector<Cheat> list;
  for (uint32_t i = 0; i < 20; ++i) list.push_back({0x12000000 + 2 * i, i, 0});
  Mode = WithCheatFormat(kDefaultMode, kCheatsPlain);
  for (int index : {0, 1, 14, 19}) {  // the last two are reached by scrolling
    SCOPED_TRACE(index);
    SetCheats(list);
    Open();
    Choose(kCheat, 1, 9 + index);
    Leave();
    RunMenu();
    std::vector<Cheat> want = list;
    want.erase(want.begin() + index);
    EXPECT_EQ(CheatLines(), Lines(want));
  }
}

TEST_F(CheatPageTest, DeletingTheOnlyCheatLeavesCheatsOff) {
  Mode = WithCheatFormat(kDefaultMode, kCheatsGSv1);
  SetCheats({kPlain[0]});
  CheatsSwitch(1);
  Open();
  Choose(kCheat, 1, 9);
  Leave();
  RunMenu();
  EXPECT_EQ(CheatCount, 0);
  EXPECT_EQ(CheatsOn, 0);
  EXPECT_EQ(CheatsSwitch(1), 0);
}

TEST_F(CheatPageTest, EnabledSwitchesCheatsWhenLeaving) {
  Mode = WithCheatFormat(kDefaultMode, kCheatsGSv3);
  SetCheats(kPlain);
  Open();
  Choose(kCheat, 1, 1);
  Choose(kCheat, 1, 7);
  RunMenu();
  EXPECT_EQ(CheatsOn, 1);
  EXPECT_EQ(Text(Frame(ScriptFrames().size() - 2), 7, 4, 17), std::string("Enabled         ") + kCheck);
  EXPECT_EQ(CheatLines(), Lines(kPlain));
}

TEST_F(CheatPageTest, AClickBelowTheLastItemChangesNothing) {
  Mode = WithCheatFormat(kDefaultMode, kCheatsPlain);
  SetCheats({kPlain[0]});
  Open();
  // The rows below the ninth item are empty: a click on the thirteenth gives
  // 13, past the list.
  ScriptMouse(kMouseLeft | (16 * 8 + 4) << kMouseYShift | 8 * 8);
  Leave();
  RunMenu();
  EXPECT_EQ(CheatLines(), Lines({kPlain[0]}));
}

}  // namespace
