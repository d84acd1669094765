// Joysticks: axes with their ranges and the buttons held.
#pragma once

#include <cstdint>

struct JoystickRange {
  int32_t xMin, xMax, yMin, yMax;
};

struct JoystickHost {
  int (*count)();
  int (*range)(int index, JoystickRange* range);  // 0 when the joystick cannot be used
  // Position and buttons (bit i = button i + 1); 0 when it cannot be read.
  int (*read)(int index, int32_t* x, int32_t* y, uint32_t* buttons);
  // A joystick the host knows as a game controller (a pad with a standard
  // layout): its buttons, bit n = button n as SDL's game-controller layer
  // numbers them, while read gives the left stick and the device's own
  // buttons. 0 for other joysticks. May be null.
  int (*readPad)(int index, uint32_t* pad);
  // 1 when joysticks were plugged in or out since the last call; the indexes
  // may then name other devices. May be null.
  int (*changed)();
};

void SetJoystickHost(const JoystickHost* host);  // null: no joysticks

int HostJoystickCount();
int HostJoystickRange(int index, JoystickRange& range);
int HostReadJoystick(int index, int32_t& x, int32_t& y, uint32_t& buttons);
int HostReadPad(int index, uint32_t& pad);
int HostJoysticksChanged();
