// The headless window and its scripted events.
#include <algorithm>
#include <deque>

#include "frontend/input.h"
#include "host/headless/host_headless.h"
#include "host/window.h"

void ResetHeadlessDialogs();  // devices_headless.cpp
void HeadlessFrameEnd();      // run_headless.cpp
void ResetHeadlessRun();      // run_headless.cpp

namespace {

struct WindowState {
  bool open = false;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
  int savedWidth = 0, savedHeight = 0;  // the size before full screen
  bool fullScreen = false;
  int desktopWidth = 1024, desktopHeight = 768;
  std::vector<HeadlessMenu> menus;
  std::string submenu;  // the submenu being filled, "" for the menu itself
  std::vector<char> marks = std::vector<char>(1024, 0);
};
WindowState Window;
HeadlessPaint Last;
uint32_t Paints = 0;
bool Recording = false;
std::vector<std::vector<uint16_t>> Frames;

std::deque<HostEvent> Scripted;  // each waits for a wait
std::deque<HostEvent> Pending;   // ready now

void Post(HostEventKind kind, int a = 0, int b = 0) {
  HostEvent e;
  e.kind = kind;
  e.a = a;
  e.b = b;
  Pending.push_back(e);
}

int Open(const char* title, int x, int y, int width, int height) {
  Window.open = true;
  Window.title = title ? title : "";
  Window.x = x;
  Window.y = y;
  Window.width = width;
  Window.height = height;
  Window.fullScreen = false;
  Window.menus.clear();
  std::fill(Window.marks.begin(), Window.marks.end(), 0);
  return 1;
}
void Destroy() {
  Window.open = false;
}
void SetClientSize(int width, int height) {
  if (Window.width == width && Window.height == height) return;
  Window.width = width;
  Window.height = height;
  Post(HostEventKind::kResize, width, height);
}
void ClientSize(int* width, int* height) {
  *width = Window.width;
  *height = Window.height;
}
int SetFullScreen(int on) {
  if (on == Window.fullScreen) return 1;
  Window.fullScreen = on;
  if (on) {
    Window.savedWidth = Window.width;
    Window.savedHeight = Window.height;
    SetClientSize(Window.desktopWidth, Window.desktopHeight);
  } else {
    SetClientSize(Window.savedWidth, Window.savedHeight);
  }
  return 1;
}
void DesktopSize(int* width, int* height) {
  *width = Window.desktopWidth;
  *height = Window.desktopHeight;
}
void FrameSize(int* w, int* h) {
  *w = *h = 0;
}
void AddMenu(const char* title) {
  Window.menus.push_back({title, {}});
  Window.submenu.clear();
}
void AddMenuItem(int command, const char* text, int kind) {
  if (Window.menus.empty()) AddMenu("");
  Window.menus.back().items.push_back({command, text, kind, Window.submenu});
}
void AddSubmenu(const char* title) {
  if (Window.menus.empty()) AddMenu("");
  Window.submenu = title;
}
void EndSubmenu() {
  Window.submenu.clear();
}
void AddMenuSeparator() {
  AddMenuItem(0, "", kMenuPlain);
}
void SetMenuMark(int command, int on) {
  if (command >= 0 && command < static_cast<int>(Window.marks.size())) Window.marks[command] = on != 0;
}
void SetMenuText(int command, const char* text) {
  for (HeadlessMenu& menu : Window.menus)
    for (HeadlessMenuItem& item : menu.items)
      if (item.command == command) item.text = text;
}
void Repaint() {
  PaintWindow();
}
void DrawImage(const Image& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0 || sx + sw > image.Width || sy + sh > image.Height) return;
  Last.pixels.resize(static_cast<size_t>(sw) * sh);
  for (int y = 0; y < sh; ++y)
    std::copy_n(image.Pixels + (sy + y) * image.LineLength + sx, sw, Last.pixels.begin() + y * sw);
  Last.sw = sw;
  Last.sh = sh;
  Last.dx = dx;
  Last.dy = dy;
  Last.dw = dw;
  Last.dh = dh;
  ++Paints;
  if (Recording) Frames.push_back(Last.pixels);
}

int NextEvent(HostEvent& event) {
  if (Pending.empty()) return 0;
  event = Pending.front();
  Pending.pop_front();
  return 1;
}
void WaitEvent(int) {
  if (!Pending.empty()) return;
  if (!Scripted.empty()) {
    Pending.push_back(Scripted.front());
    Scripted.pop_front();
  } else if (Window.open) {
    Post(HostEventKind::kClose);  // the script is over: the user closes the window
  }
}

const WindowHost kWindow = {.open = Open,
                            .destroy = Destroy,
                            .setClientSize = SetClientSize,
                            .clientSize = ClientSize,
                            .setFullScreen = SetFullScreen,
                            .desktopSize = DesktopSize,
                            .frameSize = FrameSize,
                            .addMenu = AddMenu,
                            .addMenuItem = AddMenuItem,
                            .addMenuSeparator = AddMenuSeparator,
                            .setMenuMark = SetMenuMark,
                            .repaint = Repaint,
                            .drawImage = DrawImage,
                            .addSubmenu = AddSubmenu,
                            .endSubmenu = EndSubmenu,
                            .setMenuText = SetMenuText};
const EventHost kEvents = {NextEvent, WaitEvent, HeadlessFrameEnd};

}  // namespace

void UseHeadlessWindow() {
  SetWindowHost(&kWindow);
  SetEventHost(&kEvents);
}

// Nothing queued, nothing painted; with record, every painted picture is kept.
void ResetHeadlessEvents(bool record) {
  Scripted.clear();
  Pending.clear();
  Frames.clear();
  Last = HeadlessPaint{};
  Paints = 0;
  Recording = record;
}

void ScriptReset() {
  UseHeadlessHost();
  ResetHeadlessEvents(true);
  ResetHeadlessRun();
  ResetHeadlessDialogs();
  ResetInput();
  // 1:1, so that scripted mouse words are the screen's own pixels.
  if (!HostHasWindow()) HostOpenWindow("Mirl-Windows 4.5", 0, 0, 240, 160);
  Window.width = 240;
  Window.height = 160;
  Window.fullScreen = false;
}

void ScriptEvent(const HostEvent& event) {
  Scripted.push_back(event);
}
void PostEvent(const HostEvent& event) {
  Pending.push_back(event);
}

void ScriptKey(uint32_t key) {
  HostEvent e;
  e.kind = HostEventKind::kTyped;
  e.a = static_cast<int32_t>(key);
  ScriptEvent(e);
}

void ScriptText(const char* text) {
  while (*text) ScriptKey(static_cast<uint8_t>(*text++));
}

void ScriptMouse(uint32_t word) {
  HostEvent e;
  e.kind = HostEventKind::kMouse;
  e.a = static_cast<int32_t>(word & kMouseX);
  e.b = static_cast<int32_t>((word >> kMouseYShift) & kMouseY);
  e.c = ((word & kMouseLeft) ? kHostMouseLeft : 0) | ((word & kMouseRight) ? kHostMouseRight : 0);
  ScriptEvent(e);
}

void ScriptKeyDown(int virtualKey, int flags) {
  HostEvent e;
  e.kind = HostEventKind::kKeyDown;
  e.a = virtualKey;
  e.b = flags;
  ScriptEvent(e);
}

void ScriptKeyUp(int virtualKey, int flags) {
  HostEvent e;
  e.kind = HostEventKind::kKeyUp;
  e.a = virtualKey;
  e.b = flags;
  ScriptEvent(e);
}

int ScriptPending() {
  return static_cast<int>(Scripted.size() + Pending.size());
}
const std::vector<std::vector<uint16_t>>& ScriptFrames() {
  return Frames;
}

const HeadlessPaint& LastPaint() {
  return Last;
}
uint32_t HeadlessPaints() {
  return Paints;
}
bool HeadlessWindowOpen() {
  return Window.open && HostHasWindow();
}
const std::string& HeadlessTitle() {
  return Window.title;
}
bool HeadlessFullScreen() {
  return Window.fullScreen;
}
void SetHeadlessDesktop(int width, int height) {
  Window.desktopWidth = width;
  Window.desktopHeight = height;
}
const std::vector<HeadlessMenu>& HeadlessMenus() {
  return Window.menus;
}
int HeadlessMark(int command) {
  return command >= 0 && command < static_cast<int>(Window.marks.size()) && Window.marks[command];
}
