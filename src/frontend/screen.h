// The screen the program shows: which Image (and which part of it) is the
// picture, and presenting it in the window.
#pragma once

#include <cstdint>

#include "video/image.h"

// One set for the whole program. The on-screen toolkit draws relative to the
// clip rectangle; the screen output shows exactly that rectangle.
struct ScreenState {
  Image* Target = nullptr;  // none until SetScreen, and again when the window goes
  int32_t X = 0;            // the clip rectangle inside Target, in pixels
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t Foreground = 0x7FFF;  // text colours
  uint16_t Background = 0;
  const uint8_t* Font = nullptr;  // 256 glyphs of 8 bytes; null means the built-in one
};

extern ScreenState Screen;

// Makes image the screen (null: no screen) with the clip rectangle x, y, w, h,
// cut to fit inside the image; drops the screen output's scaled copy.
void SetScreen(Image* image, int x, int y, int w, int h);

// Shows the screen in the window. 0 if there is no screen or window, else 1.
int ShowFrame();

// Draws the screen's picture stretched over the whole of out, with the
// picture effects in use: what the window shows when scaled.
void DrawScaledPicture(Image& out);

// Frees the screen output's scaled copy of the picture, if it has one.
void ReleaseEffectImage();

// ---- the screen output: the picture in the main window, and pacing ----

// Effects bits ("Effects").
enum : uint32_t {
  kEffectSoften = 1u << 1,     // "Soften Video &Output"
  kEffectTV = 1u << 2,         // "Simulate &TV Scanlines"
  kEffectWaitTwice = 1u << 4,  // wait for a second timer tick after painting
  kEffectLCD = 1u << 10,       // "Simulate &LCD Scanlines"
  kEffectPicture = kEffectSoften | kEffectTV | kEffectLCD,
};

extern uint32_t Effects;
extern int32_t WindowX, WindowY;           // "X", "Y": the window's position
extern int32_t WindowWidth, WindowHeight;  // "Width", "Height": its client size
extern int FullScreen;                     // full screen is on ("FullScreen" at exit)
extern int FullScreenRequest;              // switch at the next shown frame
extern int32_t FullWidth, FullHeight;      // the picture's size in full screen
extern Image EffectImage;                  // the scaled picture, made on demand

// The window's paint handler (PaintWindow, host/events.h) shows the effect
// Image unscaled in the middle while it is in use, else the screen stretched
// over the client area.

// Stretches (sx, sy, sw, sh) of image to dw x dh (<= 0: the client size),
// centred in the client area. Only while painting.
void PaintImage(const Image& image, int sx, int sy, int sw, int sh, int dw, int dh);

// Client area of w x h; a negative w or h asks for full screen at |w| x |h|.
// 0 when refused.
int SetWindowSize(int x, int y, int w, int h);
int FullScreenOn(int w, int h);
void FullScreenOff();

// The full-screen picture size for a desktop of w x h: the largest whole
// multiple of 240 x 160 inside its 4:3 part. Also gives that 4:3 size.
void FullScreenSize(int desktopW, int desktopH, int32_t& modeW, int32_t& modeH, int32_t& pictureW,
                    int32_t& pictureH);

// Starts the frame timer at n ticks a second (0 or less stops it).
void SetFrameTimer(int ticksPerSecond);
extern int32_t FrameTimerPeriod;  // ms between ticks, 0 while stopped
// Waits for the next tick, handling window events meanwhile; whether a tick had come.
int WaitFrame();

// Draws the replay mark into FrameImage.
void DrawReplayMark();

// A brief message for the player (a snapshot saved, a channel switched...),
// drawn into the bottom row of the picture with the toolkit's font, so that
// the window and full screen both show it, for two seconds of play.
void ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* ShownMessage();  // the message shown now, or null
void CountMessageFrame();    // a frame of the message's time has passed
void ClearMessage();         // none shown (each run starts without one)
