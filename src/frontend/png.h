// Pictures written as 8-bit RGB PNG through libpng, each 5-bit channel c of
// the x555 pixels widened to (c << 3) | (c >> 2).
#pragma once

#include <cstdint>
#include <cstdio>

// Writes width x height pixels, lineLength pixels apart, to an open file,
// which stays open. false with errno set to why (0: not known).
bool WritePNGFile(std::FILE* file, const uint16_t* pixels, int width, int height, int lineLength);
