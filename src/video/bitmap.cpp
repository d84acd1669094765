// Bitmap display modes 3, 4 and 5: background 2 is a picture in VRAM, sampled
// through BG2's affine parameters with bounds instead of wrap-around.
#include "video/layer.h"

namespace {

// The picture's size and bytes per pixel. Every mode samples all 240 screen
// columns through BG2's affine walk; texels outside the picture are transparent,
// which is how mode 5's smaller picture gets scaled up to the full screen.
template <int Mode>
struct BitmapShape;
template <>
struct BitmapShape<3> {
  static constexpr int32_t Width = 240, Height = 160, Bytes = 2;
};
template <>
struct BitmapShape<4> {
  static constexpr int32_t Width = 240, Height = 160, Bytes = 1;
};
template <>
struct BitmapShape<5> {
  static constexpr int32_t Width = 160, Height = 128, Bytes = 2;
};

// One texel drawn at column i: mode 4's colour 0 is transparent.
template <int Mode, int V>
inline void PutTexel(const Cursor& at, int i, const uint8_t* texel) {
  if constexpr (Mode == 4) {
    if (*texel != 0) VariantStore<V>::Put(at, i, PaletteEntries[*texel]);
  } else {
    VariantStore<V>::Put(at, i, Entry(LoadHalf(texel)));
  }
}

// Eight direct colours, all opaque and allowed, straight into the line: no
// entries are made, as each is stored once.
template <int V>
inline void DirectGroup(const Cursor& at, const uint8_t* row, int32_t x, int32_t pa) {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    const uint32_t c = LoadHalf(row + 2 * ((x + j * pa) >> 8));
    at.Frame[j] = ColorTable[c];
    if constexpr (V >= 4) at.Target[j] = static_cast<uint16_t>(c | 0x8000);
  }
  if constexpr (V < 4) std::memset(at.Target, 0, 8 * sizeof(uint16_t));
}

// A line with PC = 0 (no rotation or shear across, no mosaic across) reads a
// single picture row, column x >> 8 stepping by PA. Groups of eight columns
// that lie wholly inside the picture go through the tile renderers' group
// store; direct colours become the numbers 1..8 of a little table there, so
// that none of them counts as transparent.
template <int Mode, int V>
void BitmapRow(const Cursor& at, const uint8_t* row, int32_t x, int32_t pa) {
  using Shape = BitmapShape<Mode>;
  constexpr int kGroup = 8;
  constexpr uint64_t kNumbers = 0x0807060504030201ull;
  const auto inside = [](int32_t tx) { return static_cast<uint32_t>(tx) < static_cast<uint32_t>(Shape::Width); };
  for (int k = 0; k < kScreenWidth; k += kGroup, x += kGroup * pa) {
    const int i = FrameX + k;
    if (inside(x >> 8) && inside((x + (kGroup - 1) * pa) >> 8)) {
      if constexpr (Mode == 4) {
        uint64_t numbers = 0;
        if (pa == 256) {
          numbers = LoadDouble(row + (x >> 8));
        } else {
          for (int j = 0; j < kGroup; ++j) numbers |= uint64_t{row[(x + j * pa) >> 8]} << (8 * j);
        }
        DrawGroup<VariantStore<V>, 8>(at, i, numbers, [](uint32_t n) { return &PaletteEntries[n]; });
      } else if (at.At(i).Allowed8() == 2 && VariantStore<V>::Plain8(at.At(i))) {
        DirectGroup<V>(at.At(i), row, x, pa);
      } else {
        uint32_t entries[kGroup + 1];
        for (int j = 0; j < kGroup; ++j) entries[j + 1] = Entry(LoadHalf(row + 2 * ((x + j * pa) >> 8)));
        DrawGroup<VariantStore<V>, 8>(at, i, kNumbers, [&entries](uint32_t n) { return &entries[n]; });
      }
      continue;
    }
    for (int j = 0; j < kGroup; ++j) {
      const int32_t tx = (x + j * pa) >> 8;
      if (inside(tx) && VariantStore<V>::Allowed(at, i + j)) PutTexel<Mode, V>(at, i + j, row + tx * Shape::Bytes);
    }
  }
}

template <int Mode, int V>
void Bitmap(int line, const uint8_t* base) {
  using Shape = BitmapShape<Mode>;
  const Cursor at(line, 4);
  const bool mosaic = IOHalf(BG0CONT + 4) & 0x40;
  const int32_t mosaicH = BGMosaicH + 1, mosaicV = BGMosaicV + 1;
  const int32_t pa = AffinePA[0], pc = AffinePC[0];
  int32_t x = AffineX[0], y = AffineY[0];

  if (pc == 0 && (!mosaic || mosaicH == 1)) {
    int32_t ty = y >> 8;
    if (ty < 0) return;
    if (mosaic) ty -= ty % mosaicV;
    if (ty >= Shape::Height) return;
    BitmapRow<Mode, V>(at, base + ty * Shape::Width * Shape::Bytes, x, pa);
    return;
  }

  for (int i = FrameX; i < FrameX + kScreenWidth; ++i, x += pa, y += pc) {
    if (!VariantStore<V>::Allowed(at, i)) continue;
    int32_t tx = x >> 8, ty = y >> 8;
    if (tx < 0 || ty < 0) continue;
    if (mosaic) {
      tx -= tx % mosaicH;
      ty -= ty % mosaicV;
    }
    if (tx >= Shape::Width || ty >= Shape::Height) continue;
    PutTexel<Mode, V>(at, i, base + (ty * Shape::Width + tx) * Shape::Bytes);
  }
}

}  // namespace

const BitmapRenderer DrawMode3[8] = {Bitmap<3, 0>, Bitmap<3, 1>, Bitmap<3, 2>, Bitmap<3, 3>,
                                     Bitmap<3, 4>, Bitmap<3, 5>, Bitmap<3, 6>, Bitmap<3, 7>};
const BitmapRenderer DrawMode4[8] = {Bitmap<4, 0>, Bitmap<4, 1>, Bitmap<4, 2>, Bitmap<4, 3>,
                                     Bitmap<4, 4>, Bitmap<4, 5>, Bitmap<4, 6>, Bitmap<4, 7>};
const BitmapRenderer DrawMode5[8] = {Bitmap<5, 0>, Bitmap<5, 1>, Bitmap<5, 2>, Bitmap<5, 3>,
                                     Bitmap<5, 4>, Bitmap<5, 5>, Bitmap<5, 6>, Bitmap<5, 7>};
