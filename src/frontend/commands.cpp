// The machine side of the menu commands, the key commands, and the key
// bindings as the usage text lists them.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "cart/cheats.h"
#include "cart/sensors.h"
#include "cpu/cpu.h"
#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/recent.h"
#include "frontend/screen.h"
#include "frontend/screenshot.h"
#include "frontend/settings.h"
#include "host/dialogs.h"
#include "cart/snapshot.h"
#include "frontend/menu.h"
#include "frontend/replay.h"
#include "frontend/rewind.h"
#include "frontend/slots.h"
#include "machine/machine.h"
#include "sound/midilog.h"
#include "sound/synth.h"
#include "video/video.h"

void (*MenuHandler)(int command) = nullptr;
void (*KeyHandler)(uint32_t event) = nullptr;
int32_t FastForward = 0;
int32_t KeyVolume = 85;
uint32_t KeyMask = 0x800F;

const char* const kDocumentationUrl = "https://github.com/QUELM/Mirl#readme";
const char* const kWebSiteUrl = "https://github.com/QUELM/Mirl";
const char* const kAuthorUrl = "https://github.com/QUELM";
const char* const kAndroidUrl = "https://github.com/QUELM/Mirl/releases";

// F8 replays the recorded input, Alt+F8 does nothing and Alt+F4 closes the
// window (the desktop's own key for that), so the lines say so.
const char* const KeyBindings[] = {
    "  [SPACE]        - FIRE-A button (also: [SHIFT],A,S,D,F,G,H,J,K,L)",
    "  [CONTROL]      - FIRE-B button (also: Z,X,C,V,B,N,M)",
    "  [Q]            - FIRE-L button (also: E,T,U,O)",
    "  [W]            - FIRE-R button (also: R,Y,I,P)",
    "  [TAB]          - SELECT button",
    "  [ENTER]        - START button",
    "  [ESC]          - Quit emulation (also: [F12])",
    "  [PGUP]         - Fast-forward emulation (also: [F9])",
    "  [PGDOWN]       - Toggle GameShark cheats",
    "  [BACKSPACE]    - Rewind emulation while held",
    "  [F1]           - Go into the built-in debugger",
    "  [F2]           - Turn soundtrack logging on/off",
    "  [F3]           - Turn FIRE-A button autofire on/off",
    "  [ALT]+[F3]     - Turn FIRE-L button autofire on/off",
    "  [F4]           - Turn FIRE-B button autofire on/off",
    "  [ALT]+[F4]     - Close the window and quit emulation",
    "  [F5]           - Invoke built-in menu",
    "  [F6]           - Load emulation state from .STA file",
    "  [F7]           - Save emulation state to .STA file",
    "  [F8]           - Replay the last seconds of input",
    "  [F9]           - Fast-forward emulation (also: [PGUP])",
    "  [F10]          - Save a screenshot (with [ALT]: as the window shows it)",
    "  [F11]          - Reset GBA hardware",
    "  [F12]          - Quit emulation (also: [ESC])",
    "  [HOME]         - Open the last cartridge again (File menu list)",
    "  [SHIFT]+[Fn]   - Save state slot n, F1-F9 (F10: slot 0)",
    "  [CTRL]+[Fn]    - Load state slot n, F1-F9 (F10: slot 0)",
    "  [ALT]+[PGUP]   - Increase audio volume",
    "  [ALT]+[PGDOWN] - Decrease audio volume",
    "  [0]            - Turn all sound on/off",
    "  [1]-[4]        - Turn melodic sound channels on/off",
    "  [[],[]]        - Turn direct sound channels on/off",
    "  [5]-[8]        - Turn backgrounds display on/off",
    "  [9]            - Turn sprites display on/off",
    "  [-]            - Decrease light sensor value (Boktai)",
    "  [=]            - Increase light sensor value (Boktai)",
    "  [ALT]+[ENTER]  - Switch between full scren and window modes",
    nullptr,
};

namespace {

bool KeyBusy = false;

void Reset() {
  ResetCommand(Mode, PROMBits, SRAMBits, true);
}

void Switched(const char* what, bool on) {
  ShowMessage("%s %s", what, on ? "on" : "off");
}

int SaveState(const char* name) {
  const int saved = SaveStateFile(name);
  if (saved)
    ShowMessage("Snapshot saved");
  else
    ShowMessage("Snapshot not saved: %s", StateWriteFailure());
  return saved;
}

int LoadState(const char* name) {
  const int loaded = LoadStateFile(name);
  ShowMessage("%s", StateResultText(LastStateResult));
  return loaded;
}

void CheatsToggle() {
  CheatsSwitch(2);
  UpdateMarks();
  if (CheatCount > 0)
    Switched("Cheats", CheatsSwitch(3));
  else
    ShowMessage("No cheats");
}

void FailureBox(const char* text) {
  HostMessageBox("Mirl", text, kBoxOk, kBoxError);
}

void SoundKeys() {
  SetMasterMix(KeyVolume, KeyMask);
}

void OpenRecent(int index) {
  const std::vector<std::string> list = RecentFiles();
  if (index < static_cast<int>(list.size()))
    OpenFileCommand(list[index].c_str(), FailureBox, "Failed loading file.");
  else
    ShowMessage("No recent file");
  ShowRecentFiles();  // the files found gone have left the list
}

void AboutBox() {
  char text[512];
  std::snprintf(text, sizeof(text),
                "Mirl-Windows 4.5\nBuilt on %s\n\nA Game Boy Advance emulator for Linux desktops.\n"
                "News, documentation and source code:\n%s",
                __DATE__, kWebSiteUrl);
  HostMessageBox("About Mirl", text, kBoxOk, kBoxInformation);
}

struct MachineAction {
  enum Kind { kOpen, kLoadState, kReset } kind = kReset;
  std::string file{};
  FailureShow fail = nullptr;
  const char* failText = nullptr;
  uint32_t mode = 0;
  int32_t promBits = 0, sramBits = 0;
  bool notice = false;
};

std::vector<MachineAction> PendingActions;

void Carry(const MachineAction& action) {
  switch (action.kind) {
    case MachineAction::kOpen:
      if (!OpenFile(action.file.c_str()) && action.fail) action.fail(action.failText);
      RecordInput(kRecordReset);  // a replay must not load the previous cartridge's snapshots
      RefreshSlotMenu();
      break;
    case MachineAction::kLoadState:
      if (!LoadState(action.file.c_str()) && action.fail) action.fail(action.failText);
      break;
    case MachineAction::kReset:
      Mode = ResetMachine(action.mode, action.promBits, action.sramBits);
      if (action.notice) ShowMessage("Reset");
      break;
  }
}

// Given inside a frame (the debugger) or at its end before the keypad read
// (the window's events), a command waits until the frame is over.
void Submit(MachineAction action) {
  if (MachineInFrame() || MachineAtFrameEnd())
    PendingActions.push_back(std::move(action));
  else
    Carry(action);
}

}  // namespace

const char* StateFile() {
  return StateName ? StateName : "DEFAULT.STA";
}

void OpenFileCommand(const char* file, FailureShow fail, const char* failText) {
  Submit({.kind = MachineAction::kOpen, .file = file, .fail = fail, .failText = failText});
}

void LoadStateCommand(const char* file, FailureShow fail, const char* failText) {
  Submit({.kind = MachineAction::kLoadState, .file = file, .fail = fail, .failText = failText});
}

void ResetCommand(uint32_t mode, int32_t promBits, int32_t sramBits, bool notice) {
  Submit({.kind = MachineAction::kReset, .mode = mode, .promBits = promBits, .sramBits = sramBits, .notice = notice});
}

int OpenDroppedFile(const char* path) {
  // What File > Open offers, plus the patches it finds beside a cartridge.
  static const char* const kKinds[] = {".gba", ".gba.gz", ".zip", ".sta", ".sta.gz", ".cht", ".ips", ".ups", ".bps"};
  const std::string name = std::filesystem::path(path).filename().string();
  const auto endsWith = [&name](const char* ext) {
    const size_t n = std::strlen(ext);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
  };
  if (std::none_of(std::begin(kKinds), std::end(kKinds), endsWith)) {
    ShowMessage("Cannot open %s", name.c_str());
    return 0;
  }
  ReplayInput(kReplayStop);  // as a menu command ends any replay
  OpenFileCommand(path, FailureBox, "Failed loading file.");
  return 1;
}

void RunPendingCommands() {
  // A command may queue nothing new here (the machine is between frames),
  // so one pass empties the queue.
  std::vector<MachineAction> actions;
  actions.swap(PendingActions);
  for (const MachineAction& action : actions) Carry(action);
}

void DropPendingCommands() {
  PendingActions.clear();
}

void ResetKeyCommands() {
  KeyBusy = false;
  FastForward = 0;
}

void MenuCommand(int command) {
  ReplayInput(kReplayStop);  // a menu command ends any replay
  switch (command) {
    case kCmdOpen:
      if (const char* name = AskFile("Open GameBoy Advance File", kFilterSupported, kAskFileRegister))
        OpenFileCommand(name, FailureBox, "Failed loading file.");
      break;
    case kCmdAbout: AboutBox(); break;
    case kCmdSaveState:
      if (const char* name = AskFile("Save .STA Snapshot", kFilterStates, kAskFileSave, StateName))
        if (!SaveState(name)) FailureBox((std::string("Failed saving state.\n") + StateWriteFailure()).c_str());
      break;
    case kCmdLoadState:
      // A refused file changes nothing, and one that failed half-way has
      // already reset the machine: the game runs on either way.
      if (const char* name = AskFile("Load .STA Snapshot", kFilterStates, 0, StateName))
        LoadStateCommand(name, FailureBox, "Failed loading state.");
      break;
    case kCmdReset: Reset(); break;
    case kCmdDraw35: SetDrawRate(35); break;
    case kCmdDraw35 + 1: SetDrawRate(50); break;
    case kCmdDraw35 + 2: SetDrawRate(75); break;
    case kCmdDrawAll: SetDrawRate(100); break;
    case kCmd50Fps:
    case kCmd60Fps: SetFrameRate(MenuMark(command) ? 0 : command == kCmd50Fps ? 50 : 60); break;
    case kCmdJoystick: ConfigJoystick(0x03F0); break;
    case kCmdAutofireA: Mode ^= kAutofireA; break;
    case kCmdAutofireA + 1: Mode ^= kAutofireB; break;
    case kCmdAutofireA + 2: Mode ^= kAutofireR; break;
    case kCmdAutofireL: Mode ^= kAutofireL; break;
    case kCmdDrums: Mode ^= kModeMIDIDrums; break;
    case kCmdGuessHW: Mode ^= kModeGuessHW; break;
    case kCmdCheckCart: Mode ^= kModeCheckCart; break;
    case kCmdEEPROM6:
    case kCmdEEPROM14: ResetCommand(Mode, command == kCmdEEPROM6 ? 6 : 14, SRAMBits, false); break;
    case kCmdNoWave:
    case kCmdNoWave + 1:
    case kCmdNoWave + 2:
    case kCmdWaveFast:
      ResetCommand(WithSoundMethod(Mode, static_cast<uint32_t>(command - kCmdNoWave)), PROMBits, SRAMBits,
                   false);
      break;
    case kCmdRTC: ResetCommand((Mode ^ kModeRTC) & ~kModeTilt, PROMBits, SRAMBits, false); break;
    case kCmdTilt: ResetCommand((Mode ^ kModeTilt) & ~kModeRTC, PROMBits, SRAMBits, false); break;
    case kCmdCheats: CheatsToggle(); break;
    case kCmdGSv1:
    case kCmdGSv3:
    case kCmdCodeBreaker:
      // The codes stay as typed and are read under the new format; the ROM
      // patches of their old meaning are taken back first.
      ChangeCheatFormat(command - kCmdCheats);
      break;
    case kCmdQuit: QuitFlag = 1; break;
    case kCmdWave11k:
    case kCmdWave11k + 1:
    case kCmdWave44k: UseSound = 11025 << (command - kCmdWave11k); break;
    default:
      if (command >= kCmdRecent && command < kCmdRecent + kRecentFiles) OpenRecent(command - kCmdRecent);
      if (command >= kCmdSlotSave && command < kCmdSlotSave + kSlotCount) SaveSlot(command - kCmdSlotSave);
      if (command >= kCmdSlotLoad && command < kCmdSlotLoad + kSlotCount) LoadSlot(command - kCmdSlotLoad);
      break;
  }
}

void KeyCommand(uint32_t event) {
  const int key = static_cast<int>(event & 0xFFFF);
  // Letting go of the rewind key counts even in the menu or the debugger: a
  // lost release would rewind on by itself.
  if (key == kVkBack && (event & kKeyReleased)) {
    RewindHold(false);
    return;
  }
  if (KeyBusy || CPU7.Trace) return;
  const bool alt = event & kInputAlt;
  if (event & kKeyReleased) {
    if ((key == kVkF1 + 8 || key == kVkPrior) && FastForward) {
      UPeriod = FastForward;
      FastForward = 0;
    }
    return;
  }
  KeyBusy = true;
  // Shift or Control with F1..F10 saves or loads a slot; with both, nothing.
  const uint32_t slotModifiers = event & (kInputShift | kInputControl);
  if (slotModifiers && !alt && SlotOfKey(key) >= 0) {
    if (slotModifiers == kInputShift) SaveSlot(SlotOfKey(key));
    if (slotModifiers == kInputControl) LoadSlot(SlotOfKey(key));
    KeyBusy = false;
    return;
  }
  switch (key) {
    case kVkEscape:
    case kVkF12: DestroyMainWindow(); break;
    case kVkPrior:
    case kVkF1 + 8:  // F9
      if (!FastForward) {
        FastForward = UPeriod;
        UPeriod = 10;
      }
      break;
    case kVkNext: CheatsToggle(); break;
    case '0':
      KeyMask = KeyMask ? 0 : 0x800F;
      SoundKeys();
      Switched("Sound", KeyMask);
      break;
    case '1':
    case '2':
    case '3':
    case '4':
      KeyMask ^= 1u << (key - '1');
      SoundKeys();
      ShowMessage("Tone channel %d %s", key - '0', KeyMask & (1u << (key - '1')) ? "on" : "off");
      break;
    case kVkOem4:
    case kVkOem6: {
      const uint32_t bit = key == kVkOem4 ? 0x10 : 0x20;
      KeyMask ^= bit;
      SoundKeys();
      ShowMessage("Direct sound %c %s", key == kVkOem4 ? 'A' : 'B', KeyMask & bit ? "on" : "off");
      break;
    }
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      HiddenLayers ^= 1u << (key - '5');
      if (key == '9')
        Switched("Sprites", !(HiddenLayers & 0x10));
      else
        ShowMessage("Background %d %s", key - '5', HiddenLayers & (1u << (key - '5')) ? "off" : "on");
      break;
    case kVkBack: RewindHold(true); break;
    case kVkF1: CPU7.Trace = 1; break;
    case kVkF1 + 1:  // F2
      LogSound(2);
      UpdateMarks();
      Switched("Soundtrack log", LogSound(3));
      break;
    case kVkF1 + 2: Mode ^= alt ? kAutofireL : kAutofireA; break;  // F3
    case kVkF1 + 3: Mode ^= kAutofireB; break;                     // F4
    case kVkF1 + 4:                                            // F5
      SetMasterMix(0, 0);
      BuiltInMenu();
      SoundKeys();
      UpdateMarks();
      break;
    case kVkF1 + 5:  // F6
      ReplayInput(kReplayStop);  // the loaded state is what the record carries on from
      LoadStateCommand(StateFile(), nullptr, nullptr);
      break;
    case kVkF1 + 6: SaveState(StateFile()); break;  // F7
    case kVkF1 + 7:                                  // F8
      ReplayInput(kReplayRestart);
      ShowMessage(ReplayInput(kReplayQuery) ? "Replay" : "Nothing to replay");
      break;
    case kVkF1 + 9: RequestScreenshot(alt); break;  // F10
    case kVkHome: OpenRecent(0); break;
    case kVkF1 + 10:                                     // F11
      Reset();
      ReplayInput(kReplayStop);
      break;
    case kVkOemPlus: LightLevel = LightLevel >= 250 ? 255 : LightLevel + 5; break;
    case kVkOemMinus: LightLevel = LightLevel < 5 ? 0 : LightLevel - 5; break;
    default: break;
  }
  KeyBusy = false;
}
