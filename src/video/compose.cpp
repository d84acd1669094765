// Line composition: colour tables, background order and variants, the window
// and target lines, the backdrop, and the layer order of each display mode.
#include <algorithm>
#include <cstring>

#include "video/layer.h"

Image FrameImage;
uint16_t ColorTable[65536];
uint32_t SpreadTable[65536];

uint8_t RenderFlags = 0xFF;
uint32_t BGList[4] = {3u << 28, 2u << 28, 1u << 28, 0};
uint8_t EVA = 0, EVB = 0, EVY = 0;
uint8_t BGMosaicH = 0, BGMosaicV = 0, OBJMosaicH = 0, OBJMosaicV = 0;
int32_t AffineX[2] = {0, 0};
int32_t AffineY[2] = {0, 0};
int32_t AffinePA[2] = {0x100, 0x100};
int32_t AffinePB[2] = {0, 0};
int32_t AffinePC[2] = {0, 0};
int32_t AffinePD[2] = {0x100, 0x100};
uint32_t HiddenLayers = 0;

uint8_t WindowLine[kFrameWidth];
uint16_t TargetLine[kFrameWidth];
uint32_t PaletteEntries[512];
uint64_t PaletteGenerations[33];

namespace {
uint16_t PaletteSeen[512];  // the palette PaletteEntries were made from
bool PaletteEntriesValid = false;
}  // namespace

void SyncPaletteEntries() {
  // Usually nothing changed since the last line: one compare of the 1 KB.
  if (PaletteEntriesValid && std::memcmp(PaletteSeen, PaletteRAM, sizeof(PaletteSeen)) == 0) return;
  for (int i = 0; i < 512; i += 4) {
    if (PaletteEntriesValid && std::memcmp(PaletteSeen + i, PaletteRAM + 2 * i, 8) == 0) continue;
    std::memcpy(PaletteSeen + i, PaletteRAM + 2 * i, 8);
    for (int k = i; k < i + 4; ++k) {
      const uint32_t e = Entry(PaletteSeen[k]);
      if (e == PaletteEntries[k]) continue;
      PaletteEntries[k] = e;
      if (k % 16 != 0) ++PaletteGenerations[k / 16];
      if (k != 0 && k < 256) ++PaletteGenerations[kBGColoursGeneration];
    }
  }
  PaletteEntriesValid = true;
}

namespace {

// Without windows every pixel allows everything; margins included.
struct WindowLineInit {
  WindowLineInit() { std::memset(WindowLine, 0xFF, sizeof(WindowLine)); }
} window_line_init;

void FillWindow(int from, int to, uint8_t byte) {
  if (to > from) std::memset(WindowLine + FrameX + from, byte, static_cast<size_t>(to - from));
}

// One window's span on this line, [left, right) clamped to the screen, or
// empty (240, 240).
void WindowSpan(int line, uint32_t h, uint32_t v, int& left, int& right) {
  left = right = kScreenWidth;
  const int top = static_cast<int>(v >> 8), bottom = static_cast<int>(v & 0xFF);
  if (line < top || line >= bottom) return;
  const int l = std::min(static_cast<int>(h >> 8), kScreenWidth);
  const int r = std::min(static_cast<int>(h & 0xFF), kScreenWidth);
  if (l > r) return;
  left = l;
  right = r;
}

bool Inverted(uint32_t h, uint32_t v) {
  return (h >> 8) > (h & 0xFF) || (v >> 8) > (v & 0xFF);
}

// WIN0 over WIN1 over the OBJ window over the outside area.
void ComputeWindowLine(int line, uint32_t dispcont) {
  const uint32_t h0 = IOHalf(WIN0H), h1 = IOHalf(WIN1H), v0 = IOHalf(WIN0V), v1 = IOHalf(WIN1V);
  uint32_t enabled = dispcont >> 13 & 7;
  if ((enabled & 1) && Inverted(h0, v0)) enabled &= ~1u;
  if ((enabled & 2) && Inverted(h1, v1)) enabled &= ~2u;
  if (enabled == 0) {
    FillWindow(0, kScreenWidth, 0xFF);
    return;
  }
  int l0 = kScreenWidth, r0 = kScreenWidth, l1 = kScreenWidth, r1 = kScreenWidth;
  if (enabled & 1) WindowSpan(line, h0, v0, l0, r0);
  if (enabled & 2) WindowSpan(line, h1, v1, l1, r1);

  const uint32_t winin = IOHalf(WININ), winout = IOHalf(WINOUT);
  const uint8_t outside = static_cast<uint8_t>(winout);
  FillWindow(0, std::min(l0, l1), outside);
  FillWindow(std::max(r0, r1), kScreenWidth, outside);
  if (r1 < l0) FillWindow(r1, l0, outside);
  if (r0 < l1) FillWindow(r0, l1, outside);

  if (enabled & 4) DrawOBJWindow(line);

  if (l1 < kScreenWidth) {
    const uint8_t byte = static_cast<uint8_t>(winin >> 8);
    if (l1 < l0) FillWindow(l1, std::min(r1, l0), byte);
    if (r1 > r0) FillWindow(std::max(l1, r0), r1, byte);
  }
  if (l0 < kScreenWidth) FillWindow(l0, r0, static_cast<uint8_t>(winin));
}

}  // namespace

void BuildColorTables() {
  for (uint32_t c = 0; c < 65536; ++c) {
    const uint32_t r = c & 0x1F, g = c >> 5 & 0x1F, b = c >> 10 & 0x1F;
    // Every console level is shown as it is: the host layout only swaps red and blue.
    ColorTable[c] = static_cast<uint16_t>(r << 10 | g << 5 | b);
    SpreadTable[c] = r | g << 10 | b << 20;
  }
  PaletteEntriesValid = false;  // made with the old table
}

uint32_t BlendVariant(uint32_t bldcont, int layer) {
  const uint32_t first = (bldcont >> layer & 1) ? (bldcont >> 6 & 3) : 0;
  return first + ((bldcont >> (8 + layer) & 1) ? 4 : 0);
}

void SetBGVariants() {
  const uint32_t a = IOHalf(BLDCONT);
  // An alpha first target with nothing beneath that could be a second target is
  // drawn as a plain layer.
  bool alphaNeedsBase = (a & 0x30C0) == 0x40;
  for (uint32_t& entry : BGList) {
    const uint32_t n = entry >> 28 & 3;
    uint32_t v = 0;
    if (!alphaNeedsBase && (a >> n & 1)) v = a >> 6 & 3;
    if (a >> (8 + n) & 1) v += 4;
    entry = (entry & ~0x07000000u) | v << 24;
    if (v >= 4) alphaNeedsBase = false;
  }
}

void UpdateBGList(int n, uint32_t value) {
  value &= 0xFFFF;
  const uint32_t e = (static_cast<uint32_t>(n & 3) << 28) + value + (value << 30);
  int i = 0;
  while (i < 3 && (BGList[i] >> 28 & 3) != static_cast<uint32_t>(n & 3)) ++i;
  if ((BGList[i] ^ e) >> 30 == 0) {
    BGList[i] = e | (BGList[i] & 0x07000000);
    return;
  }
  while (i > 0 && e > BGList[i - 1]) {
    BGList[i] = BGList[i - 1];
    --i;
  }
  while (i < 3 && e < BGList[i + 1]) {
    BGList[i] = BGList[i + 1];
    ++i;
  }
  BGList[i] = e;
  SetBGVariants();
}

int PrepareLine(int line, uint32_t flags) {
  if (!FrameImage.Pixels || FrameImage.LineLength < kFrameWidth || line < 0 || line >= FrameImage.Height ||
      line >= kScreenHeight) {
    return 0;
  }
  uint16_t* row = FrameImage.Pixels + line * FrameImage.LineLength + FrameX;
  const uint32_t dispcont = IOHalf(DISPCONT);
  if (dispcont & 0x80) {
    std::fill_n(row, kScreenWidth, ColorTable[0x7FFF]);
    return 0;
  }
  if (flags & 4) BuildOBJList(dispcont & 7);
  if (flags & 2) ComputeWindowLine(line, dispcont);

  const uint32_t bldcont = IOHalf(BLDCONT);
  const uint32_t backdrop = BGColor(0);
  if (flags & 1) {
    const uint16_t t = (bldcont & 0x2000) ? static_cast<uint16_t>(backdrop | 0x8000) : 0;
    std::fill_n(TargetLine + FrameX, kScreenWidth, t);
  }

  const uint16_t plain = ColorTable[backdrop];
  const uint32_t effect = bldcont >> 6 & 3;
  if (effect == 0 || !(bldcont & 0x20)) {
    std::fill_n(row, kScreenWidth, plain);
    return 1;
  }
  uint32_t g;
  if (effect == 3) {
    g = Darken(backdrop);
  } else if (effect == 2) {
    g = Brighten(backdrop);
  } else {
    g = PackSpread(SpreadTable[backdrop] * EVA);  // nothing lies beneath: blend with black
  }
  const uint16_t changed = ColorTable[g];
  const uint8_t* window = WindowLine + FrameX;
  for (int x = 0; x < kScreenWidth; ++x) row[x] = (window[x] & 0x20) ? changed : plain;
  return 1;
}

void RefreshLine() {
  const int line = IO[VCOUNT];
  const uint32_t dispcont = IOHalf(DISPCONT);
  const uint32_t d = dispcont & ((~HiddenLayers << 8) | 0xE0FF);
  const uint32_t b = IOHalf(BLDCONT);

  if (!PrepareLine(line, RenderFlags)) return;
  SyncPaletteEntries();
  if (!(d & 0xE000)) RenderFlags &= ~2;
  if (!(b & 0x3F00)) RenderFlags &= ~1;
  RenderFlags &= ~4;

  const bool sprites = d & 0x1000;
  const OBJRenderer drawOBJ = DrawOBJ[BlendVariant(b, 4)];
  const uint32_t mode = d & 7;

  if (mode <= 2) {
    uint32_t list[4];
    std::memcpy(list, BGList, sizeof(list));
    int m = sprites ? drawOBJ(line, 0, static_cast<int>(list[0] >> 30) + 1) : -1;
    for (int i = 0; i < 4; ++i) {
      const uint32_t entry = list[i];
      const uint32_t n = entry >> 28 & 3;
      if (d & (0x100u << n)) {
        const uint32_t v = entry >> 24 & 7;
        if (mode == 0 || (mode == 1 && n < 2)) {
          DrawTextBG[v](line, entry);
        } else if ((mode == 1 && n == 2) || (mode == 2 && n >= 2)) {
          DrawAffineBG[v](line, entry);
        }
      }
      // Sprites of a priority go on top of the last background of that priority,
      // whether that background was drawn or not.
      const int bound = i < 3 ? static_cast<int>(list[i + 1] >> 30) + 1 : 0;
      if (m >= 0 && static_cast<int>(entry >> 30) >= bound) m = drawOBJ(line, m, bound);
    }
  } else if (mode <= 5) {
    int m = sprites ? drawOBJ(line, 0, static_cast<int>(IOHalf(BG0CONT + 4) & 3) + 1) : -1;
    if (d & 0x400) {
      const uint32_t v = BlendVariant(b, 2);
      const uint8_t* page = VRAM + ((dispcont & 0x10) ? 0xA000 : 0);
      if (mode == 3) {
        DrawMode3[v](line, VRAM);
      } else if (mode == 4) {
        DrawMode4[v](line, page);
      } else {
        DrawMode5[v](line, page);
      }
    }
    if (m >= 0) drawOBJ(line, m, 0);
  }
  // Modes 6 and 7 show the backdrop only.
}
