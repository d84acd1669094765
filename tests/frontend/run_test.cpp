// Main in the main window, on the headless host: from the options through the
// machine run, driven by the window's key events, to the settings stored at
// the end.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "host/headless/host_headless.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "machine/registers.h"
#include "support/files.h"
#include "support/machine_fixture.h"
#include "support/rom_runner.h"
#include "video/video.h"

namespace {

using romtest::MailboxWord;

void PostKey(HostEventKind kind, int key) {
  HostEvent e;
  e.kind = kind;
  e.a = key;
  PostEvent(e);
}

// What the program had reported when the window closed (the machine is freed
// by the time Main returns).
uint32_t Verdict = 0;
uint32_t FailedCase = 0;

class DesktopMain : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    ClearHeadlessSettings();
    machinetest::DefaultSettings();
    Verdict = FailedCase = 0;
    ASSERT_TRUE(OpenMainWindow());
  }
  void TearDown() override {
    SetFrameObserver(nullptr);
    CloseMainWindow();
    MenuHandler = nullptr;
    KeyHandler = nullptr;
    QuitFlag = 0;
    saved_.Restore();
  }

  static int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "mirl");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return Main(static_cast<int>(args.size()), argv.data());
  }

 private:
  machinetest::SavedSettings saved_;
};

TEST_F(DesktopMain, KeysOfTheWindowReachTheGameAndEscQuits) {
  // The keypad program waits for A, then A+B, then RIGHT+LEFT, then nothing.
  // Shift and Control stand for A and B, as on the keyboard.
  SetFrameObserver([](uint32_t frame) {
    switch (frame) {
      case 5: PostKey(HostEventKind::kKeyDown, kVkShift); break;
      case 15: PostKey(HostEventKind::kKeyDown, kVkControl); break;
      case 25:
        PostKey(HostEventKind::kKeyUp, kVkShift);
        PostKey(HostEventKind::kKeyUp, kVkControl);
        PostKey(HostEventKind::kKeyDown, kVkRight);
        PostKey(HostEventKind::kKeyDown, kVkLeft);
        break;
      case 35:
        PostKey(HostEventKind::kKeyUp, kVkRight);
        PostKey(HostEventKind::kKeyUp, kVkLeft);
        break;
      default: break;
    }
    if (MailboxWord(0) == romtest::kMagic) {
      Verdict = MailboxWord(1);
      FailedCase = MailboxWord(2);
    }
    if (Verdict != romtest::kRomRunning || frame == 200) PostKey(HostEventKind::kKeyDown, kVkEscape);
    return false;
  });
  EXPECT_EQ(Run({testfiles::RomPath("machine_keypad.gba")}), 0);
  EXPECT_EQ(Verdict, romtest::kRomPassed) << "case " << FailedCase;
  EXPECT_LT(HeadlessFrames(), 200u) << "Esc stopped the run at the frame end after the verdict";
  EXPECT_FALSE(HeadlessWindowOpen());
  EXPECT_EQ(GetSetting("Width", 0), 480u) << "closing the window stored its settings";
}

TEST_F(DesktopMain, StoredSettingsWinAndTheFramesAreShown) {
  PutSetting("Mode", kDefaultMode);  // the clock, from an earlier run
  PutSetting("UPeriod", 100);
  SetFrameObserver([](uint32_t frame) {
    if (frame == 120) PostKey(HostEventKind::kKeyDown, kVkEscape);
    return false;
  });
  EXPECT_EQ(Run({"-tilt", "-skip", "50", testfiles::RomPath("machine_display.gba")}), 0);
  EXPECT_EQ(Mode & (kModeRTC | kModeTilt), kModeRTC);
  EXPECT_EQ(UPeriod, 100);
  EXPECT_EQ(GetSetting("Mode", 0), Mode) << "the run stores the machine settings";
  // All frames drawn: each frame end but the first (nothing drawn before it)
  // shows one.
  EXPECT_EQ(HeadlessPaints(), 119u);

  // The window showed the program's picture: each console colour through the
  // colour table.
  const HeadlessPaint& shown = LastPaint();
  ASSERT_EQ(shown.sw, 240);
  ASSERT_EQ(shown.sh, 160);
  for (int y = 0; y < 160; y += 7) {
    for (int x = 0; x < 240; x += 5) {
      const uint16_t console = static_cast<uint16_t>((x & 31) | (y & 31) << 5 | ((x + y) & 31) << 10);
      ASSERT_EQ(shown.pixels[y * 240 + x], ColorTable[console]) << x << "," << y;
    }
  }
}

// The window's handlers as the run installed them, wrapped so that each call
// notes whether the machine's CPU loop was on the stack.
struct HandlerCalls {
  int menu = 0, keys = 0, inFrame = 0;
  void (*menuHandler)(int) = nullptr;
  void (*keyHandler)(uint32_t) = nullptr;
};
HandlerCalls Handlers;
uint32_t KeypadAt[2];  // KEYSTAT at the ends of frames 15 and 16

void WatchedMenu(int command) {
  ++Handlers.menu;
  Handlers.inFrame += MachineInFrame();
  Handlers.menuHandler(command);
}

void WatchedKey(uint32_t event) {
  ++Handlers.keys;
  Handlers.inFrame += MachineInFrame();
  Handlers.keyHandler(event);
}

// Menu commands, key commands and what they open (a message box, the built-in
// menu with its wait for a key) all run between frames, never while
// MachineRunFrame is on the stack; a key pressed at a frame end is read at
// that frame end, as the game has always seen it.
TEST_F(DesktopMain, WindowEventsAreHandledBetweenFrames) {
  Handlers = HandlerCalls{};
  ScriptKey(kKeyEsc);  // the built-in menu's wait for a key takes it and closes the menu
  SetFrameObserver([](uint32_t frame) {
    if (frame == 1) {  // the run has installed its handlers by now
      Handlers.menuHandler = std::exchange(MenuHandler, WatchedMenu);
      Handlers.keyHandler = std::exchange(KeyHandler, WatchedKey);
    }
    switch (frame) {
      case 5: {
        HostEvent about;
        about.kind = HostEventKind::kCommand;
        about.a = kCmdAbout;
        PostEvent(about);
        break;
      }
      case 10:
        PostKey(HostEventKind::kKeyDown, kVkF1 + 4);  // F5
        PostKey(HostEventKind::kKeyUp, kVkF1 + 4);
        break;
      case 15:
        KeypadAt[0] = IOHalf(KEYSTAT);
        PostKey(HostEventKind::kKeyDown, 'A');  // FIRE-A
        break;
      case 16: KeypadAt[1] = IOHalf(KEYSTAT); break;
      case 20: PostKey(HostEventKind::kKeyDown, kVkEscape); break;
      default: break;
    }
    return false;
  });
  EXPECT_EQ(Run({testfiles::RomPath("machine_display.gba")}), 0);
  EXPECT_EQ(HeadlessFrames(), 20u);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].caption, "About Mirl");
  EXPECT_EQ(ScriptPending(), 0) << "the built-in menu waited for its key";
  EXPECT_EQ(Handlers.menu, 2) << "About, then the quit that Esc gives";
  EXPECT_EQ(Handlers.keys, 4) << "F5 down and up, A down, Esc down";
  EXPECT_EQ(Handlers.inFrame, 0) << "no handler ran inside a frame";
  EXPECT_EQ(KeypadAt[0] & 1, 1u) << "A not yet read at the end of frame 15";
  EXPECT_EQ(KeypadAt[1] & 1, 0u) << "the keypad read of frame 15 took it";
}

TEST_F(DesktopMain, ACartridgeThatCannotBeLoadedIsReported) {
  EXPECT_EQ(Run({"/nowhere/game.gba"}), 1);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].caption, "Mirl");
  EXPECT_EQ(HeadlessBoxes()[0].text, "Failed loading file.");
}

}  // namespace
