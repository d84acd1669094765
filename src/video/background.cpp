// Tiled backgrounds: scrolling text maps and rotated/scaled affine maps.
#include <algorithm>
#include <cstring>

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
  int i;  // frame column of the first pixel drawn
};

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

// A tile row's eight pixels made ready to store once. A tiled screen shows the
// same few rows over and over (text, repeated scenery), so the eight palette
// lookups of a row are done once per row and palette instead of once per tile.
struct alignas(64) RowPixels {
  uint64_t key;         // the colour numbers, and for 16 colours the palette bank
  uint64_t generation;  // the palette's generation counter when made
  uint64_t host[2];     // frame pixels, 0 where transparent
  uint64_t target[2];   // TargetLine entries, 0 where transparent
  uint64_t opaque[2];   // 0xFFFF per opaque pixel
};
constexpr int kRowCacheBits = 8;

// Makes entry r of the cache the pixels of `row`; out of line, as it is the rare case.
template <int Bits>
__attribute__((noinline)) void FillRow(RowPixels& r, uint64_t key, uint64_t generation, uint64_t row,
                                       uint32_t bank) {
  const uint32_t* palette = Bits == 4 ? PaletteEntries + bank * 16 : PaletteEntries;
  uint16_t host[8], target[8], opaque[8];
  for (int j = 0; j < 8; ++j) {
    const uint32_t number = Number<Bits>(row, j);
    const uint32_t e = number != 0 ? palette[number] : 0;
    host[j] = static_cast<uint16_t>(e >> 16);
    target[j] = static_cast<uint16_t>(e);
    opaque[j] = number != 0 ? 0xFFFF : 0;
  }
  std::memcpy(r.host, host, sizeof host);
  std::memcpy(r.target, target, sizeof target);
  std::memcpy(r.opaque, opaque, sizeof opaque);
  r.key = key;
  r.generation = generation;
}

template <int Bits>
inline const RowPixels& CachedRow(uint64_t row, uint32_t bank) {
  // Key 0 (a wholly transparent row) is never looked up, so the zeroed table starts empty.
  static RowPixels cache[1 << kRowCacheBits];
  // 16-colour rows fill only the low 32 bits, so the bank goes above them.
  const uint64_t key = Bits == 4 ? row | uint64_t{bank} << 32 : row;
  RowPixels& r = cache[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRowCacheBits)];
  const uint64_t generation = PaletteGenerations[Bits == 4 ? bank : kBGColoursGeneration];
  if (r.key != key || r.generation != generation) FillRow<Bits>(r, key, generation, row, bank);
  return r;
}

// Four host-order pixels or TargetLine entries at once (memcpy, not LoadDouble:
// these are host values, not console memory).
inline uint64_t Four(const uint16_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int V>
inline void StoreRow(const Cursor& at, const RowPixels& p) {
  for (int h = 0; h < 2; ++h) {
    const uint64_t keep = ~p.opaque[h];
    const uint64_t frame = (Four(at.Frame + 4 * h) & keep) | p.host[h];
    const uint64_t below = Four(at.Target + 4 * h) & keep;
    const uint64_t target = V >= 4 ? below | p.target[h] : below;
    std::memcpy(at.Frame + 4 * h, &frame, sizeof frame);
    std::memcpy(at.Target + 4 * h, &target, sizeof target);
  }
}

// One tile row at columns i..i+7 through the cache where it can be, else
// pixel by pixel.
template <int V, int Bits>
inline void TileGroup(const Cursor& line, int i, uint64_t row, uint32_t bank) {
  const Cursor at = line.At(i);
  if (at.Allowed8() == 2 && VariantStore<V>::Plain8(at)) {
    StoreRow<V>(at, CachedRow<Bits>(row, bank));
    return;
  }
  const uint32_t* palette = Bits == 4 ? PaletteEntries + bank * 16 : PaletteEntries;
  DrawGroup<VariantStore<V>, Bits>(line, i, row, [palette](size_t number) { return palette + number; });
}

// 31 tiles = 248 pixels cover the screen for any fine scroll. The map entries
// are read in runs that stay inside one screen block.
template <int V, int Bits>
void TextTiles(const Cursor& line, const TextLine& t) {
  const uint32_t rowBase[2] = {t.charBase + t.r * Bits, t.charBase + (7 - t.r) * Bits};
  uint32_t c = t.column;
  int i = t.i;
  for (int left = 31; left > 0;) {
    const int run = std::min(left, 32 - static_cast<int>(c & 31));
    const uint8_t* map = ((c & 32) ? t.right : t.left) + (c & 31) * 2;
    left -= run;
    c = (c + static_cast<uint32_t>(run)) & t.columns;
    for (const uint8_t* end = map + 2 * run; map != end; map += 2, i += 8) {
      const uint32_t me = LoadHalf(map);
      const uint64_t row = TileRow<Bits>(rowBase, me);
      if (row != 0) TileGroup<V, Bits>(line, i, row, me >> 12);
    }
  }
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
