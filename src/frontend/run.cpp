// Main: options, the front end around the machine, the run and its results.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cart/cart.h"
#include "cart/cheats.h"
#include "cart/ips.h"
#include "cart/savefile.h"
#include "cart/snapshot.h"
#include "cart/ups_bps.h"
#include "cpu/cpu.h"
#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "frontend/input_script.h"
#include "frontend/options.h"
#include "frontend/recent.h"
#include "frontend/toolkit.h"
#include "host/audio.h"
#include "host/dialogs.h"
#include "host/events.h"
#include "host/headless/audio_headless.h"
#include "host/headless/host_headless.h"
#include "host/window.h"
#include "machine/machine.h"
#include "sound/synth.h"
#include "video/video.h"

namespace {

volatile sig_atomic_t CaughtSignal = 0;

// Only flags here: the run stops at its next frame end, and the save and the
// exit happen in order on the way out of Main.
void OnSignal(int number) {
  CaughtSignal = number;
  QuitFlag = 1;
  // A window waiting for the user (paused, a menu, a dialog) hears it as a close.
  const int wake = HostWakeFd;
  if (wake >= 0 && write(wake, "", 1) < 0) {
  }
}

}  // namespace

void CatchSignals() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

// The exit status of a run that ended with a signal, the shell's way.
int SignalStatus(int status) {
  return CaughtSignal ? 128 + CaughtSignal : status;
}

namespace {

// Both names lead to one file, or would once the file exists.
bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code error;
  const auto ca = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto cb = std::filesystem::weakly_canonical(b, error);
  return !error && ca == cb;
}

// The file the WAV output would overwrite that the run reads or writes itself,
// or an empty string.
std::string WaveClash(const char* wave, const char* cartridge) {
  std::string files[] = {cartridge, "", "", "", "", "", "", "GBA.ROM", LogFileName ? LogFileName : ""};
  const char* sides[] = {".sav", ".cht", ".ips", ".ups", ".bps", ".sta"};
  for (int i = 0; i < 6; ++i)
    if (char* side = ChangeExt(cartridge, sides[i])) {
      files[1 + i] = side;
      FreeMemory(side);
    }
  for (const std::string& file : files)
    if (!file.empty() && SameFile(wave, file.c_str())) return file;
  for (const char* file : {Headless.InputScript, Headless.StateFile, Headless.Screenshot})
    if (file && SameFile(wave, file)) return file;
  return {};
}

void OpenWaveOutput() {
  OpenAudio(UseSound, 100);
}

void ReportLoadFailure(const char* file) {
  if (const char* problem = CartridgeProblem())
    std::fprintf(stderr, "mirl: cannot load cartridge '%s': %s\n", file, problem);
  else
    std::fprintf(stderr, "mirl: cannot load cartridge '%s'\n", file);
}

// A headless run: exit status 0 after an orderly stop, 1 when the cartridge
// (or a file the options name) cannot be used.
int RunHeadless(const char* file) {
  if (Headless.WaveFile) {
    const std::string clash = WaveClash(Headless.WaveFile, file);
    if (!clash.empty()) {
      std::fprintf(stderr, "mirl: -wav '%s' would overwrite '%s', which this run uses; choose another file\n",
                   Headless.WaveFile, clash.c_str());
      return 1;
    }
  }
  InputScript script;
  if (Headless.InputScript && !LoadInputScript(Headless.InputScript, script)) return 1;
  StartHeadlessRun(Headless.Frames, Headless.InputScript ? &script : nullptr);
  if (!InitFrontEnd()) {
    std::fprintf(stderr, "mirl: cannot create the frame picture\n");
    return 1;
  }
  // No sound device: wave output goes to the WAV file, if one is named.
  SetAudioDevices(&HeadlessAudio);
  SetWaveFile(Headless.WaveFile);
  CartridgeReady = Headless.WaveFile ? OpenWaveOutput : nullptr;
  QuitFlag = CaughtSignal ? 1 : 0;  // a signal that came during start-up still counts

  StartMachine(file);
  CartridgeReady = nullptr;
  bool ran = CPUStarted;
  // Taken before the machine is freed, so that it holds the last frame's state.
  bool stateSaved = !ran || !Headless.StateFile || SaveStateFile(Headless.StateFile);
  FreeMachine();
  CloseAudio();
  SetAudioDevices(nullptr);

  int status = 0;
  if (!ran) {
    ReportLoadFailure(file);
    status = 1;
  } else {
    if (SaveFailures()) status = 1;  // the reason went to stderr when it happened
    errno = 0;
    if (Headless.Screenshot && !WriteScreenshot(Headless.Screenshot)) {
      const int error = errno;
      std::fprintf(stderr, "mirl: cannot write screenshot '%s': %s\n", Headless.Screenshot,
                   error ? std::strerror(error) : "write failed");
      status = 1;
    }
    if (!stateSaved) status = 1;                      // the reason went to stderr when it happened
    if (Headless.WaveFile && *WaveWriteFailure()) status = 1;  // so did this one's
    if (Headless.Bench) {
      uint32_t frames = HeadlessFrames();
      double fps = RunSeconds > 0 ? frames / RunSeconds : 0;
      std::printf("frames=%u seconds=%.3f fps=%.1f\n", frames, RunSeconds, fps);
    }
  }
  ExitFrontEnd();
  return SignalStatus(status);
}

}  // namespace

void (*CartridgeReady)() = nullptr;
int CPUStarted = 0;

uint32_t InsertCartridge(const char* file) {
  const uint32_t size = MachineLoadCartridge(file);
  if (size) {
    LoadSideFiles(file, kSideAll);
    NoteRecentFile(file);
  }
  return size;
}

int OpenFile(const char* name) {
  if (LoadStateFile(name)) return 1;
  // A snapshot that was refused is no patch, cheat list or cartridge either.
  if (LastStateResult != kStateUnreadable && LastStateResult != kStateNotSnapshot) return 0;
  if (CartridgeMapped()) {
    // A UPS or BPS patch that was refused (another image, a damaged file) is
    // no cheat list or cartridge either.
    PatchFormat format = PatchFileFormat(name);
    if (format == PatchFormat::kUPS || format == PatchFormat::kBPS) return ApplyPatches(name) ? 1 : 0;
    if (ApplyPatches(name)) return 1;
  }
  if (HasExt(name, ".CHT")) return LoadCheats(name, Mode);
  return static_cast<int>(InsertCartridge(name));
}

int PlayFrame() {
  if (!MachineRunFrame()) return 0;
  FrameEnded();
  if (!MachineEndFrame()) return 0;
  RunPendingCommands();
  return 1;
}

uint32_t StartMachine(const char* fileName) {
  CPUStarted = 0;
  DropPendingCommands();
  if (!MachineInit()) return 0;
  if (!InsertCartridge(fileName)) return 0;
  if (CartridgeReady) CartridgeReady();
  if (Verbose) Print("Starting CPU...\n");
  CPUStarted = 1;
  ForgetFrameEnd();
  while (PlayFrame()) {
  }
  DropPendingCommands();  // a quit in the same frame as a command wins
  const uint32_t pc = ((Mode & kModeNDS) ? CPU9 : CPU7).R[15];
  if (Verbose) Print("Exited at %08Xh\n", pc);
  return pc;
}

int InitFrontEnd() {
  if (!FrameImage.Pixels && !MakeImage(FrameImage, kFrameWidth, kFrameHeight)) return 0;
  BuildColorTables();
  InitWindowFrontEnd();
  return 1;
}

void ExitFrontEnd() {
  ExitWindowFrontEnd();
  ReleaseImage(FrameImage);
}

int Main(int argc, char** argv) {
  CPU7.Trap = CPU9.Trap = 0xFFFFFFFF;
  CPU7.Trace = CPU9.Trace = 0;
  const char* file = ParseOptions(argc, argv);
  if (OptionRefused) return 1;
  if (!file) {
    PrintUsage();
    return 0;
  }
  CatchSignals();
  if (Headless.Headless) return RunHeadless(file);
  if (!HostHasWindow()) {
    std::fprintf(stderr, "mirl: no window to play in (this build has no desktop); run with -headless\n");
    return 1;
  }
  if (!InitFrontEnd()) return 1;
  StartMachine(file);
  const bool ran = CPUStarted;
  FreeMachine();
  ExitFrontEnd();
  if (!ran) {
    ReportLoadFailure(file);
    HostMessageBox("Mirl", "Failed loading file.", kBoxOk, kBoxError);
    return 1;
  }
  if (SaveFailures()) HostMessageBox("Mirl", LastSaveFailure(), kBoxOk, kBoxError);
  return SignalStatus(0);
}
