// Events from the host's window to the front end. Keys arrive as the Windows
// virtual-key numbers the front end's key tables are written in.
#pragma once

#include <cstdint>
#include <string>

enum class HostEventKind : int {
  kKeyDown,   // a = virtual key, b = key flags
  kKeyUp,     // a = virtual key, b = key flags
  kTyped,     // a = a character code with modifier bits, as ReadKey gives it (scripts only)
  kMouse,     // a = x, b = y in the client area, c = buttons held (kHostMouse...)
  kActivate,  // a = 1 activated, 0 deactivated
  kMove,      // a = x, b = y of the window
  kResize,    // a = width, b = height of the client area
  kClose,     // the user asks to close the window
  kCommand,   // a = menu command number
  kMenuLoop,  // a = 1 entering a menu or a move/size loop, 0 leaving it
  kDrop,      // a file was dropped on the window: HostTakeDroppedFile gives its path
};

enum : int32_t {
  kHostKeyAlt = 1,     // Alt was held
  kHostKeyRepeat = 2,  // an auto-repeated key press
  kHostMouseLeft = 1,
  kHostMouseRight = 2,
};

struct HostEvent {
  HostEventKind kind = HostEventKind::kClose;
  int32_t a = 0, b = 0, c = 0;
};

struct EventHost {
  // Takes the next pending event, gathering what the system has delivered; 0 when none.
  int (*next)(HostEvent& event);
  // Waits until an event is pending, at most timeoutMs (negative: no limit).
  void (*wait)(int timeoutMs);
  // The emulation has reached a frame end and reads its input next. A host
  // whose input is scripted by frame number queues that frame's events here;
  // null for hosts whose events come from the user.
  void (*frameEnd)();
};

void SetEventHost(const EventHost* host);  // null: no events ever arrive

int HostNextEvent(HostEvent& event);
void HostWaitEvent(int timeoutMs);
void HostFrameEnd();

// Files dropped on the window, one per kDrop event and in their order: the
// host adds the path before posting the event, the front end takes it when it
// handles the event (false when none is waiting).
void HostAddDroppedFile(const char* path);
bool HostTakeDroppedFile(std::string& path);

// The front end's paint handler: the host calls it whenever the client area
// needs painting; it draws with HostDrawImage.
void PaintWindow();

// Write end of a pipe the desktop host watches while its window is open, or
// -1. A byte written here (async-signal-safe) arrives as a kClose event, so a
// signal ends a run even while the window waits for the user.
extern volatile int HostWakeFd;
