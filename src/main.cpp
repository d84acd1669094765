// Program entry of the mirl executable: the desktop program, or with -headless
// a run without window, devices or stored settings. The desktop libraries (Qt,
// SDL, RtMidi) come in with the desktop module, loaded only when a window is
// wanted, so a headless run starts without them.
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "host/desktop_module.h"

int main(int argc, char** argv) {
  // Messages reach a pipe or a log line by line, so a run that is killed or
  // watched by another program has said everything up to that moment.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  InstallFrontEndPorts();
  bool headless = false;
  for (int i = 1; i < argc; ++i) headless |= std::strcmp(argv[i], "-headless") == 0;
  if (headless) return Main(argc, argv);
  std::string error;
  if (const DesktopHost* host = LoadDesktopHost(DesktopModulePath(), error)) return RunDesktop(*host, argc, argv);
  // Without a window Main still answers what needs none (the usage text) and
  // says that the run needs -headless.
  std::fprintf(stderr, "mirl: %s\n", error.c_str());
  return Main(argc, argv);
}
