// Pictures as PNG through libpng.
#include "frontend/png.h"

#include <png.h>

#include <cerrno>
#include <vector>

namespace {

uint8_t Widen(uint32_t channel) {
  return static_cast<uint8_t>(channel << 3 | channel >> 2);
}

constexpr int kRedShift = 10, kGreenShift = 5, kChannel = 0x1F;

}  // namespace

bool WritePNGFile(std::FILE* file, const uint16_t* pixels, int width, int height, int lineLength) {
  if (width <= 0 || height <= 0) {
    errno = EINVAL;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errno = ENOMEM;
    return false;
  }
  // Made before the jump point: libpng reports errors by longjmp, which would
  // skip this vector's destructor if it were made after.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  png_bytep line = row.data();
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const uint16_t* source = pixels + static_cast<size_t>(y) * lineLength;
      for (int x = 0; x < width; ++x) {
        const uint32_t pixel = source[x];
        line[x * 3] = Widen(pixel >> kRedShift & kChannel);
        line[x * 3 + 1] = Widen(pixel >> kGreenShift & kChannel);
        line[x * 3 + 2] = Widen(pixel & kChannel);
      }
      png_write_row(png, line);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // errno keeps the failed write's reason through the clean-up.
  const int error = ok ? 0 : errno;
  png_destroy_write_struct(&png, &info);
  if (ok && std::fflush(file) != 0) return false;
  errno = error;
  return ok;
}
