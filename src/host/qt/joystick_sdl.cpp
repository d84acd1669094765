// Joysticks through SDL2. A device SDL knows as a game controller (its
// built-in mapping database, SDL_GAMECONTROLLERCONFIG, and the player's own
// ~/.config/mirl/gamecontrollerdb.txt) is read through the game-controller
// layer: the left stick and the pad's buttons in their standard places. Other
// devices give their first two axes and up to 32 buttons.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "host/joystick.h"

namespace {

constexpr int kMaxSticks = 4;
struct Device {
  SDL_Joystick* stick = nullptr;
  SDL_GameController* pad = nullptr;  // null for a plain joystick
};
Device Devices[kMaxSticks];
bool Started = false;

// Events the state is polled for instead: unread, they would fill SDL's queue.
constexpr Uint32 kPolledEvents[] = {SDL_JOYAXISMOTION,         SDL_JOYBALLMOTION,      SDL_JOYHATMOTION,
                                    SDL_JOYBUTTONDOWN,         SDL_JOYBUTTONUP,        SDL_CONTROLLERAXISMOTION,
                                    SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP};

void LoadUserMappings() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string folder = config && *config ? config : home && *home ? std::string(home) + "/.config" : "";
  if (folder.empty()) return;
  const std::string file = folder + "/mirl/gamecontrollerdb.txt";
  if (SDL_RWops* probe = SDL_RWFromFile(file.c_str(), "rb")) {
    SDL_RWclose(probe);
    SDL_GameControllerAddMappingsFromFile(file.c_str());  // lines SDL cannot use are skipped
  }
}

bool Start() {
  if (Started) return true;
  // Without this SDL turns SIGINT/SIGTERM into quit events nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
  for (Uint32 type : kPolledEvents) SDL_EventState(type, SDL_IGNORE);
  LoadUserMappings();
  Started = true;
  return true;
}

void Close(Device& device) {
  if (device.pad)
    SDL_GameControllerClose(device.pad);  // closes its joystick too
  else if (device.stick)
    SDL_JoystickClose(device.stick);
  device = Device{};
}

int Count() {
  return Start() ? SDL_NumJoysticks() : 0;
}

int Range(int index, JoystickRange* range) {
  if (!Start() || index < 0 || index >= kMaxSticks) return 0;
  Device& device = Devices[index];
  if (!device.stick) {
    if (SDL_IsGameController(index) && (device.pad = SDL_GameControllerOpen(index)))
      device.stick = SDL_GameControllerGetJoystick(device.pad);
    else
      device.stick = SDL_JoystickOpen(index);
  }
  if (!device.stick || (!device.pad && SDL_JoystickNumAxes(device.stick) < 2)) return 0;
  *range = JoystickRange{-32768, 32767, -32768, 32767};
  return 1;
}

bool Usable(int index) {
  return index >= 0 && index < kMaxSticks && Devices[index].stick && SDL_JoystickGetAttached(Devices[index].stick);
}

int Read(int index, int32_t* x, int32_t* y, uint32_t* buttons) {
  if (!Usable(index)) return 0;
  SDL_JoystickUpdate();
  const Device& device = Devices[index];
  if (device.pad) {
    *x = SDL_GameControllerGetAxis(device.pad, SDL_CONTROLLER_AXIS_LEFTX);
    *y = SDL_GameControllerGetAxis(device.pad, SDL_CONTROLLER_AXIS_LEFTY);
  } else {
    *x = SDL_JoystickGetAxis(device.stick, 0);
    *y = SDL_JoystickGetAxis(device.stick, 1);
  }
  *buttons = 0;
  const int n = std::min(SDL_JoystickNumButtons(device.stick), 32);
  for (int b = 0; b < n; ++b)
    if (SDL_JoystickGetButton(device.stick, b)) *buttons |= 1u << b;
  return 1;
}

int ReadPad(int index, uint32_t* pad) {
  if (!Usable(index) || !Devices[index].pad) return 0;
  *pad = 0;
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b)
    if (SDL_GameControllerGetButton(Devices[index].pad, static_cast<SDL_GameControllerButton>(b))) *pad |= 1u << b;
  return 1;
}

// Looking for devices that came or went costs SDL two system calls, and the
// front end asks several times a frame; a few looks a second find a device
// plugged in as soon as a player would notice.
constexpr auto kDeviceLookPeriod = std::chrono::milliseconds(250);
std::chrono::steady_clock::time_point NextDeviceLook;

int Changed() {
  if (!Started) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now < NextDeviceLook) return 0;
  NextDeviceLook = now + kDeviceLookPeriod;
  SDL_PumpEvents();
  SDL_Event events[16];
  bool changed = false;
  int n;
  while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED)) > 0) changed = true;
  while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMAPPED)) > 0)
    changed = true;
  // Device indexes shift when one goes: every device is opened again by index.
  if (changed)
    for (Device& device : Devices) Close(device);
  return changed;
}

}  // namespace

void CloseSdlJoysticks() {
  for (Device& device : Devices) Close(device);
  NextDeviceLook = {};
  if (Started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  Started = false;
}

extern const JoystickHost SdlJoysticks = {Count, Range, Read, ReadPad, Changed};
