// The program's start and end around Main: the main window with its menu and
// devices, the question for a cartridge, and the window side of the per-run
// front end.
#include <cstdio>
#include <cstring>

#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "frontend/toolkit.h"
#include "host/desktop_module.h"
#include "host/window.h"
#include "cart/snapshot.h"
#include "frontend/menu.h"
#include "frontend/recent.h"
#include "frontend/replay.h"
#include "frontend/rewind.h"
#include "machine/machine.h"
#include "sound/synth.h"
#include "video/video.h"

namespace {

void BuildMenu() {
  for (const MenuDef& menu : MainMenu) {
    HostAddMenu(menu.title);
    for (int i = 0; i < menu.count; ++i) {
      const MenuItemDef& item = menu.items[i];
      if (item.kind == kMenuSubmenu)
        HostAddSubmenu(item.text);
      else if (item.kind == kMenuSubmenuEnd)
        HostEndSubmenu();
      else if (item.command)
        HostAddMenuItem(item.command, item.text, item.kind);
      else
        HostAddMenuSeparator();
    }
  }
  ShowRecentFiles();
}

}  // namespace

int OpenMainWindow() {
  SndDelay = 100;
  SndRate = 22050;
  FullWidth = 1024;
  FullHeight = 768;
  FileName[0] = 0;
  std::strcpy(SaveFileName, "LOG.MID");
  SetScreen(nullptr, 0, 0, 0, 0);
  ResetInput();
  SaveCPU = 0;
  FullScreen = 0;
  FullScreenRequest = 0;
  Effects = 0;
  Inactive = 0;
  SetFrameTimer(0);
  MenuHandler = nullptr;
  KeyHandler = nullptr;
  WindowWidth = 480;
  WindowHeight = 320;

  WindowWidth = static_cast<int32_t>(GetSetting("Width", WindowWidth));
  WindowHeight = static_cast<int32_t>(GetSetting("Height", WindowHeight));
  SaveCPU = static_cast<int>(GetSetting("SaveCPU", SaveCPU));
  Effects = GetSetting("Effects", Effects);
  FullScreenRequest = GetSetting("FullScreen", 0) != 0;
  GetSettingText("Filename", FileName, sizeof(FileName));

  int desktop_w, desktop_h, extra_w, extra_h;
  HostDesktopSize(desktop_w, desktop_h);
  HostFrameSize(extra_w, extra_h);
  WindowX = (desktop_w + 1 - (WindowWidth + extra_w)) / 2;
  WindowY = (desktop_h + 1 - (WindowHeight + extra_h)) / 2;
  WindowX = static_cast<int32_t>(GetSetting("X", WindowX));
  WindowY = static_cast<int32_t>(GetSetting("Y", WindowY));

  if (!HostOpenWindow("Mirl-Windows 4.5", WindowX, WindowY, WindowWidth, WindowHeight)) return 0;
  BuildMenu();
  HostSetClientSize(WindowWidth, WindowHeight);  // the menu bar took its room from the client area
  ClearMenuMarks();

  OpenJoysticks();
  ReadJoystickSettings();

  SndDelay = static_cast<int32_t>(GetSetting("SndDelay", SndDelay));
  SndRate = static_cast<int32_t>(GetSetting("SndRate", SndRate));
  OpenAudio(SndRate, SndDelay);

  SetWindowMarks();
  return 1;
}

int AskMain(int argc, char** argv) {
  if (argc > 1) return Main(argc, argv);
  const char* name = AskFile("Open GameBoy Advance File", kFilterCartridges, kAskFileRegister);
  if (!name) return Main(argc, argv);
  char file[sizeof(FileName)];
  std::strcpy(file, name);
  char* args[] = {argc > 0 ? argv[0] : const_cast<char*>("mirl"), file, nullptr};
  return Main(2, args);
}

void CloseMainWindow() {
  ReleaseEffectImage();
  SetFrameTimer(0);
  CloseAudio();
  // Main returned without the window being closed (no cartridge, or it could
  // not be loaded): nothing was changed that needs storing.
  HostDestroyWindow();
}

int RunDesktop(const DesktopHost& host, int argc, char** argv) {
  if (!host.start(argc, argv)) return 1;
  InstallDesktopHost(host);
  if (!OpenMainWindow()) {
    std::fprintf(stderr, "mirl: cannot open the main window\n");
    RemoveDesktopHost(host);
    return 1;
  }
  const int status = AskMain(argc, argv);
  CloseMainWindow();
  RemoveDesktopHost(host);
  return status;
}

void InitWindowFrontEnd() {
  SetScreen(&FrameImage, FrameX, 0, 240, 160);
  ClearMessage();
  ResetKeyCommands();

  VideoType = static_cast<int32_t>(GetSetting("VideoType", VideoType));
  UseSound = static_cast<int32_t>(GetSetting("UseSound", UseSound));
  UPeriod = static_cast<int32_t>(GetSetting("UPeriod", UPeriod));
  Mode = GetSetting("Mode", Mode);
  PROMBits = static_cast<int32_t>(GetSetting("PROMBits", PROMBits));
  SRAMBits = static_cast<int32_t>(GetSetting("SRAMBits", SRAMBits));

  ForceMarkRefresh();
  SetDrawRate(UPeriod);
  SetFrameRate(VideoType);
  UpdateMarks();

  MenuHandler = MenuCommand;
  KeyHandler = KeyCommand;

  KeyVolume = 85;
  KeyMask = 0x800F;
  SetMasterMix(KeyVolume, KeyMask);
  RecordInput(kRecordReset);
  RewindClear();
}

void ExitWindowFrontEnd() {
  if (FastForward) {
    UPeriod = FastForward;
    FastForward = 0;
  }
  PutSetting("VideoType", static_cast<uint32_t>(VideoType));
  PutSetting("UseSound", static_cast<uint32_t>(UseSound));
  PutSetting("UPeriod", static_cast<uint32_t>(UPeriod));
  PutSetting("Mode", Mode);
  PutSetting("PROMBits", static_cast<uint32_t>(PROMBits));
  PutSetting("SRAMBits", static_cast<uint32_t>(SRAMBits));
  ReplayInput(kReplayStop);
  RecordInput(kRecordStop);
  RewindHold(false);
  RewindClear();
  SetFrameTimer(0);
  if (Screen.Target == &FrameImage) SetScreen(nullptr, 0, 0, 0, 0);
}
