// The built-in layout of a game controller.
#include "frontend/gamepad.h"

#include <cstddef>

#include "frontend/input.h"

namespace {

struct PadBit {
  int button;
  uint32_t input;
};

constexpr PadBit kDirections[] = {{kPadUp, kInputUp}, {kPadDown, kInputDown}, {kPadLeft, kInputLeft}, {kPadRight, kInputRight}};

constexpr PadBit kLayout[] = {{kPadA, kInputFireA},          {kPadB, kInputFireB},          {kPadLeftShoulder, kInputFireL},
               {kPadRightShoulder, kInputFireR}, {kPadStart, kInputStart}, {kPadBack, kInputSelect}};

template <size_t N>
uint32_t Mapped(uint32_t pad, const PadBit (&table)[N]) {
  uint32_t word = 0;
  for (const auto& entry : table)
    if (pad & (1u << entry.button)) word |= entry.input;
  return word;
}

}  // namespace

uint32_t PadInput(uint32_t pad, uint32_t raw, const uint32_t* assignment, bool assigned) {
  uint32_t word = Mapped(pad, kDirections);
  if (!assigned) return word | Mapped(pad, kLayout);
  for (int f = 0; f < kJoystickFunctions; ++f)
    if (raw & assignment[f]) word |= kInputFireA << f;
  return word;
}
