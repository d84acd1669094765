// The screen output: scaling and effects into the effect Image, painting into
// the window, the full-screen switch and pacing to the frame timer.
#include "frontend/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/desktop.h"
#include "frontend/hooks.h"
#include "frontend/toolkit.h"
#include "host/events.h"
#include "host/timer.h"
#include "host/window.h"
#include "cart/snapshot.h"
#include "frontend/menu.h"
#include "frontend/replay.h"
#include "frontend/screenshot.h"
#include "video/scale.h"
#include "machine/machine.h"
#include "video/video.h"

uint32_t Effects = 0;
int32_t WindowX = 0, WindowY = 0;
int32_t WindowWidth = 480, WindowHeight = 320;
int FullScreen = 0;
int FullScreenRequest = 0;
int32_t FullWidth = 1024, FullHeight = 768;
Image EffectImage;
int32_t FrameTimerPeriod = 0;

void ReleaseEffectImage() {
  ReleaseImage(EffectImage);
}

void FullScreenSize(int desktopW, int desktopH, int32_t& modeW, int32_t& modeH, int32_t& pictureW,
                    int32_t& pictureH) {
  modeW = std::max(desktopW, 1);
  modeH = std::max(desktopH, 1);
  if (modeH < modeW)
    modeW = modeH * 4 / 3;
  else
    modeH = modeW * 3 / 4;
  const int32_t f = std::max(1, std::min(modeW / 240, modeH / 160));
  pictureW = f * 240;
  pictureH = f * 160;
}

int FullScreenOn(int w, int h) {
  // Qt keeps the desktop's own mode; only the window changes.
  if (w >= 0 && h >= 0) return 1;
  return HostSetFullScreen(1);
}

void FullScreenOff() {
  HostSetFullScreen(0);
}

int SetWindowSize(int, int, int w, int h) {
  if (w < 0 || h < 0) return FullScreenOn(w, h);
  FullScreenOff();
  HostSetClientSize(w, h);
  return HostHasWindow();
}

void PaintImage(const Image& image, int sx, int sy, int sw, int sh, int dw, int dh) {
  int cw, ch;
  HostClientSize(cw, ch);
  if (cw <= 0 || ch <= 0) return;
  if (dw <= 0) dw = cw;
  if (dh <= 0) dh = ch;
  HostDrawImage(image, sx, sy, sw, sh, (cw - dw) / 2, (ch - dh) / 2, dw, dh);
}

void PaintWindow() {
  if (!Screen.Target || !Screen.Target->Pixels) return;
  if (EffectImage.Pixels && ((Effects & kEffectPicture) || FullScreen))
    PaintImage(EffectImage, 0, 0, EffectImage.Width, EffectImage.Height, EffectImage.Width,
               EffectImage.Height);
  else
    PaintImage(*Screen.Target, Screen.X, Screen.Y, Screen.Width, Screen.Height, 0, 0);
}

void DrawScaledPicture(Image& out) {
  const Image& source = *Screen.Target;
  if (Effects & kEffectSoften)
    SmoothPicture(out, source, Screen.X, Screen.Y, Screen.Width, Screen.Height);
  else
    ScalePicture(out, source, Screen.X, Screen.Y, Screen.Width, Screen.Height);
  const int w = out.Width, h = out.Height;
  switch (Effects & (kEffectTV | kEffectLCD)) {
    case kEffectTV: TVScanlines(out, 0, 0, w, h); break;
    case kEffectLCD: LCDScanlines(out, 0, 0, w, h); break;
    case kEffectTV | kEffectLCD: TVLCDScanlines(out, 0, 0, w, h); break;
    default: break;
  }
}

int ShowFrame() {
  if (!Screen.Target || !Screen.Target->Pixels || !HostHasWindow()) return 0;
  if (FullScreenRequest) {
    FullScreenRequest = 0;
    FullScreen = !FullScreen;
    int done;
    if (!FullScreen) {
      done = SetWindowSize(WindowX, WindowY, WindowWidth, WindowHeight);
    } else {
      int desktop_w, desktop_h;
      int32_t mode_w, mode_h;
      HostDesktopSize(desktop_w, desktop_h);
      FullScreenSize(desktop_w, desktop_h, mode_w, mode_h, FullWidth, FullHeight);
      done = SetWindowSize(WindowX, WindowY, -mode_w, -mode_h);
    }
    if (!done) FullScreen = !FullScreen;
    ReleaseEffectImage();
  }
  if ((Effects & kEffectPicture) || FullScreen) {
    if (!EffectImage.Pixels)
      MakeImage(EffectImage, FullScreen ? FullWidth : WindowWidth, FullScreen ? FullHeight : WindowHeight);
    if (EffectImage.Pixels) DrawScaledPicture(EffectImage);
  }
  if (Effects & kEffectWaitTwice) WaitFrame();
  HostRepaint();
  PumpMessages(0);
  return 1;
}

void DrawReplayMark() {
  if (!FrameImage.Pixels || FrameImage.Width < 148 || FrameImage.Height < 21) return;
  for (int r = 0; r < 11; ++r) {
    const int k = r < 6 ? r + 1 : 11 - r;  // 1..6, then 5..1
    uint16_t* p = FrameImage.Pixels + (10 + r) * FrameImage.LineLength + 140;
    p[0] = 0;
    for (int i = 1; i < k; ++i) p[i] = 0x7FFF;
    p[k] = 0;
  }
}

namespace {

constexpr int kMessageSeconds = 2;
constexpr int kMessageColumns = 30;  // one row of the 240-pixel picture
// Two rows at most: a reason such as a write error's does not fit in one.
char Message[2 * kMessageColumns + 1];
int MessageFrames = 0;  // frames left to show it

// The bottom row of the picture, white on black.
void DrawMessage() {
  if (!MessageFrames || Screen.Target != &FrameImage) return;
  const uint16_t fg = Screen.Foreground, bg = Screen.Background;
  SetTextColors(0x7FFF, 0);
  const int row = Screen.Height / 8 - (std::strchr(Message, '\n') ? 2 : 1);
  PrintLines(0, row, Message, kMessageColumns);
  SetTextColors(fg, bg);
}

}  // namespace

void ShowMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(Message, sizeof Message, format, args);
  va_end(args);
  // A long message goes on in the row above, broken at the last space that fits.
  if (std::strlen(Message) > kMessageColumns)
    for (int i = kMessageColumns; i > 0; --i)
      if (Message[i] == ' ') {
        Message[i] = '\n';
        break;
      }
  MessageFrames = kMessageSeconds * (VideoType > 0 ? VideoType : 60);
}

const char* ShownMessage() {
  return MessageFrames ? Message : nullptr;
}

void ClearMessage() {
  MessageFrames = 0;
}

void CountMessageFrame() {
  if (MessageFrames) --MessageFrames;
}

void PresentFrame() {
  if (!FastForward) WaitFrame();
  TakeRequestedScreenshot();  // the game's picture, before the marks and messages go on it
  if (ReplayInput(kReplayQuery)) DrawReplayMark();
  DrawMessage();
  ShowFrame();
}

void SetFrameTimer(int ticksPerSecond) {
  HostStopTimer();
  FrameTimerPeriod = 0;
  if (ticksPerSecond <= 0) return;
  const int period = std::max(1000 / ticksPerSecond, 1);
  if (HostStartTimer(period)) FrameTimerPeriod = period;
}

int WaitFrame() {
  int tick = HostTakeTick();
  while (FrameTimerPeriod && !tick) {
    PumpMessages(0);
    // Asleep until the tick itself wakes us: waking every millisecond to look
    // for it cost more CPU than emulating the frame. Window events wait at
    // most this one frame, and are handled before the keypad is read.
    HostWaitTick(FrameTimerPeriod);
    tick = HostTakeTick();
  }
  return tick;
}
