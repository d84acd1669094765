// The headless host: a window that exists only in memory, events that come
// from a script, settings kept in memory, dialogs that answer from a script
// (cancelled when it has nothing), scripted joysticks, and a frame timer whose
// tick is always due, so that nothing is paced.
//
// Scripted events come one at a time: each wait for an event (a dialog
// waiting for a key, a paused emulation) takes the next one; a wait with
// nothing left closes the window, as a user closing it would. Posted events
// instead are pending at once, for the next look at the event queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/events.h"
#include "host/joystick.h"

struct InputScript;

// Installs the headless host for every group (window, events, dialogs,
// settings, joysticks, timer, associations).
void UseHeadlessHost();

// ---- runs of the machine (-headless, ROM tests, benchmarks) ----
// Installs the headless host with nothing kept from before (no stored
// settings, no joysticks, no keys held, no queued events, nothing painted),
// its window open so that every shown frame is painted and kept, and the
// frame count at 0. frameLimit 0 runs on. script may be null; it must outlive
// the run: its keys go down and up as key events at the frame ends it names.
void StartHeadlessRun(uint32_t frameLimit, const InputScript* script);
uint32_t HeadlessFrames();  // frame ends since StartHeadlessRun
// Called at every frame end with its number (from 1), before that frame's
// input is read; returning true stops the run at that frame end.
using FrameObserver = bool (*)(uint32_t frame);
void SetFrameObserver(FrameObserver observer);
// Writes the last painted picture (240 x 160; black when none was painted)
// as an 8-bit RGB PNG, each 5-bit channel c widened to (c << 3) | (c >> 2).
bool WriteScreenshot(const char* path);  // false with errno set to why (0: not known)
constexpr int kShotWidth = 240;
constexpr int kShotHeight = 160;
bool WritePNG(const char* path, const uint16_t* pixels);  // kShotWidth x kShotHeight

// ---- scripted input ----
void ScriptReset();  // the headless host installed, nothing queued or recorded, the window open again,
                     // no frame limit, script or observer
void ScriptEvent(const HostEvent& event);  // arrives at the next wait
void PostEvent(const HostEvent& event);    // pending now
void ScriptKey(uint32_t key);              // a typed character code (with modifier bits if wanted)
void ScriptText(const char* text);         // one ScriptKey per character
void ScriptMouse(uint32_t word);           // a mouse word (kMouse... bits) in client pixels
void ScriptKeyDown(int virtualKey, int flags = 0);
void ScriptKeyUp(int virtualKey, int flags = 0);
int ScriptPending();  // scripted and posted events not yet taken

// Every picture painted since ScriptReset, as its source rectangle row by row.
const std::vector<std::vector<uint16_t>>& ScriptFrames();

// ---- the window ----
struct HeadlessPaint {
  std::vector<uint16_t> pixels;  // the source rectangle, sw x sh
  int sw = 0, sh = 0;
  int dx = 0, dy = 0, dw = 0, dh = 0;  // where it went in the client area
};
const HeadlessPaint& LastPaint();  // the last picture painted (for screenshots)
uint32_t HeadlessPaints();         // pictures painted since the last reset or run start
bool HeadlessWindowOpen();
const std::string& HeadlessTitle();
bool HeadlessFullScreen();
void SetHeadlessDesktop(int width, int height);  // 1024 x 768 until set

struct HeadlessMenuItem {
  int command;  // 0: a separator
  std::string text;  // empty: hidden
  int kind;
  std::string submenu = "";  // the submenu it is in, "" for none
};
struct HeadlessMenu {
  std::string title;
  std::vector<HeadlessMenuItem> items;
};
const std::vector<HeadlessMenu>& HeadlessMenus();
int HeadlessMark(int command);  // the mark the window shows

// ---- dialogs ----
struct HeadlessBox {
  std::string caption, text;
  int buttons, icon;
};
struct HeadlessFileDialog {
  int save;
  std::string title;
  std::string filters;  // the pairs with '|' for each zero byte
  std::string start;
};
void ScriptAnswer(int answer);           // the next message box's answer (else cancelled)
void ScriptFileName(const char* name);   // the next file dialog's choice (else cancelled)
void ScriptAssociateResult(int result);  // what registering an extension answers (0 until set)
const std::vector<HeadlessBox>& HeadlessBoxes();
const std::vector<HeadlessFileDialog>& HeadlessFileDialogs();
const std::vector<std::string>& HeadlessUrls();
const std::vector<std::string>& HeadlessAssociations();

// ---- settings, joysticks, timer ----
void ClearHeadlessSettings();
void SetHeadlessJoysticks(int count, const JoystickRange& range);  // count 0: none
void SetHeadlessJoystick(int index, int32_t x, int32_t y, uint32_t buttons);
void SetHeadlessJoystickBroken(int index, bool broken);  // cannot be read
void SetHeadlessPad(int index, uint32_t pad);  // a game controller from now on, these pad buttons held
// Joysticks plugged in or out: count of them now, the host reports a change.
void PlugHeadlessJoysticks(int count);
int HeadlessTimerPeriod();                               // ms of the running timer, 0 when stopped
