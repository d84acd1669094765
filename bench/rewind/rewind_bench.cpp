// Rewind history benchmark: runs a cartridge headless through the front end
// (whose keypad poll keeps every frame for rewinding) with no keys pressed,
// every frame drawn, and prints what the history holds at the end.
//
//   mirl_bench_rewind <cartridge> [frames]    (default 3600, a minute)
//
// Prints frames=<run> kept=<states held> bytes=<deltas and their records>
// per_second=<bytes per second of history at 60 frames per second>.
// scripts/bench.sh runs it, and runs it under callgrind counting only inside
// RewindKeep for the cost of keeping the history per frame.
#include <cstdio>
#include <cstdlib>

#include "frontend/frontend.h"
#include "frontend/rewind.h"
#include "host/audio.h"
#include "host/headless/audio_headless.h"
#include "host/headless/host_headless.h"
#include "machine/machine.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mirl_bench_rewind <cartridge> [frames]\n");
    return 2;
  }
  const long frames = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3600;
  if (frames < 2) return 2;
  InstallFrontEndPorts();
  UPeriod = 100;
  StartHeadlessRun(static_cast<uint32_t>(frames), nullptr);
  if (!InitFrontEnd()) return 1;
  SetAudioDevices(&HeadlessAudio);  // no sound device, and no WAV file: the sound is made and dropped
  StartMachine(argv[1]);
  const bool ran = CPUStarted;
  const uint32_t kept = RewindFrames();
  const size_t bytes = RewindHistoryBytes();
  FreeMachine();
  SetAudioDevices(nullptr);
  ExitFrontEnd();
  if (!ran) {
    std::fprintf(stderr, "mirl_bench_rewind: cannot run '%s'\n", argv[1]);
    return 1;
  }
  // The oldest state held has no delta: kept - 1 frames of history.
  const double perSecond = kept > 1 ? static_cast<double>(bytes) / (kept - 1) * 60 : 0;
  std::printf("frames=%ld kept=%u bytes=%zu per_second=%.0f\n", frames, kept, bytes, perSecond);
  return 0;
}
