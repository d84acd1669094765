// The desktop host as a module: the Qt window, dialogs and settings, SDL
// joysticks and audio, RtMidi, built into mirl-desktop.so beside the program
// and loaded only when a window is wanted, so that a headless run maps none of
// those libraries. The module calls back into the program (its front end and
// host functions) through the program's exported symbols.
#pragma once

#include <string>

struct WindowHost;
struct EventHost;
struct DialogHost;
struct SettingsHost;
struct JoystickHost;
struct TimerHost;
struct AssociateHost;
struct AudioDevices;

// Raised whenever DesktopHost changes, so that a module left over from
// another build is refused instead of called through the wrong layout.
constexpr int kDesktopHostVersion = 1;

struct DesktopHost {
  int version;  // kDesktopHostVersion
  int size;     // sizeof(DesktopHost)
  // Creates the toolkit's application object. 0, with a message, when there
  // is no display to open a window on. It may take its own options out of
  // argc/argv.
  int (*start)(int& argc, char** argv);
  // Closes what the tables opened that the front end does not close itself
  // (the joysticks); called after the window and the timer are gone.
  void (*stop)();
  const WindowHost* window;
  const EventHost* events;
  const DialogHost* dialogs;
  const SettingsHost* settings;
  const JoystickHost* joysticks;
  const TimerHost* timer;
  const AssociateHost* associations;
  const AudioDevices* audio;
};

// The module's one entry point, looked up by this name.
constexpr const char* kDesktopHostEntry = "MirlDesktopHost";
extern "C" const DesktopHost* MirlDesktopHost();

// The module's file name, looked for in the program's own folder.
constexpr const char* kDesktopModuleName = "mirl-desktop.so";

// The module's path beside the running program (from /proc/self/exe).
std::string DesktopModulePath();
// Loads the module at path and returns its tables, or null with the reason in
// error. A module once loaded stays loaded.
const DesktopHost* LoadDesktopHost(const std::string& path, std::string& error);

// Installs every table of the module as the host (host.cpp), and takes them
// out again: the window and the timer are stopped, the module's stop() runs
// and no table is left installed.
void InstallDesktopHost(const DesktopHost& host);
void RemoveDesktopHost(const DesktopHost& host);
