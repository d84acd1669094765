// Game controllers: the console's buttons on a standard pad without any
// configuration, unless the player has assigned the buttons himself.
#pragma once

#include <cstdint>

// Pad buttons as SDL's game-controller layer numbers them (bit n of a pad word).
enum : int {
  kPadA = 0,
  kPadB = 1,
  kPadX = 2,
  kPadY = 3,
  kPadBack = 4,
  kPadGuide = 5,
  kPadStart = 6,
  kPadLeftStick = 7,
  kPadRightStick = 8,
  kPadLeftShoulder = 9,
  kPadRightShoulder = 10,
  kPadUp = 11,
  kPadDown = 12,
  kPadLeft = 13,
  kPadRight = 14,
};

// The input-word bits of a pad: its D-pad always; its buttons by the built-in
// layout (A, B, shoulders, Start, Back), or, when the player has assigned
// buttons ("Configure Windows Joystick"), the device's own buttons `raw` by
// that assignment (FIRE-A, FIRE-B, FIRE-L, FIRE-R, START, SELECT, EXIT).
uint32_t PadInput(uint32_t pad, uint32_t raw, const uint32_t* assignment, bool assigned);
