// A 16-bit pixel buffer (host layout: red in bits 10-14, green 5-9, blue 0-4).
#pragma once

#include <cstdint>

struct Image {
  uint16_t* Pixels = nullptr;  // pixel (x, y) at Pixels + y * LineLength + x
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t LineLength = 0;  // in pixels
  int32_t Depth = 16;
  void* Surface = nullptr;  // the screen output's own handle, if any
};
