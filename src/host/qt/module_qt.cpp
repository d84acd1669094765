// The entry point of the desktop module (mirl-desktop.so): the Qt host's
// tables, which the program installs when it opens a window.
#include "host/desktop_module.h"
#include "host/qt/audio_desktop.h"
#include "host/qt/qt_host.h"
#include "host/qt/window_qt.h"

extern const DialogHost QtDialogs;
extern const SettingsHost QtSettings;
extern const JoystickHost SdlJoysticks;
extern const TimerHost ThreadTimer;
extern const AssociateHost XdgAssociations;
void CloseSdlJoysticks();

extern "C" const DesktopHost* MirlDesktopHost() {
  static const DesktopHost host = {
      .version = kDesktopHostVersion,
      .size = static_cast<int>(sizeof(DesktopHost)),
      .start = StartQtApplication,
      .stop = CloseSdlJoysticks,
      .window = &QtWindow,
      .events = &QtEvents,
      .dialogs = &QtDialogs,
      .settings = &QtSettings,
      .joysticks = &SdlJoysticks,
      .timer = &ThreadTimer,
      .associations = &XdgAssociations,
      .audio = &DesktopAudio,
  };
  return &host;
}
