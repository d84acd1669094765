// Starting Qt and installing the desktop host.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "host/associate.h"
#include "host/desktop_module.h"
#include "host/audio.h"
#include "host/dialogs.h"
#include "host/events.h"
#include "host/joystick.h"
#include "host/qt/audio_desktop.h"
#include "host/qt/qt_host.h"
#include "host/qt/window_qt.h"
#include "host/settings.h"
#include "host/timer.h"
#include "host/window.h"

void CloseSdlJoysticks();

namespace {

// A display to open the window on: without one Qt would abort.
bool HaveDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

int StartQtApplication(int& argc, char** argv) {
  if (QApplication::instance()) return 1;
  if (!HaveDisplay()) {
    std::fprintf(stderr,
                 "mirl: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set);\n"
                 "      run under X11 or Wayland, or use -headless.\n");
    return 0;
  }
  static int qt_argc;
  qt_argc = argc;
  new QApplication(qt_argc, argv);
  argc = qt_argc;
  return 1;
}

int UseQtHost(int& argc, char** argv) {
  if (!StartQtApplication(argc, argv)) return 0;
  InstallDesktopHost(*MirlDesktopHost());
  return 1;
}

void CloseQtHost() {
  HostDestroyWindow();
  HostStopTimer();
  CloseSdlJoysticks();
  SetAudioDevices(nullptr);  // the front end closed its output with the window
}
