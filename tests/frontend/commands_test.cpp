#include <cstring>
#include <functional>
#include <string>

#include "desktop_fixture.h"
#include "frontend/frontend.h"
#include "cart/cart.h"
#include "cart/cheats.h"
#include "cart/savefile.h"
#include "frontend/settings.h"
#include "machine/io.h"
#include "machine/ports.h"
#include "machine/scanline.h"
#include "support/files.h"
#include "support/screen_text.h"

namespace {

using CommandsTest = DesktopTest;
using screen_text::CellShows;
using screen_text::Picture;
using screen_text::Text;

TEST_F(CommandsTest, EachMenuCommandChangesTheMachineSettings) {
  struct Case {
    int command;
    std::function<bool()> done;
    const char* what;
  } cases[] = {
      {158, [] { return UPeriod == 35 && FrameTimerPeriod == 1000 / 21 && MenuMark(158) && !MenuMark(160); },
       "draw 35 %"},
      {161, [] { return UPeriod == 100 && FrameTimerPeriod == 16 && MenuMark(161); }, "draw all"},
      {163,
       [] { return VideoType == 50 && MenuMark(163) && !MenuMark(164) && FrameTimerPeriod == 1000 / 37; },
       "50 frames"},
      {164, [] { return VideoType == 0 && !MenuMark(164) && FrameTimerPeriod == 0; }, "60 again: unpaced"},
      {166, [] { return Mode == (kDefaultMode | 1u << 16); }, "autofire A"},
      {167, [] { return Mode == (kDefaultMode | 1u << 17); }, "autofire B"},
      {168, [] { return Mode == (kDefaultMode | 1u << 24); }, "autofire R"},
      {169, [] { return Mode == (kDefaultMode | 1u << 25); }, "autofire L"},
      {170, [] { return Mode == (kDefaultMode | kModeMIDIDrums); }, "drums"},
      {173, [] { return Mode == (kDefaultMode & ~kModeGuessHW); }, "guess hardware"},
      {174, [] { return Mode == (kDefaultMode & ~kModeCheckCart); }, "check CMP"},
      {172, [] { return PROMBits == 14; }, "14-bit EEPROM"},
      {175, [] { return (Mode & 0x300) == 0; }, "no wave rendering"},
      {176, [] { return (Mode & 0x300) == 0x100; }, "auto"},
      {178, [] { return (Mode & 0x300) == 0x300; }, "fast"},
      {179, [] { return (Mode & (kModeRTC | kModeTilt)) == 0; }, "clock off"},
      {180, [] { return (Mode & (kModeRTC | kModeTilt)) == kModeTilt; }, "tilt on, clock off"},
      {182, [] { return (Mode & 0xC00) == 0x400; }, "GameShark v1"},
      {183, [] { return (Mode & 0xC00) == 0; }, "v3 again: none"},
      {184, [] { return (Mode & 0xC00) == 0xC00; }, "CodeBreaker"},
      {900, [] { return QuitFlag == 1 && !HostHasWindow(); }, "quit"},
      {902, [] { return WindowWidth == 480 && WindowHeight == 320; }, "2:1"},
      {903, [] { return WindowWidth == 720 && WindowHeight == 480; }, "3:1"},
      {905, [] { return FullScreenRequest == 1; }, "full screen"},
      {906, [] { return SndRate == 0 && MenuMark(906) && !MenuMark(909) && UseSound == 22050; }, "no sound"},
      {907, [] { return SndRate == 1 && MenuMark(907); }, "MIDI"},
      {908, [] { return SndRate == 11025 && UseSound == 11025 && MenuMark(908); }, "11 kHz"},
      {910, [] { return SndRate == 44100 && UseSound == 44100; }, "44 kHz"},
      {913, [] { return SndDelay == 50 && MenuMark(913) && !MenuMark(914); }, "50 ms"},
      {918, [] { return SaveCPU == 1 && MenuMark(918); }, "sleep"},
      {925, [] { return Effects == kEffectSoften && MenuMark(925); }, "soften"},
      {926, [] { return Effects == kEffectTV && MenuMark(926); }, "TV"},
      {927, [] { return Effects == kEffectLCD && MenuMark(927); }, "LCD"},
      {160, [] { return UPeriod == 75 && Mode == kDefaultMode && VideoType == 60; }, "75 % as before"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Command(c.command);
    EXPECT_TRUE(c.done()) << c.command << " " << c.what;
  }
}

TEST_F(CommandsTest, HelpItemsOpenTheirPagesAndAboutShowsTheVersion) {
  for (int command : {930, 921, 922, 923}) Command(command);
  EXPECT_EQ(HeadlessUrls(),
            (std::vector<std::string>{kAndroidUrl, kDocumentationUrl, kWebSiteUrl, kAuthorUrl}));
  Command(153);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].caption, "About Mirl");
  EXPECT_NE(HeadlessBoxes()[0].text.find("Mirl-Windows 4.5"), std::string::npos);
}

TEST_F(CommandsTest, FileCommandsAskWithTheirTitlesAndReportFailures) {
  PutSetting(".gba", 2);  // no question about the extension
  ScriptFileName("/nowhere/game.gba");
  Command(150);
  ScriptFileName("/nowhere/x.sta");
  Command(156);
  ScriptFileName("/nowhere/y.sta");
  Command(155);
  ScriptFileName("/nowhere/song.mid");
  Command(920);
  Command(150);  // cancelled: nothing happens
  const auto& dialogs = HeadlessFileDialogs();
  ASSERT_EQ(dialogs.size(), 5u);
  EXPECT_EQ(dialogs[0].title, "Open GameBoy Advance File");
  EXPECT_EQ(dialogs[0].filters,
            "Supported Files (*.gba,*.sta)|*.gba;*.gba.gz;*.sta;*.sta.gz|"
            "Cartridges (*.gba,*.gba.gz,*.zip)|*.gba;*.gba.gz;*.zip|Patches (*.ips,*.ups,*.bps)|*.ips;*.ups;*.bps|"
            "Cheat Lists (*.cht)|*.cht|All Files (*.*)|*.*|");
  EXPECT_EQ(dialogs[1].title, "Load .STA Snapshot");
  EXPECT_EQ(dialogs[1].save, 0);
  EXPECT_EQ(dialogs[2].title, "Save .STA Snapshot");
  EXPECT_EQ(dialogs[2].save, 1);
  EXPECT_EQ(dialogs[2].filters, "State Snapshots (*.sta)|*.sta;*.sta.gz|All Files (*.*)|*.*|");
  EXPECT_EQ(dialogs[3].title, "Save MIDI Sountrack");
  EXPECT_EQ(dialogs[3].filters, "MIDI Files (*.mid,*.rmi)|*.mid;*.rmi|All Files (*.*)|*.*|");
  EXPECT_EQ(dialogs[1].start, "/nowhere/game.gba");  // open dialogs start from the last name opened
  EXPECT_EQ(dialogs[3].start, "/nowhere/y.sta");     // save dialogs from the last one saved
  // Nothing in this build loads or saves, so each shows its failure.
  std::vector<std::string> texts;
  for (const HeadlessBox& box : HeadlessBoxes()) {
    EXPECT_EQ(box.caption, "Mirl");
    texts.push_back(box.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Failed loading file.", "Failed loading state.",
                                             "Failed saving state.\nNo such file or directory"}));
}

// The format items read the codes anew: the ROM patches of their old meaning
// must be taken back first, or switching cheats off leaves them in the image.
TEST_F(CommandsTest, CheatFormatItemsTakeBackTheRomPatches) {
  const std::string rom = testfiles::RomPath("machine_display.gba");
  ASSERT_NE(InsertCartridge(rom.c_str()), 0u);
  const std::vector<uint8_t> file = testfiles::ReadAll(rom);
  Mode &= ~(3u << 10);
  CheatList[0] = {0x60000100, 0x1000BEEF, 0};  // ROM halfword at 0x200
  CheatCount = 1;
  ASSERT_EQ(CheatsSwitch(1), 1);
  ASSERT_EQ(ROMImage[0x200], 0xEF);
  for (int item : {kCmdGSv1, kCmdGSv3, kCmdCodeBreaker, kCmdCodeBreaker}) Command(item);
  EXPECT_EQ(CheatFormat(), kCheatsPlain) << "the last item chosen twice";
  Command(kCmdCheats);
  ASSERT_EQ(CheatsSwitch(3), 0);
  EXPECT_EQ(std::vector<uint8_t>(ROMImage, ROMImage + file.size()), file);
  CheatCount = 0;
}

// Both snapshot dialogs propose the cartridge's own snapshot, beside it.
TEST_F(CommandsTest, SnapshotDialogsStartAtTheCartridgesSnapshot) {
  PutSetting(".gba", 2);
  const std::string rom = testfiles::RomPath("machine_display.gba");
  ScriptFileName(rom.c_str());
  Command(kCmdOpen);
  ASSERT_NE(ROMImage, nullptr);
  Command(kCmdSaveState);  // cancelled
  Command(kCmdLoadState);
  const std::string sta = rom.substr(0, rom.size() - 4) + ".sta";
  const auto& dialogs = HeadlessFileDialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1].start, sta) << "save";
  EXPECT_EQ(dialogs[2].start, sta) << "load";
}

// Choosing a file that is not a snapshot must not cost the game in progress.
TEST_F(CommandsTest, ARefusedSnapshotLeavesTheGameRunning) {
  PutSetting(".gba", 2);
  const std::string rom = testfiles::RomPath("machine_display.gba");
  ASSERT_NE(InsertCartridge(rom.c_str()), 0u);
  IntRAM[0x100] = 0x5A;  // the game's progress
  ScriptFileName(rom.c_str());
  Command(kCmdLoadState);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "Failed loading state.");
  EXPECT_EQ(IntRAM[0x100], 0x5A);
}

// What a key did is written into the bottom row of the picture for two seconds.
TEST_F(CommandsTest, KeysConfirmWhatTheyDidOnTheScreen) {
  struct Case {
    int key, flags;
    std::string message;
  } const cases[] = {
      {'9', 0, "Sprites off"},
      {'1', 0, "Tone channel 1 off"},
      {kVkOem6, 0, "Direct sound B on"},  // off in the starting mask
      {kVkNext, 0, "No cheats"},
      {kVkNext, kHostKeyAlt, "Volume 30%"},
      {kVkF1 + 5, 0, "Snapshot not readable"},  // F6 without a snapshot
      {kVkF1 + 10, 0, "Reset"},
  };
  for (const Case& c : cases) {
    Press(c.key, c.flags);
    Release(c.key, c.flags);
    PresentFrame();
    const Picture shown{LastPaint().pixels.data(), LastPaint().sw};
    EXPECT_EQ(Text(shown, 0, 19, static_cast<int>(c.message.size())), c.message);
    EXPECT_TRUE(CellShows(shown, 0, 19, c.message[0], 0x7FFF, 0)) << c.message;
  }
  for (int frame = 1; frame < 2 * VideoType; ++frame) PollKeypad();
  EXPECT_STREQ(ShownMessage(), "Reset");
  PollKeypad();
  EXPECT_EQ(ShownMessage(), nullptr) << "gone after two seconds";
}

// A snapshot or a save file that could not be written says why on the screen,
// the save file at the frame its automatic write failed; a long message goes
// on in the row above.
TEST_F(CommandsTest, WriteFailuresShowTheirReasonOnTheScreen) {
  char stateName[] = "/nowhere/game.sta";
  StateName = stateName;
  Press(kVkF1 + 6, 0);  // F7
  Release(kVkF1 + 6, 0);
  StateName = nullptr;
  EXPECT_EQ(std::string(ShownMessage()), "Snapshot not saved: No such\nfile or directory");
  PresentFrame();
  const Picture shown{LastPaint().pixels.data(), LastPaint().sw};
  EXPECT_EQ(Text(shown, 0, 18, 27), "Snapshot not saved: No such");
  EXPECT_EQ(Text(shown, 0, 19, 17), "file or directory");

  ASSERT_NE(InsertCartridge(testfiles::RomPath("machine_display.gba").c_str()), 0u);
  ASSERT_NE(SRAMBuf, nullptr);
  OpenSave("/nowhere/game.gba", "/nowhere/game.sav", true);
  SRAMBuf[0] ^= 0x5A;  // the game writes its save
  PollKeypad();
  EXPECT_STRNE(ShownMessage(), ("Save not written: No such file\n" "or directory"));
  for (uint32_t f = 0; f < kAutoSaveCheckFrames + kAutoSaveQuietFrames; ++f) AutoSaveFrame();
  PollKeypad();
  EXPECT_STREQ(ShownMessage(), "Save not written: No such file\nor directory") << "at once, not at the end";
  CloseSave();
}

TEST_F(CommandsTest, MarksFollowTheMachineSettingsAtTheNextKeypadPoll) {
  EXPECT_TRUE(MenuMark(kCmdRTC));
  EXPECT_TRUE(MenuMark(kCmdGSv3));
  EXPECT_TRUE(MenuMark(kCmdEEPROM6));
  EXPECT_TRUE(MenuMark(kCmdNoWave + 2));
  EXPECT_TRUE(MenuMark(kCmd60Fps));
  EXPECT_TRUE(MenuMark(kCmdDraw35 + 2));
  EXPECT_EQ(HeadlessMark(kCmdRTC), 1);  // what the window shows

  // Changed as the program changes them, through a reset that sizes the chips.
  Mode = ResetMachine((Mode | 1u << 24 | 0x300) & ~(kModeRTC | 0xC00u), 14, SRAMBits);
  ASSERT_EQ(PROMBits, 14);
  EXPECT_TRUE(MenuMark(kCmdRTC));  // not yet
  PollKeypad();
  EXPECT_FALSE(MenuMark(kCmdRTC));
  EXPECT_TRUE(MenuMark(kCmdAutofireA + 2));
  EXPECT_FALSE(MenuMark(kCmdGSv3));
  EXPECT_TRUE(MenuMark(kCmdEEPROM14));
  EXPECT_FALSE(MenuMark(kCmdEEPROM6));
  EXPECT_TRUE(MenuMark(kCmdWaveFast));
  EXPECT_FALSE(MenuMark(kCmdNoWave + 2));
  EXPECT_EQ(HeadlessMark(kCmdWaveFast), 1);
}

TEST_F(CommandsTest, FastForwardHoldsWhileTheKeyIsDown) {
  for (int key : {int{kVkPrior}, kVkF1 + 8}) {
    Press(key);
    EXPECT_EQ(UPeriod, 10);
    EXPECT_EQ(FastForward, 75);
    Press(key, kHostKeyRepeat);  // still held: nothing more
    EXPECT_EQ(FastForward, 75);
    Release(key);
    EXPECT_EQ(UPeriod, 75);
    EXPECT_EQ(FastForward, 0);
  }
  // Choosing a draw rate meanwhile ends it without going back.
  Press(kVkPrior);
  Command(kCmdDrawAll);
  Release(kVkPrior);
  EXPECT_EQ(UPeriod, 100);
  // Leaving the program while fast-forwarding stores the rate from before.
  SetDrawRate(50);
  Press(kVkPrior);
  ExitWindowFrontEnd();
  EXPECT_EQ(UPeriod, 50);
  EXPECT_EQ(GetSetting("UPeriod", 0), 50u);
}

TEST_F(CommandsTest, SoundKeysToggleTheirChannelsAtTheirOwnVolume) {
  struct Step {
    int key, flags;
    int32_t volume;
    uint32_t mask;
  } steps[] = {
      {'0', 0, 85, 0},
      {'0', 0, 85, 0x800F},
      {'1', 0, 85, 0x800E},
      {'4', 0, 85, 0x8006},
      {kVkOem4, 0, 85, 0x8016},
      {kVkOem6, 0, 85, 0x8036},
      {kVkPrior, kHostKeyAlt, 93, 0x8036},  // Alt+Page Up: louder by 8
      {'1', 0, 85, 0x8037},                 // a sound key restores the keys' own volume
      {kVkNext, kHostKeyAlt, 77, 0x8037},
  };
  for (const Step& s : steps) {
    Press(s.key, s.flags);
    Release(s.key, s.flags);
    EXPECT_EQ(MasterVolume, s.volume) << s.key;
    EXPECT_EQ(VoiceMask, s.mask) << s.key;
  }
  SetMasterMix(250, 1);
  Press(kVkPrior, kHostKeyAlt);
  EXPECT_EQ(MasterVolume, 255);
  SetMasterMix(5, 1);
  Press(kVkNext, kHostKeyAlt);
  EXPECT_EQ(MasterVolume, 0);
  EXPECT_EQ(UPeriod, 75);  // Alt+Page Up is not fast-forward
}

TEST_F(CommandsTest, FunctionAndNumberKeys) {
  struct Case {
    int key, flags;
    std::function<bool()> done;
    const char* what;
  } cases[] = {
      {'5', 0, [] { return HiddenLayers == 1; }, "BG0"},
      {'9', 0, [] { return HiddenLayers == 16; }, "sprites"},
      {kVkF1 + 2, 0, [] { return Mode == (kDefaultMode | 1u << 16); }, "F3: autofire A"},
      {kVkF1 + 2, kHostKeyAlt, [] { return Mode == (kDefaultMode | 1u << 25); }, "Alt+F3: autofire L"},
      {kVkF1 + 3, 0, [] { return Mode == (kDefaultMode | 1u << 17); }, "F4: autofire B"},
      {kVkF1 + 3, kHostKeyAlt, [] { return !HostHasWindow() && QuitFlag && Mode == kDefaultMode; }, "Alt+F4"},
      {kVkEscape, 0, [] { return !HostHasWindow() && QuitFlag; }, "Esc"},
      {kVkF12, 0, [] { return !HostHasWindow() && QuitFlag; }, "F12"},
      {kVkF1, 0, [] { return CPU7.Trace == 1; }, "F1: debugger"},
      {kVkOemPlus, 0, [] { return LightLevel == 5; }, "light up"},
      {kVkReturn, kHostKeyAlt, [] { return FullScreenRequest == 1 && !(InputWord & kInputStart); },
       "Alt+Enter"},
      {kVkReturn, kHostKeyAlt | kHostKeyRepeat, [] { return FullScreenRequest == 0; }, "Alt+Enter repeated"},
      {kVkF1 + 4, 0, [] { return MasterVolume == 85 && VoiceMask == 0x800F; }, "F5: menu, then the mix"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    FullScreenRequest = 0;
    Press(c.key, c.flags);
    EXPECT_TRUE(c.done()) << c.what;
  }
}

TEST_F(CommandsTest, LightSensorKeysStopAtTheirLimits) {
  struct Case {
    int start, key, want;
  } cases[] = {{0, kVkOemMinus, 0},    {4, kVkOemMinus, 0},    {5, kVkOemMinus, 0},   {100, kVkOemMinus, 95},
               {245, kVkOemPlus, 250}, {250, kVkOemPlus, 255}, {255, kVkOemPlus, 255}};
  for (const Case& c : cases) {
    LightLevel = c.start;
    Press(c.key);
    Release(c.key);
    EXPECT_EQ(LightLevel, c.want) << c.start;
  }
}

TEST_F(CommandsTest, KeysAreIgnoredWhileTheDebuggerTraces) {
  CPU7.Trace = 1;
  Press('5');
  Press(kVkEscape);
  EXPECT_EQ(HiddenLayers, 0u);
  EXPECT_TRUE(HostHasWindow());
}

TEST_F(CommandsTest, WindowEventsKeepGeometryAndSilenceWhileInactive) {
  Post(HostEventKind::kMove, 33, 44);
  Post(HostEventKind::kResize, 500, 300);
  EXPECT_EQ(WindowX, 33);
  EXPECT_EQ(WindowWidth, 500);
  EXPECT_EQ(WindowHeight, 300);

  SetMasterMix(85, 0x8003);
  Post(HostEventKind::kActivate, 1);  // activated without having been left: the mix stays
  EXPECT_EQ(VoiceMask, 0x8003u);
  Post(HostEventKind::kActivate, 0);
  EXPECT_EQ(VoiceMask, 0u);
  EXPECT_EQ(Inactive, 1);
  Post(HostEventKind::kActivate, 0);  // told twice: the mask from before stays saved
  Post(HostEventKind::kActivate, 1);
  EXPECT_EQ(VoiceMask, 0x8003u);
  EXPECT_EQ(Inactive, 0);

  Post(HostEventKind::kMenuLoop, 1);
  EXPECT_EQ(VoiceMask, 0u);
  Post(HostEventKind::kMenuLoop, 0);
  EXPECT_EQ(VoiceMask, 0x8003u);

  // Full screen comes back at the next frame after the window is activated again.
  FullScreen = 1;
  Post(HostEventKind::kMove, 1, 2);
  EXPECT_EQ(WindowX, 33);  // full screen: not a window position
  Post(HostEventKind::kActivate, 1);
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(FullScreenRequest, 1);
}

TEST_F(CommandsTest, SleepWhenInactiveWaitsForTheWindowToComeBack) {
  // Deactivated, the pump sleeps and takes scripted events until it is
  // activated again; what comes after stays queued.
  Command(kCmdSleep);
  ScriptKeyDown('A');
  HostEvent activate;
  activate.kind = HostEventKind::kActivate;
  activate.a = 1;
  ScriptEvent(activate);
  ScriptKeyDown('Z');
  Post(HostEventKind::kActivate, 0);
  EXPECT_EQ(Inactive, 0);
  EXPECT_TRUE(InputWord & kInputFireA);
  EXPECT_FALSE(InputWord & kInputFireB);
  EXPECT_EQ(ScriptPending(), 1);
}

TEST_F(CommandsTest, ClosingTheWindowStoresTheWindowSettingsAndQuits) {
  Post(HostEventKind::kMove, 12, 34);
  Command(kCmdSize1 + 2);
  PumpMessages(0);  // the window's resize
  Command(kCmdTVScanlines);
  Command(kCmdSleep);
  Command(kCmdWave11k);
  Command(kCmdBuffer500);
  std::strcpy(FileName, "/games/last.gba");
  JoystickButtons[1][6] = 0x80;
  Post(HostEventKind::kClose);
  EXPECT_FALSE(HostHasWindow());
  EXPECT_EQ(QuitFlag, 1);
  EXPECT_EQ(Screen.Target, nullptr);
  const struct {
    const char* name;
    uint32_t value;
  } stored[] = {{"X", 12},         {"Y", 34},        {"Width", 720},   {"Height", 480},
                {"FullScreen", 0}, {"Effects", 4},   {"SaveCPU", 1},   {"SndRate", 11025},
                {"SndDelay", 500}, {"BtnFIREA1", 1}, {"BtnEXIT1", 64}, {"BtnEXIT2", 0x80}};
  for (const auto& s : stored) EXPECT_EQ(GetSetting(s.name, 0xDEAD), s.value) << s.name;
  char text[64];
  ASSERT_NE(GetSettingText("Filename", text, sizeof(text)), nullptr);
  EXPECT_STREQ(text, "/games/last.gba");
}

TEST_F(CommandsTest, TheMachineSettingsAreStoredAtTheEnd) {
  Command(kCmd50Fps);
  Command(kCmdDrums);
  ExitWindowFrontEnd();
  EXPECT_EQ(GetSetting("VideoType", 0), 50u);
  EXPECT_EQ(GetSetting("Mode", 0), kDefaultMode | kModeMIDIDrums);
  EXPECT_EQ(GetSetting("UseSound", 0), 22050u);
  EXPECT_EQ(GetSetting("PROMBits", 0), 6u);
  EXPECT_EQ(GetSetting("SRAMBits", 0), 17u);
  EXPECT_EQ(FrameTimerPeriod, 0);
}

// What the options set loses against a stored value; a stored value that is
// not a number counts as absent.
class StoredSettingsTest : public DesktopTest {
 protected:
  void StoreSettings() override {
    PutSetting("Mode", 0x00000A64);  // the clock and tilt bits of another run
    PutSetting("UPeriod", 50);
    PutSettingText("VideoType", "fifty");
  }
};

TEST_F(StoredSettingsTest, StoredValuesWinOverTheOptions) {
  EXPECT_EQ(Mode, 0x00000A64u);
  EXPECT_EQ(UPeriod, 50);
  EXPECT_EQ(VideoType, 60);
  EXPECT_EQ(FrameTimerPeriod, 1000 / 30);
  EXPECT_TRUE(MenuMark(kCmdDraw35 + 1));

  ExitWindowFrontEnd();
  Mode = (kDefaultMode & ~0x30u) | 0x20;  // "-tilt"
  PutSettingText("Mode", "0x1234");
  InitWindowFrontEnd();
  EXPECT_EQ(Mode, (kDefaultMode & ~0x30u) | 0x20);
}

TEST_F(CommandsTest, TheMenuBarHoldsEveryItem) {
  const auto& menus = HeadlessMenus();
  ASSERT_EQ(menus.size(), 5u);
  EXPECT_EQ(HeadlessTitle(), "Mirl-Windows 4.5");
  std::vector<std::string> titles;
  int items = 0, separators = 0;
  for (const HeadlessMenu& m : menus) {
    titles.push_back(m.title);
    for (const HeadlessMenuItem& i : m.items) (i.command ? items : separators)++;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Hardware", "&Video", "&Audio", "&Help"}));
  EXPECT_EQ(items, 5 + 2 * 10 + 10 + 16 + 15 + 16 + 5);  // File: five commands, the state slots, ten recent files
  EXPECT_GT(separators, 10);
  EXPECT_EQ(menus[1].items[0].text, "&Real-Time Clock");
  EXPECT_EQ(menus[1].items[0].command, 179);
  EXPECT_EQ(menus[3].items[0].kind, kMenuRadio);
}

}  // namespace

namespace {
uint32_t VCountAtReset = 0;
void ResetFromTheFrameEnd() {
  MenuCommand(kCmdReset);  // as the window's events deliver it at the frame end
  VCountAtReset = IOHalf(VCOUNT);
}
}  // namespace

// A reset chosen while a frame runs waits for the frame to return: the CPU
// loop never finds its machine replaced under it.
TEST_F(CommandsTest, ResetFromInsideAFrameWaitsForTheFrameToReturn) {
  ASSERT_NE(InsertCartridge(testfiles::RomPath("machine_display.gba").c_str()), 0u);
  UPeriod = 100;  // every frame is shown
  const MachinePorts saved = Ports;
  MachinePorts ports = Ports;
  ports.frameReady = ResetFromTheFrameEnd;
  SetMachinePorts(&ports);
  VCountAtReset = 0;
  int ran = 1;
  for (int frame = 0; frame < 3 && ran && !VCountAtReset; ++frame) ran = MachineRunFrame();  // the first is not shown
  SetMachinePorts(&saved);
  ASSERT_EQ(ran, 1);
  EXPECT_EQ(VCountAtReset, uint32_t{kVisibleLines}) << "nothing reset inside the frame";
  EXPECT_EQ(IOHalf(VCOUNT), uint32_t{kVisibleLines});
  RunPendingCommands();
  EXPECT_EQ(IOHalf(VCOUNT), 105u) << "reset between frames";
  EXPECT_EQ(CPU7.R[15], 0x08000000u);
}
