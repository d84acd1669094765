/*
 * Tests the list of recently opened cartridges. WithRecent is a pure function from the old list
 * and an opened path to the new list. Through the desktop fixture, a successful InsertCartridge
 * stores the list in the settings "Recent0" onward and shows it in the File menu after Quit.
 * ShowRecentFiles drops files that no longer exist. The Home key and the recent menu commands open
 * entries, and dropped files open when File > Open would take their kind.
 */
#include "frontend/recent.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "desktop_fixture.h"
#include "frontend/frontend.h"
#include "frontend/settings.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

// The opened path goes first. It is made absolute against the working directory and ".." is
// removed, so "/g/x/../a.gba" matches the existing "/g/a.gba" and is not added twice. An earlier
// copy is removed. With ten entries already, the oldest ("9") drops off.
TEST(RecentList, NewestFirstAbsoluteWithoutDuplicatesAndAtMostTen) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    List before;
    std::string opened;
    List after;
  } cases[] = {
      {{}, "/g/a.gba", {"/g/a.gba"}},
      {{"/g/a.gba", "/g/b.gba"}, "/g/b.gba", {"/g/b.gba", "/g/a.gba"}},
      {{"/g/a.gba"}, "/g/x/../a.gba", {"/g/a.gba"}},
      {{"/g/a.gba"}, "rel/c.gba", {cwd + "/rel/c.gba", "/g/a.gba"}},
      {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "/new", {"/new", "0", "1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WithRecent(c.before, c.opened), c.after) << c.opened;
}

class RecentTest : public DesktopTest {
 protected:
  // The File menu's recent items as shown: texts of the visible ones.
  static List Shown() {
    List shown;
    for (const HeadlessMenuItem& item : HeadlessMenus()[0].items)
      if (item.command >= kCmdRecent && item.command < kCmdRecent + kRecentFiles && !item.text.empty())
        shown.push_back(item.text);
    return shown;
  }
  static std::string Setting(int i) {
    char text[4096];
    return GetSettingText(("Recent" + std::to_string(i)).c_str(), text, sizeof text) ? text : "<none>";
  }
  const std::string first_ = testfiles::RomPath("machine_display.gba");
  const std::string second_ = testfiles::RomPath("mirl_demo.gba");
};

// Items are numbered "&1 ", "&2 "... and the newest opened comes first. The unused third slot is
// stored as an empty string. The recent items follow Quit and a separator (command 0), and the ten
// of them end the menu.
TEST_F(RecentTest, OpenedCartridgesAreStoredAndListedAfterTheFileMenusItems) {
  EXPECT_TRUE(Shown().empty()) << "nothing opened yet: the items are hidden";
  ASSERT_NE(InsertCartridge(first_.c_str()), 0u);
  ASSERT_NE(InsertCartridge(second_.c_str()), 0u);
  EXPECT_EQ(Shown(), (List{"&1 " + second_, "&2 " + first_}));
  EXPECT_EQ(Setting(0), second_);
  EXPECT_EQ(Setting(1), first_);
  EXPECT_EQ(Setting(2), "");
  const auto& file = HeadlessMenus()[0].items;
  const auto quit = std::find_if(file.begin(), file.end(), [](const auto& i) { return i.command == kCmdQuit; });
  ASSERT_NE(quit, file.end());
  const auto recent = std::find_if(quit, file.end(), [](const auto& i) { return i.command == kCmdRecent; });
  ASSERT_NE(recent, file.end()) << "after Quit";
  EXPECT_EQ(std::prev(recent)->command, 0) << "after a separator";
  EXPECT_EQ(std::prev(file.end())->command, kCmdRecent + 9) << "the last items of the menu";

  EXPECT_EQ(InsertCartridge("/no/such/cartridge.gba"), 0u);
  EXPECT_EQ(Setting(0), second_) << "a file that did not load is not listed";
}

TEST_F(RecentTest, FilesThatAreGoneLeaveTheListWhenItIsShown) {
  // The process id in the directory name keeps parallel runs from sharing files.
  const fs::path dir = fs::temp_directory_path() / ("mirl-recent-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string kept = (dir / "R&D.gba").string();
  std::ofstream(kept) << "x";
  PutSettingText("Recent0", "/no/such/game.gba");
  PutSettingText("Recent1", kept.c_str());
  ShowRecentFiles();
  // The kept file moves up to Recent0 and the missing one is dropped from the settings as well.
  // The "&" in the name is doubled in the menu text only.
  EXPECT_EQ(Shown(), List{"&1 " + (dir / "R&&D.gba").string()}) << "a menu would take & for a mnemonic";
  EXPECT_EQ(Setting(0), kept);
  EXPECT_EQ(Setting(1), "");
  fs::remove_all(dir);
}

// Opening a recent entry moves it to the top. That is why kCmdRecent + 1 opens the other cartridge
// each time it is chosen. After LoadCartridge(nullptr) leaves no cartridge loaded, Home reopens
// the first entry. An empty slot such as kCmdRecent + 5 gives the same message as an empty list.
TEST_F(RecentTest, HomeOpensTheFirstAndTheMenuItemsTheirOwn) {
  const auto running = [] { return fs::path(StateName ? StateName : "").stem().string(); };
  Press(kVkHome);
  EXPECT_STREQ(ShownMessage(), "No recent file");
  ASSERT_NE(InsertCartridge(first_.c_str()), 0u);
  ASSERT_NE(InsertCartridge(second_.c_str()), 0u);
  Command(kCmdRecent + 1);
  EXPECT_EQ(running(), "machine_display");
  EXPECT_EQ(Shown(), (List{"&1 " + first_, "&2 " + second_}));
  Command(kCmdRecent + 1);
  EXPECT_EQ(running(), "mirl_demo");
  LoadCartridge(nullptr);
  ASSERT_EQ(ROMImage, nullptr);
  Press(kVkHome);
  EXPECT_NE(ROMImage, nullptr);
  EXPECT_EQ(running(), "mirl_demo");
  Command(kCmdRecent + 5);
  EXPECT_STREQ(ShownMessage(), "No recent file");
}

// The extension is matched without regard to case, and for "a.gba.gz" by its last part. A name
// that is only ".gba", a name with no dot, and a directory called "g.gba" are refused. The refusal
// message names the file only, without its directory.
TEST_F(RecentTest, DroppedFilesOfTheKindsFileOpenTakesAreOpened) {
  struct Case {
    const char* name;
    int opened;
  } cases[] = {{"/g/a.gba", 1}, {"/g/A.GBA", 1}, {"/g/a.gba.gz", 1}, {"/g/a.zip", 1}, {"/g/a.sta", 1},
               {"/g/a.cht", 1}, {"/g/a.ips", 1},  {"/g/a.ups", 1},    {"/g/a.bps", 1}, {"/g/notes.txt", 0},
               {"/g/.gba", 0},  {"/g/gba", 0},    {"/g.gba/readme", 0}};
  for (const Case& c : cases) {
    ClearMessage();
    EXPECT_EQ(OpenDroppedFile(c.name), c.opened) << c.name;
    if (!c.opened) {
      EXPECT_STREQ(ShownMessage(), ("Cannot open " + fs::path(c.name).filename().string()).c_str());
    }
  }
  // Through the window's event: the cartridge opens.
  HostAddDroppedFile(first_.c_str());
  Post(HostEventKind::kDrop);
  EXPECT_EQ(fs::path(StateName ? StateName : "").stem().string(), "machine_display");
}

}  // namespace
