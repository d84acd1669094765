// The host's main window: one window with a menu bar and a picture area (the
// client area). Sizes are client sizes in pixels; positions are the outer
// window's top-left corner on the desktop.
#pragma once

#include <cstdint>

#include "video/image.h"

enum MenuItemKind : int {
  kMenuPlain = 0,  // a command
  kMenuCheck = 1,  // shows a check mark when on
  kMenuRadio = 2,  // shows a radio mark when on; the front end keeps one per group
};

struct WindowHost {
  int (*open)(const char* title, int x, int y, int width, int height);  // 0 on failure
  void (*destroy)();
  void (*setClientSize)(int width, int height);
  void (*clientSize)(int* width, int* height);
  // Full screen on the window's screen, without menu bar and cursor; 0 when refused.
  int (*setFullScreen)(int on);
  void (*desktopSize)(int* width, int* height);
  // How much larger than its client area the window is, menu bar included.
  void (*frameSize)(int* extraWidth, int* extraHeight);
  void (*addMenu)(const char* title);  // items follow in the menu until the next addMenu
  void (*addMenuItem)(int command, const char* text, int kind);
  void (*addMenuSeparator)();
  void (*setMenuMark)(int command, int on);
  // Paints the client area now: the host calls PaintWindow (events.h) back.
  void (*repaint)();
  // Only from inside PaintWindow: shows the rectangle (sx, sy, sw, sh) of image
  // stretched to (dx, dy, dw, dh) of the client area.
  void (*drawImage)(const Image& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
  // The items that follow go into a submenu of the current menu, until
  // endSubmenu or the next addMenu.
  void (*addSubmenu)(const char* title);
  void (*endSubmenu)();
  // Changes an item's text; an empty text hides the item. May be null.
  void (*setMenuText)(int command, const char* text);
};

// Installs the host's window (null: none, so there is never a window).
void SetWindowHost(const WindowHost* host);

int HostOpenWindow(const char* title, int x, int y, int width, int height);
void HostDestroyWindow();
bool HostHasWindow();
void HostSetClientSize(int width, int height);
void HostClientSize(int& width, int& height);  // 0 x 0 without a window
int HostSetFullScreen(int on);
void HostDesktopSize(int& width, int& height);
void HostFrameSize(int& extraWidth, int& extraHeight);
void HostAddMenu(const char* title);
void HostAddMenuItem(int command, const char* text, int kind);
void HostAddMenuSeparator();
void HostSetMenuMark(int command, int on);
void HostAddSubmenu(const char* title);
void HostEndSubmenu();
void HostSetMenuText(int command, const char* text);
void HostRepaint();
void HostDrawImage(const Image& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
