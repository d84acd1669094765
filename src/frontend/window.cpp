// The main window's menu bar, its events and the commands that concern the
// window itself (sizes, full screen, sound device, effects, web pages).
#include "host/window.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "cart/cheats.h"
#include "frontend/desktop.h"
#include "frontend/input.h"
#include "frontend/rewind.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "frontend/slots.h"
#include "host/dialogs.h"
#include "machine/machine.h"
#include "sound/midilog.h"
#include "sound/synth.h"

int SaveCPU = 0;
int Inactive = 0;
int32_t SndRate = 22050, SndDelay = 100;

namespace {

constexpr MenuItemDef kFileMenu[] = {
    {kCmdOpen, "&Open", kMenuPlain},
    {0, nullptr, 0},
    {kCmdLoadState, "&Load .STA Snapshot", kMenuPlain},
    {kCmdSaveState, "&Save .STA Snapshot", kMenuPlain},
    {0, nullptr, 0},
    {kCmdSaveMIDI, "Save &MIDI Soundtrack", kMenuPlain},
    {0, nullptr, 0},
    {kCmdQuit, "&Quit", kMenuPlain},
    {0, nullptr, 0},
    // In the order of their keys, F1..F9 then F10; the texts are replaced by
    // ones with each slot's time as soon as the game is known.
    {0, "State S&lots", kMenuSubmenu},
    {kCmdSlotSave + 1, "Save Slot &1", kMenuPlain},
    {kCmdSlotSave + 2, "Save Slot &2", kMenuPlain},
    {kCmdSlotSave + 3, "Save Slot &3", kMenuPlain},
    {kCmdSlotSave + 4, "Save Slot &4", kMenuPlain},
    {kCmdSlotSave + 5, "Save Slot &5", kMenuPlain},
    {kCmdSlotSave + 6, "Save Slot &6", kMenuPlain},
    {kCmdSlotSave + 7, "Save Slot &7", kMenuPlain},
    {kCmdSlotSave + 8, "Save Slot &8", kMenuPlain},
    {kCmdSlotSave + 9, "Save Slot &9", kMenuPlain},
    {kCmdSlotSave + 0, "Save Slot &0", kMenuPlain},
    {0, nullptr, 0},
    {kCmdSlotLoad + 1, "Load Slot &1", kMenuPlain},
    {kCmdSlotLoad + 2, "Load Slot &2", kMenuPlain},
    {kCmdSlotLoad + 3, "Load Slot &3", kMenuPlain},
    {kCmdSlotLoad + 4, "Load Slot &4", kMenuPlain},
    {kCmdSlotLoad + 5, "Load Slot &5", kMenuPlain},
    {kCmdSlotLoad + 6, "Load Slot &6", kMenuPlain},
    {kCmdSlotLoad + 7, "Load Slot &7", kMenuPlain},
    {kCmdSlotLoad + 8, "Load Slot &8", kMenuPlain},
    {kCmdSlotLoad + 9, "Load Slot &9", kMenuPlain},
    {kCmdSlotLoad + 0, "Load Slot &0", kMenuPlain},
    {0, nullptr, kMenuSubmenuEnd},
    {0, nullptr, 0},
    // Texts and visibility come from the recent-files list.
    {kCmdRecent, "", kMenuPlain},
    {kCmdRecent + 1, "", kMenuPlain},
    {kCmdRecent + 2, "", kMenuPlain},
    {kCmdRecent + 3, "", kMenuPlain},
    {kCmdRecent + 4, "", kMenuPlain},
    {kCmdRecent + 5, "", kMenuPlain},
    {kCmdRecent + 6, "", kMenuPlain},
    {kCmdRecent + 7, "", kMenuPlain},
    {kCmdRecent + 8, "", kMenuPlain},
    {kCmdRecent + 9, "", kMenuPlain},
};
constexpr MenuItemDef kHardwareMenu[] = {
    {kCmdRTC, "&Real-Time Clock", kMenuCheck},
    {kCmdTilt, "&Tilt Sensor", kMenuCheck},
    {0, nullptr, 0},
    {kCmdEEPROM6, "&6bit EEPROM", kMenuCheck},
    {kCmdEEPROM14, "1&4bit EEPROM", kMenuCheck},
    {0, nullptr, 0},
    {kCmdCheats, "Enable Cheat &Codes", kMenuCheck},
    {kCmdGSv1, "GameShark v&1", kMenuCheck},
    {kCmdGSv3, "GameShark v&3", kMenuCheck},
    {kCmdCodeBreaker, "&CodeBreaker", kMenuCheck},
    {0, nullptr, 0},
    {kCmdJoystick, "Configure &Windows Joystick", kMenuPlain},
    {kCmdAutofireA, "Autofire for Button &A", kMenuCheck},
    {kCmdAutofireA + 1, "Autofire for Button &B", kMenuCheck},
    {kCmdAutofireA + 2, "Autofire for Button &R", kMenuCheck},
    {kCmdAutofireL, "Autofire for Button &L", kMenuCheck},
    {0, nullptr, 0},
    {kCmdCheckCart, "Check Cartridge C&MP", kMenuCheck},
    {kCmdGuessHW, "&Guess Hardware Type", kMenuCheck},
    {0, nullptr, 0},
    {kCmdReset, "&Hardware Reset", kMenuPlain},
};
constexpr MenuItemDef kVideoMenu[] = {
    {kCmdSize1, "&1:1 (240x160)", kMenuPlain},
    {kCmdSize1 + 1, "&2:1 (480x320)", kMenuPlain},
    {kCmdSize1 + 2, "&3:1 (720x480)", kMenuPlain},
    {kCmdSize4, "&4:1 (960x640)", kMenuPlain},
    {0, nullptr, 0},
    {kCmdDraw35, "Draw 35% Frames", kMenuRadio},
    {kCmdDraw35 + 1, "Draw 50% Frames", kMenuRadio},
    {kCmdDraw35 + 2, "Draw 75% Frames", kMenuRadio},
    {kCmdDrawAll, "Draw All Frames", kMenuRadio},
    {0, nullptr, 0},
    {kCmd50Fps, "&50 Frames/Second", kMenuCheck},
    {kCmd60Fps, "&60 Frames/Second", kMenuCheck},
    {0, nullptr, 0},
    {kCmdFullScreen, "&Full Screen Mode", kMenuPlain},
    {0, nullptr, 0},
    {kCmdSoften, "Soften Video &Output", kMenuCheck},
    {kCmdTVScanlines, "Simulate &TV Scanlines", kMenuCheck},
    {kCmdLCDScanlines, "Simulate &LCD Scanlines", kMenuCheck},
    {0, nullptr, 0},
    {kCmdSleep, "&Sleep When Inactive", kMenuCheck},
};
constexpr MenuItemDef kAudioMenu[] = {
    {kCmdNoSound, "&No Sound", kMenuRadio},
    {kCmdMIDISound, "&Melodic MIDI Sound", kMenuRadio},
    {kCmdWave11k, "&11kHz Wave Synthesis", kMenuRadio},
    {kCmdWave11k + 1, "&22kHz Wave Synthesis", kMenuRadio},
    {kCmdWave44k, "&44kHz Wave Synthesis", kMenuRadio},
    {0, nullptr, 0},
    {kCmdBuffer10, "10ms Wave Buffer", kMenuRadio},
    {kCmdBuffer10 + 1, "50ms Wave Buffer", kMenuRadio},
    {kCmdBuffer10 + 2, "100ms Wave Buffer", kMenuRadio},
    {kCmdBuffer10 + 3, "250ms Wave Buffer", kMenuRadio},
    {kCmdBuffer500, "500ms Wave Buffer", kMenuRadio},
    {0, nullptr, 0},
    {kCmdNoWave, "&No Wave Rendering", kMenuRadio},
    {kCmdNoWave + 1, "&Auto Wave Rendering", kMenuRadio},
    {kCmdNoWave + 2, "Render Waveforms &Well", kMenuRadio},
    {kCmdWaveFast, "Render Waveforms &Fast", kMenuRadio},
    {0, nullptr, 0},
    {kCmdDrums, "Hit MIDI &Drums on Noise", kMenuCheck},
    {kCmdRecordMIDI, "&Record Melody to MIDI", kMenuCheck},
};
constexpr MenuItemDef kHelpMenu[] = {
    {kCmdAndroid, "Mirl for A&ndroid", kMenuPlain},
    {kCmdDocumentation, "Mirl &Documentation", kMenuPlain},
    {kCmdWebSite, "Mirl &Web Site", kMenuPlain},
    {kCmdAuthor, "&Author's Homepage", kMenuPlain},
    {0, nullptr, 0},
    {kCmdAbout, "A&bout Mirl", kMenuPlain},
};

template <size_t N>
constexpr MenuDef Menu(const char* title, const MenuItemDef (&items)[N]) {
  return {title, items, static_cast<int>(N)};
}

constexpr int kRates[] = {0, 1, 11025, 22050, 44100};  // commands 906..910
constexpr int kDelays[] = {10, 50, 100, 250, 500};     // commands 912..916

constexpr int kMaxCommand = 1024;
bool Marks[kMaxCommand];
uint32_t LoopMask = 0;           // VoiceMask saved while a menu is open
uint32_t InactiveMask = 0x800F;  // VoiceMask saved while the window is inactive

// Puts the mark on the item of the group first..last whose value is in use.
void SetRadio(int first, int last, int command) {
  for (int c = first; c <= last; ++c) SetMenuMark(c, c == command);
}
template <size_t N>
void SetRadioByValue(int first, const int (&values)[N], int value) {
  const int* found = std::find(std::begin(values), std::end(values), value);
  SetRadio(first, first + static_cast<int>(N) - 1,
           found == std::end(values) ? -1 : first + int(found - values));
}

void WindowCommand(int command) {
  switch (command) {
    case kCmdQuit: DestroyMainWindow(); break;
    case kCmdSize1:
    case kCmdSize1 + 1:
    case kCmdSize1 + 2:
    case kCmdSize4: {
      const int n = command - 900;
      if (FullScreen) {  // a window size also leaves full screen
        FullScreen = 0;
        ReleaseEffectImage();
      }
      SetWindowSize(WindowX, WindowY, 240 * n, 160 * n);
      break;
    }
    case kCmdFullScreen: FullScreenRequest = 1; break;
    case kCmdSleep:
      SaveCPU = !SaveCPU;
      SetMenuMark(kCmdSleep, SaveCPU);
      break;
    case kCmdRecordMIDI: SetMenuMark(kCmdRecordMIDI, LogSound(2)); break;
    case kCmdSaveMIDI:
      if (const char* name = AskFile("Save MIDI Sountrack", kFilterMIDI, kAskFileSave)) {
        SetLogName(name);
        SetMenuMark(kCmdRecordMIDI, LogSound(1));
      }
      break;
    case kCmdDocumentation: HostOpenUrl(kDocumentationUrl); break;
    case kCmdWebSite: HostOpenUrl(kWebSiteUrl); break;
    case kCmdAuthor: HostOpenUrl(kAuthorUrl); break;
    case kCmdAndroid: HostOpenUrl(kAndroidUrl); break;
    case kCmdSoften:
    case kCmdTVScanlines:
    case kCmdLCDScanlines: {
      const uint32_t bit = command == kCmdSoften        ? kEffectSoften
                           : command == kCmdTVScanlines ? kEffectTV
                                                        : kEffectLCD;
      Effects ^= bit;
      SetMenuMark(command, (Effects & bit) != 0);
      break;
    }
    default:
      if (command >= kCmdNoSound && command <= kCmdWave44k) {
        SndRate = kRates[command - kCmdNoSound];
      } else if (command >= kCmdBuffer10 && command <= kCmdBuffer500) {
        SndDelay = kDelays[command - kCmdBuffer10];
      } else {
        break;
      }
      OpenAudio(SndRate, SndDelay);
      SetRadioByValue(kCmdNoSound, kRates, SndRate);
      SetRadioByValue(kCmdBuffer10, kDelays, SndDelay);
      break;
  }
  if (MenuHandler) MenuHandler(command);
}

void KeyDown(int key, int flags) {
  const bool alt = flags & kHostKeyAlt;
  if (alt) {
    switch (key) {
      case kVkReturn:
        if (!(flags & kHostKeyRepeat)) WindowCommand(kCmdFullScreen);
        return;
      case kVkPrior:
      case kVkNext:
        if (key == kVkPrior)
          SetMasterMix(MasterVolume > 246 ? 255 : MasterVolume + 8, VoiceMask);
        else
          SetMasterMix(MasterVolume < 9 ? 0 : MasterVolume - 8, VoiceMask);
        ShowMessage("Volume %d%%", MasterVolume * 100 / 255);
        return;
      case kVkF1 + 3: DestroyMainWindow(); return;
      default: break;
    }
  }
  InputWord = alt ? InputWord | kInputAlt : InputWord & ~kInputAlt;
  SetKey(key, 1);
  // Shift and Control reach the handler for the state slot keys.
  if (KeyHandler) KeyHandler(static_cast<uint32_t>(key) | (InputWord & (kInputAlt | kInputShift | kInputControl)));
}

void KeyUp(int key, int flags) {
  InputWord = (flags & kHostKeyAlt) ? InputWord | kInputAlt : InputWord & ~kInputAlt;
  SetKey(key, 0);
  if (KeyHandler) KeyHandler(static_cast<uint32_t>(key) | kKeyReleased | (InputWord & kInputAlt));
}

}  // namespace

const MenuDef MainMenu[5] = {Menu("&File", kFileMenu), Menu("&Hardware", kHardwareMenu),
                             Menu("&Video", kVideoMenu), Menu("&Audio", kAudioMenu),
                             Menu("&Help", kHelpMenu)};

int MenuMark(int command) {
  return command >= 0 && command < kMaxCommand && Marks[command];
}

void SetMenuMark(int command, int on) {
  if (command < 0 || command >= kMaxCommand) return;
  Marks[command] = on != 0;
  HostSetMenuMark(command, on != 0);
}

void ClearMenuMarks() {
  std::fill(std::begin(Marks), std::end(Marks), false);
}

void WindowEvent(const HostEvent& e) {
  switch (e.kind) {
    case HostEventKind::kKeyDown: KeyDown(e.a, e.b); break;
    case HostEventKind::kKeyUp: KeyUp(e.a, e.b); break;
    case HostEventKind::kTyped: TypeCharacter(static_cast<uint32_t>(e.a)); break;
    case HostEventKind::kMouse: SetMouse(e.a, e.b, e.c); break;
    case HostEventKind::kActivate:
      if (e.a) {
        if (FullScreen) {  // full screen comes back at the next frame
          FullScreenRequest = 1;
          FullScreen = 0;
        }
        // Only a mask saved at a deactivation is given back: the first
        // activation of a new window must not undo the sound keys.
        if (Inactive) SetMasterMix(MasterVolume, InactiveMask);
        Inactive = 0;
      } else if (!Inactive) {
        RewindHold(false);  // the key's release goes to the window that has the focus now
        InactiveMask = VoiceMask;
        SetMasterMix(MasterVolume, 0);
        Inactive = 1;
      }
      break;
    case HostEventKind::kMove:
      if (!FullScreen) WindowX = e.a, WindowY = e.b;
      break;
    case HostEventKind::kResize:
      ReleaseEffectImage();
      if (!FullScreen) WindowWidth = e.a, WindowHeight = e.b;
      break;
    case HostEventKind::kClose: DestroyMainWindow(); break;
    case HostEventKind::kCommand: WindowCommand(e.a); break;
    case HostEventKind::kDrop:
      if (std::string path; HostTakeDroppedFile(path)) OpenDroppedFile(path.c_str());
      break;
    case HostEventKind::kMenuLoop:
      if (e.a) {
        LoopMask = VoiceMask;
        SetMasterMix(MasterVolume, 0);
      } else {
        SetMasterMix(MasterVolume, LoopMask);
      }
      break;
  }
}

int PumpMessages(int wait) {
  if (wait) HostWaitEvent(-1);
  for (;;) {
    LatchJoysticks();  // joysticks send no events: each look at the queue samples them
    HostEvent e;
    while (HostNextEvent(e)) WindowEvent(e);
    if (!(SaveCPU && Inactive && HostHasWindow())) return 1;
    HostWaitEvent(-1);  // asleep until the window hears from the user again
  }
}

void DestroyMainWindow() {
  if (HostHasWindow()) {
    PutSetting("X", WindowX);
    PutSetting("Y", WindowY);
    PutSetting("Width", WindowWidth);
    PutSetting("Height", WindowHeight);
    PutSetting("FullScreen", FullScreen);
    PutSetting("Effects", Effects);
    PutSetting("SaveCPU", SaveCPU);
    PutSetting("SndRate", SndRate);
    PutSetting("SndDelay", SndDelay);
    PutSettingText("Filename", FileName);
    WriteJoystickSettings();
    CloseAudio();
    SetFrameTimer(0);
    Inactive = 0;
    SetScreen(nullptr, 0, 0, 0, 0);
    HostDestroyWindow();
  }
  // Without the machine's handler nothing runs that could be stopped more
  // gently, so the quit flag is all there is to set.
  if (MenuHandler)
    MenuHandler(kCmdQuit);
  else
    QuitFlag = 1;
}

void UpdateMarks() {
  SetMenuMark(kCmdAutofireA, (Mode & kAutofireA) != 0);
  SetMenuMark(kCmdAutofireA + 1, (Mode & kAutofireB) != 0);
  SetMenuMark(kCmdAutofireA + 2, (Mode & kAutofireR) != 0);
  SetMenuMark(kCmdAutofireL, (Mode & kAutofireL) != 0);
  SetMenuMark(kCmdDrums, (Mode & kModeMIDIDrums) != 0);
  SetMenuMark(kCmdEEPROM6, PROMBits == 6);
  SetMenuMark(kCmdEEPROM14, PROMBits == 14);
  SetMenuMark(kCmdCheats, CheatsSwitch(3));
  const int format = CheatFormat(Mode);
  SetMenuMark(kCmdGSv1, format == kCheatsGSv1);
  SetMenuMark(kCmdGSv3, format == kCheatsGSv3);
  SetMenuMark(kCmdCodeBreaker, format == kCheatsCodeBreaker);
  SetMenuMark(kCmdRTC, (Mode & kModeRTC) != 0);
  SetMenuMark(kCmdTilt, (Mode & kModeTilt) != 0);
  SetMenuMark(kCmdCheckCart, (Mode & kModeCheckCart) != 0);
  SetMenuMark(kCmdGuessHW, (Mode & kModeGuessHW) != 0);
  SetMenuMark(kCmdRecordMIDI, LogSound(3));
  SetRadio(kCmdNoWave, kCmdWaveFast, kCmdNoWave + static_cast<int>(SoundMethod(Mode)));
  RefreshSlotMenu();
}

void SetFrameRate(int fps) {
  VideoType = fps;
  SetMenuMark(kCmd50Fps, fps == 50);
  SetMenuMark(kCmd60Fps, fps == 60);
  SetFrameTimer(fps * UPeriod / 100);
}

void SetDrawRate(int percent) {
  FastForward = 0;
  UPeriod = percent;
  SetFrameTimer(VideoType * percent / 100);
  static const int kRatesDrawn[] = {35, 50, 75, 100};
  SetRadioByValue(kCmdDraw35, kRatesDrawn, percent);
}

// Puts the window's marks that do not follow the machine settings in line
// with the front end's state.
void SetWindowMarks() {
  SetMenuMark(kCmdSleep, SaveCPU);
  SetMenuMark(kCmdSoften, (Effects & kEffectSoften) != 0);
  SetMenuMark(kCmdTVScanlines, (Effects & kEffectTV) != 0);
  SetMenuMark(kCmdLCDScanlines, (Effects & kEffectLCD) != 0);
  SetRadioByValue(kCmdNoSound, kRates, SndRate);
  SetRadioByValue(kCmdBuffer10, kDelays, SndDelay);
}
