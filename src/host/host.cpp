// The host functions the front end calls, passed to whichever host is
// installed. With none installed there is no window, no event, no stored
// setting, no joystick and no timer, and every dialog is cancelled.
#include <cstring>
#include <deque>
#include <string>

#include "host/associate.h"
#include "host/audio.h"
#include "host/desktop_module.h"
#include "host/dialogs.h"
#include "host/events.h"
#include "host/joystick.h"
#include "host/settings.h"
#include "host/timer.h"
#include "host/window.h"

namespace {
const WindowHost* Window = nullptr;
bool WindowOpen = false;
const EventHost* Events = nullptr;
const DialogHost* Dialogs = nullptr;
const SettingsHost* Settings = nullptr;
const JoystickHost* Joysticks = nullptr;
const TimerHost* Timer = nullptr;
const AssociateHost* Associations = nullptr;
std::deque<std::string> Dropped;  // paths of the kDrop events not handled yet
}  // namespace

void SetWindowHost(const WindowHost* host) {
  if (Window != host) WindowOpen = false;
  Window = host;
}

int HostOpenWindow(const char* title, int x, int y, int width, int height) {
  if (!Window) return 0;
  WindowOpen = Window->open(title, x, y, width, height) != 0;
  return WindowOpen;
}
void HostDestroyWindow() {
  if (Window && WindowOpen) Window->destroy();
  WindowOpen = false;
  Dropped.clear();  // their events went with the window
}
bool HostHasWindow() {
  return Window && WindowOpen;
}
void HostSetClientSize(int width, int height) {
  if (HostHasWindow()) Window->setClientSize(width, height);
}
void HostClientSize(int& width, int& height) {
  width = height = 0;
  if (HostHasWindow()) Window->clientSize(&width, &height);
}
int HostSetFullScreen(int on) {
  return HostHasWindow() ? Window->setFullScreen(on) : 0;
}
void HostDesktopSize(int& width, int& height) {
  width = 1024, height = 768;  // what a machine without a desktop is taken to have
  if (Window) Window->desktopSize(&width, &height);
}
void HostFrameSize(int& extraWidth, int& extraHeight) {
  extraWidth = extraHeight = 0;
  if (Window) Window->frameSize(&extraWidth, &extraHeight);
}
void HostAddMenu(const char* title) {
  if (HostHasWindow()) Window->addMenu(title);
}
void HostAddMenuItem(int command, const char* text, int kind) {
  if (HostHasWindow()) Window->addMenuItem(command, text, kind);
}
void HostAddMenuSeparator() {
  if (HostHasWindow()) Window->addMenuSeparator();
}
void HostSetMenuMark(int command, int on) {
  if (HostHasWindow()) Window->setMenuMark(command, on);
}
void HostAddSubmenu(const char* title) {
  if (HostHasWindow() && Window->addSubmenu) Window->addSubmenu(title);
}
void HostEndSubmenu() {
  if (HostHasWindow() && Window->endSubmenu) Window->endSubmenu();
}
void HostSetMenuText(int command, const char* text) {
  if (HostHasWindow() && Window->setMenuText) Window->setMenuText(command, text);
}
void HostRepaint() {
  if (HostHasWindow()) Window->repaint();
}
void HostDrawImage(const Image& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (HostHasWindow() && image.Pixels) Window->drawImage(image, sx, sy, sw, sh, dx, dy, dw, dh);
}

void SetEventHost(const EventHost* host) {
  Events = host;
}
int HostNextEvent(HostEvent& event) {
  return Events ? Events->next(event) : 0;
}
void HostWaitEvent(int timeoutMs) {
  if (Events) Events->wait(timeoutMs);
}
void HostFrameEnd() {
  if (Events && Events->frameEnd) Events->frameEnd();
}

void SetDialogHost(const DialogHost* host) {
  Dialogs = host;
}
int HostAskFile(int save, const char* title, const char* filters, const char* start, char* name, int size) {
  if (!Dialogs || !name || size < 2) return 0;
  name[0] = 0;
  if (!Dialogs->askFile(save, title, filters, start ? start : "", name, size)) return 0;
  name[size - 1] = 0;
  return name[0] != 0;
}
int HostMessageBox(const char* caption, const char* text, int buttons, int icon) {
  return Dialogs ? Dialogs->messageBox(caption, text, buttons, icon) : kAnswerCancel;
}
int HostOpenUrl(const char* url) {
  return Dialogs ? Dialogs->openUrl(url) : 0;
}

void SetSettingsHost(const SettingsHost* host) {
  Settings = host;
}
int HostGetNumber(const char* name, uint32_t& value) {
  return Settings ? Settings->getNumber(name, &value) : 0;
}
int HostPutNumber(const char* name, uint32_t value) {
  return Settings ? Settings->putNumber(name, value) : 1;
}
int HostGetText(const char* name, char* buffer, int size) {
  if (!Settings || !buffer || size < 1) return 0;
  if (!Settings->getText(name, buffer, size)) return 0;
  buffer[size - 1] = 0;
  return 1;
}
int HostPutText(const char* name, const char* text) {
  return Settings ? Settings->putText(name, text) : 1;
}

void SetJoystickHost(const JoystickHost* host) {
  Joysticks = host;
}
int HostJoystickCount() {
  return Joysticks ? Joysticks->count() : 0;
}
int HostJoystickRange(int index, JoystickRange& range) {
  return Joysticks ? Joysticks->range(index, &range) : 0;
}
int HostReadJoystick(int index, int32_t& x, int32_t& y, uint32_t& buttons) {
  return Joysticks ? Joysticks->read(index, &x, &y, &buttons) : 0;
}
int HostReadPad(int index, uint32_t& pad) {
  return Joysticks && Joysticks->readPad ? Joysticks->readPad(index, &pad) : 0;
}
int HostJoysticksChanged() {
  return Joysticks && Joysticks->changed ? Joysticks->changed() : 0;
}

void SetTimerHost(const TimerHost* host) {
  if (Timer && Timer != host) Timer->stop();
  Timer = host;
}
int HostStartTimer(int periodMs) {
  return Timer ? Timer->start(periodMs) : 0;
}
void HostStopTimer() {
  if (Timer) Timer->stop();
}
int HostTakeTick() {
  return Timer ? Timer->takeTick() : 0;
}
void HostWaitTick(int maxMs) {
  if (Timer) Timer->waitTick(maxMs);
}

void SetAssociateHost(const AssociateHost* host) {
  Associations = host;
}
int HostAssociate(const char* ext, const char* description, int iconIndex) {
  return Associations ? Associations->associate(ext, description, iconIndex) : 0;
}

volatile int HostWakeFd = -1;

void InstallDesktopHost(const DesktopHost& host) {
  SetWindowHost(host.window);
  SetEventHost(host.events);
  SetDialogHost(host.dialogs);
  SetSettingsHost(host.settings);
  SetJoystickHost(host.joysticks);
  SetTimerHost(host.timer);
  SetAssociateHost(host.associations);
  SetAudioDevices(host.audio);
}

void RemoveDesktopHost(const DesktopHost& host) {
  HostDestroyWindow();
  HostStopTimer();
  if (host.stop) host.stop();
  SetAudioDevices(nullptr);  // the front end closed its output with the window
  SetWindowHost(nullptr);
  SetEventHost(nullptr);
  SetDialogHost(nullptr);
  SetSettingsHost(nullptr);
  SetJoystickHost(nullptr);
  SetTimerHost(nullptr);
  SetAssociateHost(nullptr);
}

void HostAddDroppedFile(const char* path) {
  Dropped.emplace_back(path);
}
bool HostTakeDroppedFile(std::string& path) {
  if (Dropped.empty()) return false;
  path = std::move(Dropped.front());
  Dropped.pop_front();
  return true;
}
