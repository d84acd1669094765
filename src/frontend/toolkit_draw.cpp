// The screen Image, its clip rectangle and drawing in 8x8 character cells.
#include <algorithm>
#include <cstdlib>

#include "frontend/toolkit.h"
#include "frontend/toolkit_internal.h"

ScreenState Screen;

namespace toolkit {

bool HaveScreen() {
  return Screen.Target != nullptr && Screen.Target->Pixels != nullptr;
}
int ScreenColumns() {
  return Screen.Width / 8;
}
int ScreenRows() {
  return Screen.Height / 8;
}

void DrawGlyphAt(int64_t x, int64_t y, int code) {
  const uint8_t* font = Screen.Font ? Screen.Font : Font8x8;
  const uint8_t* glyph = font + (code & 0xFF) * 8;
  const Image& image = *Screen.Target;
  uint16_t* line = image.Pixels + (Screen.Y + y) * image.LineLength + Screen.X + x;
  const uint16_t fg = Screen.Foreground, bg = Screen.Background;
  for (int r = 0; r < 8; ++r, line += image.LineLength) {
    const uint8_t bits = glyph[r];
    for (int c = 0; c < 8; ++c) line[c] = (bits & (0x80 >> c)) ? fg : bg;
  }
}

}  // namespace toolkit

using namespace toolkit;

void SetScreen(Image* image, int x, int y, int w, int h) {
  ReleaseEffectImage();
  Screen.Target = image;
  if (!image) {
    Screen.X = Screen.Y = Screen.Width = Screen.Height = 0;
    return;
  }
  Screen.X = std::clamp(x, 0, std::max(image->Width - 1, 0));
  Screen.Y = std::clamp(y, 0, std::max(image->Height - 1, 0));
  Screen.Width = std::clamp(w, 0, image->Width - Screen.X);
  Screen.Height = std::clamp(h, 0, image->Height - Screen.Y);
}

int MakeImage(Image& image, int w, int h) {
  image = Image{};
  if (w <= 0 || h <= 0) return 0;
  const int line = (w + 1) & ~1;  // rows of whole 32-bit words
  auto* pixels = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(line) * h, sizeof(uint16_t)));
  if (!pixels) return 0;
  image.Pixels = pixels;
  image.Width = w;
  image.Height = h;
  image.LineLength = line;
  return 1;
}

void ReleaseImage(Image& image) {
  if (Screen.Target == &image) Screen.Target = nullptr;
  std::free(image.Pixels);
  image = Image{};
}

void SetTextColors(uint16_t fg, uint16_t bg) {
  Screen.Foreground = fg;
  Screen.Background = bg;
}

namespace {

// Clamps a rectangle of clip coordinates into the clip rectangle (a start
// outside it is moved in, the size is cut), then into the Image. Gives Image
// coordinates; false when nothing is left to draw.
bool ClipBox(int x, int y, int w, int h, int64_t& ix, int64_t& iy, int64_t& iw, int64_t& ih) {
  if (!HaveScreen() || Screen.Width <= 0 || Screen.Height <= 0) return false;
  const Image& image = *Screen.Target;
  const int64_t cx = std::clamp(x, 0, Screen.Width - 1);
  const int64_t cy = std::clamp(y, 0, Screen.Height - 1);
  iw = std::min<int64_t>(w, Screen.Width - cx);
  ih = std::min<int64_t>(h, Screen.Height - cy);
  ix = cx + Screen.X;
  iy = cy + Screen.Y;
  if (ix < 0) iw += ix, ix = 0;
  if (iy < 0) ih += iy, iy = 0;
  iw = std::min<int64_t>(iw, image.Width - ix);
  ih = std::min<int64_t>(ih, image.Height - iy);
  return iw > 0 && ih > 0;
}

uint16_t* PixelAt(int64_t x, int64_t y) {
  return Screen.Target->Pixels + y * Screen.Target->LineLength + x;
}

}  // namespace

void FillBox(int x, int y, int w, int h, uint16_t colour) {
  int64_t ix, iy, iw, ih;
  if (!ClipBox(x, y, w, h, ix, iy, iw, ih)) return;
  for (int64_t r = 0; r < ih; ++r) std::fill_n(PixelAt(ix, iy + r), iw, colour);
}

void OutlineBox(int x, int y, int w, int h, uint16_t colour) {
  int64_t ix, iy, iw, ih;
  if (!ClipBox(x, y, w, h, ix, iy, iw, ih)) return;
  std::fill_n(PixelAt(ix, iy), iw, colour);
  for (int64_t r = 1; r < ih - 1; ++r) {
    *PixelAt(ix, iy + r) = colour;
    *PixelAt(ix + iw - 1, iy + r) = colour;
  }
  if (ih > 1) std::fill_n(PixelAt(ix, iy + ih - 1), iw, colour);
}

void DrawGlyph(int col, int row, int code) {
  if (!HaveScreen() || Screen.Width < 8 || Screen.Height < 8) return;
  // The whole cell stays inside the clip rectangle; negative cells count as 0.
  const int64_t x = std::clamp<int64_t>(int64_t{col} * 8, 0, Screen.Width - 8);
  const int64_t y = std::clamp<int64_t>(int64_t{row} * 8, 0, Screen.Height - 8);
  DrawGlyphAt(x, y, code);
}

void PrintLines(int col, int row, const char* text, int max) {
  if (!HaveScreen() || !text) return;
  const int rows = ScreenRows();
  const int64_t n = std::min<int64_t>(max, int64_t{ScreenColumns()} - col);
  for (const char* line = text; row < rows; ++row) {
    const char* end = line;
    while (*end && *end != '\n') ++end;
    const int64_t length = end - line;
    if (length <= n) {
      for (int64_t i = 0; i < length; ++i)
        DrawGlyph(static_cast<int>(col + i), row, static_cast<uint8_t>(line[i]));
    } else if (n > 0) {
      for (int64_t i = 0; i < n - 1; ++i)
        DrawGlyph(static_cast<int>(col + i), row, static_cast<uint8_t>(line[i]));
      DrawGlyph(static_cast<int>(col + n - 1), row, kGlyphCut);
    }
    if (!*end) break;
    line = end + 1;
  }
}

