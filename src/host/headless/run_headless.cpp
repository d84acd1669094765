// Runs of the machine on the headless host: the frame clock that stops a run
// at its frame limit, the input script turned into key events, screenshots.
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "frontend/input.h"
#include "frontend/input_script.h"
#include "frontend/png.h"
#include "host/headless/host_headless.h"
#include "host/window.h"
#include "machine/machine.h"

void ResetHeadlessEvents(bool record);  // window_headless.cpp
void ResetHeadlessDialogs();            // devices_headless.cpp

namespace {

uint32_t FrameLimit = 0;
uint32_t Frames = 0;
const InputScript* Script = nullptr;
FrameObserver Observer = nullptr;
uint32_t Held = 0;  // the script's keys down now, KEYSTAT order

// The key that holds each KEYSTAT button: A, B, SELECT, START, RIGHT, LEFT,
// UP, DOWN, R, L. L is Q, since the L key is one of FIRE-A's.
constexpr int kButtonKeys[10] = {'A', 'B', kVkTab, kVkReturn, kVkRight, kVkLeft, kVkUp, kVkDown, 'R', 'Q'};
// The modifiers go down before the function keys of the same frame.
constexpr std::pair<uint32_t, int> kModifierKeys[] = {{kScriptShift, kVkShift}, {kScriptControl, kVkControl}};

void PostKey(int key, bool down) {
  HostEvent e;
  e.kind = down ? HostEventKind::kKeyDown : HostEventKind::kKeyUp;
  e.a = key;
  PostEvent(e);
}

}  // namespace

void ResetHeadlessRun() {
  FrameLimit = Frames = Held = 0;
  Script = nullptr;
  Observer = nullptr;
}

// The keypad is read once at every frame end, which makes this the frame
// counter; the keys of this frame are pending before the input is read.
void HeadlessFrameEnd() {
  ++Frames;
  if (Script) {
    const uint32_t keys = Script->KeysAt(Frames);
    for (int b = 0; b < 10; ++b)
      if ((keys ^ Held) & (1u << b)) PostKey(kButtonKeys[b], keys & (1u << b));
    for (const auto& [bit, key] : kModifierKeys)
      if ((keys ^ Held) & bit) PostKey(key, keys & bit);
    for (int f = 0; f < kScriptFunctionKeys; ++f)
      if ((keys ^ Held) & (kScriptF1 << f)) PostKey(kVkF1 + f, keys & (kScriptF1 << f));
    if ((keys ^ Held) & kScriptBackspace) PostKey(kVkBack, keys & kScriptBackspace);
    Held = keys;
  }
  if (FrameLimit && Frames >= FrameLimit) QuitFlag = 1;
  if (Observer && Observer(Frames)) QuitFlag = 1;
}

void StartHeadlessRun(uint32_t frameLimit, const InputScript* script) {
  UseHeadlessHost();
  ResetHeadlessEvents(false);
  ResetHeadlessDialogs();
  ResetHeadlessRun();
  ClearHeadlessSettings();
  SetHeadlessJoysticks(0, JoystickRange{});
  ResetInput();
  OpenJoysticks();
  FrameLimit = frameLimit;
  Script = script;
  if (!HostHasWindow()) HostOpenWindow("Mirl-Windows 4.5", 0, 0, kShotWidth, kShotHeight);
}

uint32_t HeadlessFrames() {
  return Frames;
}

void SetFrameObserver(FrameObserver observer) {
  Observer = observer;
}

bool WritePNG(const char* path, const uint16_t* pixels) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = WritePNGFile(file, pixels, kShotWidth, kShotHeight, kShotWidth);
  int error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok;
}

bool WriteScreenshot(const char* path) {
  const HeadlessPaint& last = LastPaint();
  if (last.sw == kShotWidth && last.sh == kShotHeight) return WritePNG(path, last.pixels.data());
  static const std::vector<uint16_t> black(kShotWidth * kShotHeight, 0);
  return WritePNG(path, black.data());
}
