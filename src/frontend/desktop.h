// The desktop program around the machine: the main window with its menu, the
// window's events, the menu and key commands, and the program's start and end.
#pragma once

#include <cstdint>

#include "host/events.h"

// Menu command numbers.
enum : int {
  kCmdOpen = 150,
  kCmdAbout = 153,
  kCmdSaveState = 155,
  kCmdLoadState = 156,
  kCmdReset = 157,
  kCmdDraw35 = 158,  // 158..161: draw 35, 50, 75, 100 % of the frames
  kCmdDrawAll = 161,
  kCmd50Fps = 163,
  kCmd60Fps = 164,
  kCmdJoystick = 165,
  kCmdAutofireA = 166,  // 166..169: A, B, R, L
  kCmdAutofireL = 169,
  kCmdDrums = 170,
  kCmdEEPROM6 = 171,
  kCmdEEPROM14 = 172,
  kCmdGuessHW = 173,
  kCmdCheckCart = 174,
  kCmdNoWave = 175,  // 175..178: direct-sound method 0..3
  kCmdWaveFast = 178,
  kCmdRTC = 179,
  kCmdTilt = 180,
  kCmdCheats = 181,
  kCmdGSv1 = 182,
  kCmdGSv3 = 183,
  kCmdCodeBreaker = 184,
  kCmdQuit = 900,
  kCmdSize1 = 901,  // 901..904: window sizes 1:1 .. 4:1
  kCmdSize4 = 904,
  kCmdFullScreen = 905,
  kCmdNoSound = 906,  // 906..910: no sound, MIDI, 11, 22, 44 kHz
  kCmdMIDISound = 907,
  kCmdWave11k = 908,
  kCmdWave44k = 910,
  kCmdBuffer10 = 912,  // 912..916: 10, 50, 100, 250, 500 ms
  kCmdBuffer500 = 916,
  kCmdSleep = 918,
  kCmdRecordMIDI = 919,
  kCmdSaveMIDI = 920,
  kCmdDocumentation = 921,
  kCmdWebSite = 922,
  kCmdAuthor = 923,
  kCmdSoften = 925,
  kCmdTVScanlines = 926,
  kCmdLCDScanlines = 927,
  kCmdAndroid = 930,
  kCmdRecent = 980,  // 980..989: the recent files, most recent first
  kCmdSlotSave = 960,  // 960..969: save state slot 0..9
  kCmdSlotLoad = 970,  // 970..979: load state slot 0..9
};

// The menu bar: each menu's title and items; a command of 0 is a separator,
// unless its kind starts or ends a submenu (the text of the start is its title).
enum : int {
  kMenuSubmenu = 100,
  kMenuSubmenuEnd = 101,
};
struct MenuItemDef {
  int command;
  const char* text;
  int kind;  // MenuItemKind (host/window.h)
};
struct MenuDef {
  const char* title;
  const MenuItemDef* items;
  int count;
};
extern const MenuDef MainMenu[5];

// Window-level state kept in the settings.
extern int SaveCPU;                // "SaveCPU": sleep while the window is inactive
extern int Inactive;               // the window is not the active one
extern int32_t SndRate, SndDelay;  // "SndRate", "SndDelay"

// The marks the menu shows (the front end's record of them).
int MenuMark(int command);
void SetMenuMark(int command, int on);
void ClearMenuMarks();
// Marks that follow the window's own state: sleep, effects, sound device.
void SetWindowMarks();

// Handles one window event (the window procedure).
void WindowEvent(const HostEvent& event);
// Handles the pending window events; with wait, first waits for one. While the
// window is inactive and SaveCPU is on, waits for more. Returns 1.
int PumpMessages(int wait);
// Closes the main window: writes the window settings, closes the sound output,
// stops the frame timer, removes the screen, and quits.
void DestroyMainWindow();

// The machine-side handlers; InitWindowFrontEnd installs them.
extern void (*MenuHandler)(int command);
extern void (*KeyHandler)(uint32_t event);
void MenuCommand(int command);
void KeyCommand(uint32_t event);  // virtual key | kInputAlt, kInputShift, kInputControl | kKeyReleased
constexpr uint32_t kKeyReleased = 0x80000000u;

extern int32_t FastForward;  // UPeriod saved while fast-forwarding, else 0
void ResetKeyCommands();

// Commands that replace the cartridge, reset the machine or load a state. Made
// between frames they happen at once; made while a frame runs (a menu or key
// handled at its end) they wait until MachineRunFrame has returned, so the
// machine is never replaced under the CPU loop. fail (may be null) shows
// failText when the command fails.
using FailureShow = void (*)(const char* text);
void OpenFileCommand(const char* file, FailureShow fail, const char* failText);
void LoadStateCommand(const char* file, FailureShow fail, const char* failText);
void ResetCommand(uint32_t mode, int32_t promBits, int32_t sramBits, bool notice);
// A file dropped on the window: opened as File > Open would (a cartridge,
// snapshot, patch or cheat list); 0, with a message, for other kinds of file.
int OpenDroppedFile(const char* path);
void RunPendingCommands();   // the outer loop, between frames
void DropPendingCommands();  // a run ends or begins     // not busy, not fast-forwarding
// The key handlers' own volume and channel mask for the sound keys.
extern int32_t KeyVolume;
extern uint32_t KeyMask;

void UpdateMarks();
void ForceMarkRefresh();  // the next keypad poll updates the marks; earlier save failures count as shown
void SetFrameRate(int fps);
void SetDrawRate(int percent);

// The key bindings as the usage text lists them, ending with null.
extern const char* const KeyBindings[];

// The program's start and end around Main:
// OpenMainWindow sets the front end's defaults, reads the window settings,
// opens the window with its menu, finds the joysticks and opens the sound
// output. 0 when the window could not be made.
int OpenMainWindow();
// Asks for a cartridge when none is given, then runs Main.
int AskMain(int argc, char** argv);
// After AskMain: frees what OpenMainWindow made.
void CloseMainWindow();
// The desktop program on the loaded desktop module: its application and
// tables, the main window, AskMain, and the end. Returns the exit status.
int RunDesktop(const struct DesktopHost& host, int argc, char** argv);
// The window side of InitFrontEnd, after FrameImage exists: the screen, the
// machine settings from the store (stored values win over the options), the
// frame timer, the menu marks, the handlers, the sound mix, the recorder.
void InitWindowFrontEnd();
// The window side of ExitFrontEnd, before FrameImage goes: fast-forward ends,
// the machine settings are stored, the recorder ends, the timer stops.
void ExitWindowFrontEnd();

// The web addresses of the Help menu and the about text.
extern const char* const kDocumentationUrl;
extern const char* const kWebSiteUrl;
extern const char* const kAuthorUrl;
extern const char* const kAndroidUrl;
