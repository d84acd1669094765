// Tiled backgrounds: scrolling text maps and rotated/scaled affine maps.
#include <algorithm>

#include "video/layer.h"

namespace {

// One line of a text background as the tile loops need it.
struct TextLine {
  const uint8_t* left;   // map row in the left screen block (tile columns 0-31)
  const uint8_t* right;  // and in the right one (32-63)
  uint32_t column;       // first tile column
  uint32_t columns;      // 31 or 63
  uint32_t r;            // tile row
  uint32_t charBase;
  int i;       // frame column of the first pixel drawn
  uint32_t n;  // background number
};

// Lines each background still draws without the row cache after a line on
// which the cache did not pay; then it is tried again.
constexpr uint8_t kRowCacheRest = 64;
uint8_t RowCacheRest[4];

inline uint32_t MapEntry(const TextLine& t, uint32_t c) {
  return LoadHalf(((c & 32) ? t.right : t.left) + (c & 31) * 2);
}

// The colour-number row of the tile in map entry `me`, pixel 0 lowest, flips
// applied. rowBase[f] is the character base plus the offset of the tile row for
// vertical flip f (a tile row is Bits bytes long); adding it to a tile offset, a
// multiple of the tile size, never carries out of the 64 KB, so one mask wraps
// both.
template <int Bits>
inline uint64_t TileRow(const uint32_t rowBase[2], uint32_t me) {
  const uint32_t address = (rowBase[me >> 11 & 1] + (me & 0x3FF) * (Bits * 8)) & 0xFFFF;
  if constexpr (Bits == 4) {
    const uint32_t v = LoadWord(VRAM + address);
    return (me & 0x400) ? FlipNibbles(v) : v;
  } else {
    const uint64_t v = LoadDouble(VRAM + address);
    return (me & 0x400) ? __builtin_bswap64(v) : v;
  }
}

template <int Bits>
inline uint32_t TileEntry(uint32_t me, uint32_t number) {
  if constexpr (Bits == 4) return PaletteEntries[(me >> 12) * 16 + number];
  return PaletteEntries[number];
}

// 31 tiles = 248 pixels cover the screen for any fine scroll. The map entries
// are read in runs that stay inside one screen block.
template <int V, int Bits>
void TextTiles(const Cursor& line, const TextLine& t) {
  const uint32_t rowBase[2] = {t.charBase + t.r * Bits, t.charBase + (7 - t.r) * Bits};
  uint32_t c = t.column;
  int i = t.i;
  uint8_t& rest = RowCacheRest[t.n];
  RowCacheUse use{rest == 0};
  if (rest > 0) --rest;
  for (int left = 31; left > 0;) {
    const int run = std::min(left, 32 - static_cast<int>(c & 31));
    const uint8_t* map = ((c & 32) ? t.right : t.left) + (c & 31) * 2;
    left -= run;
    c = (c + static_cast<uint32_t>(run)) & t.columns;
    for (const uint8_t* end = map + 2 * run; map != end; map += 2, i += 8) {
      const uint32_t me = LoadHalf(map);
      const uint64_t row = TileRow<Bits>(rowBase, me);
      if (row != 0) DrawTileGroup<VariantStore<V>, Bits>(line, i, row, Bits == 4 ? me >> 12 : 0, use);
    }
  }
  if (use.on && !use.Paid()) rest = kRowCacheRest;
}

// With horizontal mosaic a colour number is fetched every (BGMosaicH + 1)
// pixels, counted from the first pixel drawn, and held in between; a held
// 16-colour number takes the palette bank of the tile being drawn.
template <int V, int Bits>
void TextTilesMosaic(const Cursor& line, const TextLine& t) {
  constexpr uint64_t mask = (1u << Bits) - 1;
  const uint32_t size = BGMosaicH;
  const uint32_t rowBase[2] = {t.charBase + t.r * Bits, t.charBase + (7 - t.r) * Bits};
  uint32_t c = t.column, hold = 0, counter = 0;
  for (int i = t.i; i < t.i + 31 * 8; i += 8, c = (c + 1) & t.columns) {
    const uint32_t me = MapEntry(t, c);
    uint64_t row = TileRow<Bits>(rowBase, me);
    for (int j = 0; j < 8; ++j, row >>= Bits) {
      if (counter == 0) {
        hold = static_cast<uint32_t>(row & mask);
        counter = size;
      } else {
        --counter;
      }
      if (hold != 0 && VariantStore<V>::Allowed(line, i + j)) {
        VariantStore<V>::Put(line, i + j, TileEntry<Bits>(me, hold));
      }
    }
  }
}

template <int V>
void TextBG(int line, uint32_t entry) {
  const uint32_t cont = entry & 0xFFFF;
  const uint32_t n = entry >> 28 & 3;
  const Cursor at(line, 1u << n);
  const uint32_t hofs = IOHalf(BG0HOFS + 4 * n);
  const uint32_t vofs = IOHalf(BG0HOFS + 2 + 4 * n);
  const bool wide = cont & 0x4000;
  const bool mosaic = cont & 0x40;

  uint32_t y = (static_cast<uint32_t>(line) + vofs) & ((cont & 0x8000) ? 511 : 255);
  if (mosaic) y -= y % (BGMosaicV + 1u);
  TextLine t;
  t.left = VRAM + (cont >> 8 & 31) * 0x800 + (y & 0xF8) * 8;
  if (y >= 256) t.left += wide ? 0x1000 : 0x800;
  t.right = t.left + 0x800;
  t.columns = wide ? 63 : 31;
  t.column = hofs >> 3 & t.columns;
  t.r = y & 7;
  t.charBase = (cont >> 2 & 3) * 0x4000;
  t.i = FrameX - static_cast<int>(hofs & 7);
  t.n = n;

  if (cont & 0x80) {
    mosaic ? TextTilesMosaic<V, 8>(at, t) : TextTiles<V, 8>(at, t);
  } else {
    mosaic ? TextTilesMosaic<V, 4>(at, t) : TextTiles<V, 4>(at, t);
  }
}

template <int V>
void AffineBG(int line, uint32_t entry) {
  const uint32_t cont = entry & 0xFFFF;
  const int k = entry >> 28 & 1;
  const Cursor at(line, 4u << k);
  const uint32_t sizeBits = cont >> 14 & 3;
  const uint32_t size = 128u << sizeBits;
  const int32_t mask = (cont & 0x2000) ? static_cast<int32_t>(size - 1) : -1;
  const uint8_t* map = VRAM + (cont >> 8 & 31) * 0x800;
  const uint8_t* tiles = VRAM + (cont >> 2 & 3) * 0x4000;
  const uint32_t rowShift = 4 + sizeBits;  // log2 of map bytes per tile row
  const bool mosaic = cont & 0x40;
  const uint32_t mosaicH = BGMosaicH + 1u, mosaicV = BGMosaicV + 1u;
  const int32_t pa = AffinePA[k], pc = AffinePC[k];
  int32_t x = AffineX[k], y = AffineY[k];

  for (int i = FrameX; i < FrameX + kScreenWidth; ++i, x += pa, y += pc) {
    if (!VariantStore<V>::Allowed(at, i)) continue;
    uint32_t tx = static_cast<uint32_t>((x >> 8) & mask);
    uint32_t ty = static_cast<uint32_t>((y >> 8) & mask);
    if (tx >= size || ty >= size) continue;
    if (mosaic) {
      tx -= tx % mosaicH;
      ty -= ty % mosaicV;
    }
    const uint32_t tile = map[(ty >> 3 << rowShift) + (tx >> 3)];
    const uint32_t number = tiles[tile * 64 + (ty & 7) * 8 + (tx & 7)];
    if (number != 0) VariantStore<V>::Put(at, i, PaletteEntries[number]);
  }
}

}  // namespace

const BGRenderer DrawTextBG[8] = {TextBG<0>, TextBG<1>, TextBG<2>, TextBG<3>,
                                  TextBG<4>, TextBG<5>, TextBG<6>, TextBG<7>};
const BGRenderer DrawAffineBG[8] = {AffineBG<0>, AffineBG<1>, AffineBG<2>, AffineBG<3>,
                                    AffineBG<4>, AffineBG<5>, AffineBG<6>, AffineBG<7>};
