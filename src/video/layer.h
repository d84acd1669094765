// Shared by the renderers: the per-variant pixel store and little helpers.
// Private to src/video.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/endian.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "video/video.h"

inline uint32_t BGColor(uint32_t index) {
  return LoadHalf(PaletteRAM + 2 * index);
}

// Renderers pass pixels around as "entries": the host pixel in the high half and
// the console colour with bit 15 set (its TargetLine form) in the low half, so
// that the plain store is one load and two stores.
inline uint32_t Entry(uint32_t c) {
  return static_cast<uint32_t>(ColorTable[c]) << 16 | c | 0x8000;
}

// The entries of the 512 palette colours (BG palette first), brought up to
// date with palette RAM at the start of every drawn line.
extern uint32_t PaletteEntries[512];
void SyncPaletteEntries();
// Counters that move on when PaletteEntries change (palette RAM or the colour
// table), so that pixels made earlier from the old entries are known to be
// stale: one per 16-colour bank for its colours 1-15 (colour 0 is transparent
// and never drawn, so a backdrop changed every line leaves them be), and
// kBGColoursGeneration for the BG palette's colours 1-255.
constexpr int kBGColoursGeneration = 32;
extern uint64_t PaletteGenerations[33];

// The host half of an entry, read on its own.
inline uint16_t HostOf(const uint32_t* entry) {
  uint16_t host;
  std::memcpy(&host, reinterpret_cast<const uint8_t*>(entry) + 2, 2);
  return host;
}

// One line's pixel arrays from some column on: the frame row, TargetLine and
// WindowLine, indexed alike. `Bit` is the layer's window bit (for the OBJ
// window, the byte it writes).
struct Cursor {
  uint16_t* Frame;
  uint16_t* Target;
  uint8_t* Window;
  uint32_t Bit;

  Cursor(int line, uint32_t bit)
      : Frame(FrameImage.Pixels + line * FrameImage.LineLength),
        Target(TargetLine),
        Window(WindowLine),
        Bit(bit) {}
  Cursor(uint16_t* frame, uint16_t* target, uint8_t* window, uint32_t bit)
      : Frame(frame), Target(target), Window(window), Bit(bit) {}
  // Column i as column 0, so that a group of pixels has constant offsets.
  Cursor At(int i) const { return Cursor(Frame + i, Target + i, Window + i, Bit); }
  // Whether none (0), some (1) or all (2) of the eight columns from here have the bit.
  uint32_t Allowed8() const {
    const uint64_t all = 0x0101010101010101ull * Bit;
    const uint64_t have = LoadDouble(Window) & all;
    return have == all ? 2 : have != 0;
  }
};

// Colour number j of a tile row (pixel j in bits [j * Bits, (j + 1) * Bits)).
template <int Bits>
inline uint32_t Number(uint64_t row, int j) {
  return static_cast<uint32_t>(row >> (Bits * j) & ((1u << Bits) - 1));
}

// Whether the eight TargetLine entries from here are all 0, and whether none of
// the eight window bytes allows effects: either way no pixel of the group blends.
inline bool NoTargets8(const uint16_t* target) {
  return (LoadDouble(target) | LoadDouble(target + 4)) == 0;
}
inline bool NoEffects8(const uint8_t* window) {
  return (LoadDouble(window) & 0x2020202020202020ull) == 0;
}

// The pixel store of BlendVariant V: whether column i may be drawn (the layer's
// window bit) and what drawing the pixel with entry e there does.
template <int V>
struct VariantStore {
  static constexpr bool kRowCache = true;  // plain stores can take cached tile rows
  static constexpr bool kSecondTarget = V >= 4;
  static bool Allowed(const Cursor& at, int i) { return at.Window[i] & at.Bit; }
  static uint32_t Allowed8(const Cursor& at) { return at.Allowed8(); }
  static void Put(const Cursor& at, int i, uint32_t e) {
    constexpr int effect = V & 3;
    if constexpr (effect != 0) {
      if (at.Window[i] & 0x20) {
        uint32_t c = e & 0xFFFF;
        if constexpr (effect == 1) {
          const uint32_t t = at.Target[i];
          if (t != 0) c = Alpha(c, t);
        } else if constexpr (effect == 2) {
          c = Brighten(c);
        } else {
          c = Darken(c);
        }
        at.Frame[i] = ColorTable[c];
        at.Target[i] = V >= 4 ? static_cast<uint16_t>(c | 0x8000) : 0;
        return;
      }
    }
    at.Frame[i] = static_cast<uint16_t>(e >> 16);
    at.Target[i] = V >= 4 ? static_cast<uint16_t>(e) : 0;
  }
  // Whether Put on any of the eight columns from here is the plain store (the
  // entry's two halves): no effect, or none that can apply there.
  static bool Plain8(const Cursor& at) {
    constexpr int effect = V & 3;
    if constexpr (effect == 1) return NoTargets8(at.Target) || NoEffects8(at.Window);
    if constexpr (effect >= 2) return NoEffects8(at.Window);
    return true;
  }
  // Eight opaque, allowed pixels. When no pixel can take an effect the entries
  // go straight through, and a layer that is no second target clears the eight
  // TargetLine entries in one store.
  template <int Bits, typename Colour>
  static void PutGroup(const Cursor& at, uint64_t row, Colour colour) {
    if (!Plain8(at)) {
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) Put(at, j, *colour(Number<Bits>(row, j)));
      return;
    }
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      if constexpr (V >= 4) {
        const uint32_t e = *colour(Number<Bits>(row, j));
        at.Target[j] = static_cast<uint16_t>(e);
        at.Frame[j] = static_cast<uint16_t>(e >> 16);
      } else {
        at.Frame[j] = HostOf(colour(Number<Bits>(row, j)));
      }
    }
    if constexpr (V < 4) std::memset(at.Target, 0, 16);
  }
};

// Semi-transparent sprites blend with whatever second target lies beneath,
// whatever the variant, and leave TargetLine alone.
struct SemiStore {
  static constexpr bool kRowCache = false;
  static bool Allowed(const Cursor& at, int i) { return at.Window[i] & 0x10; }
  static uint32_t Allowed8(const Cursor& at) { return at.Allowed8(); }
  static void Put(const Cursor& at, int i, uint32_t e) {
    const uint32_t t = at.Target[i];
    at.Frame[i] = t != 0 ? ColorTable[Alpha(e & 0xFFFF, t)] : static_cast<uint16_t>(e >> 16);
  }
  template <int Bits, typename Colour>
  static void PutGroup(const Cursor& at, uint64_t row, Colour colour) {
    if (!NoTargets8(at.Target)) {
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) Put(at, j, *colour(Number<Bits>(row, j)));
      return;
    }
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) at.Frame[j] = HostOf(colour(Number<Bits>(row, j)));
  }
};

// OBJ-window sprites only mark where they are opaque, whatever the window says.
struct WindowStore {
  static constexpr bool kRowCache = false;
  static bool Allowed(const Cursor&, int) { return true; }
  static uint32_t Allowed8(const Cursor&) { return 2; }
  static void Put(const Cursor& at, int i, uint32_t) { at.Window[i] = static_cast<uint8_t>(at.Bit); }
  template <int Bits, typename Colour>
  static void PutGroup(const Cursor& at, uint64_t, Colour) {
    std::memset(at.Window, static_cast<int>(at.Bit), 8);
  }
};

// True when none of the eight Bits-wide colour numbers in `row` is 0.
template <int Bits>
inline bool AllOpaque(uint64_t row) {
  if constexpr (Bits == 4) {
    const uint32_t v = static_cast<uint32_t>(row);
    return ((v - 0x11111111u) & ~v & 0x88888888u) == 0;
  } else {
    return ((row - 0x0101010101010101ull) & ~row & 0x8080808080808080ull) == 0;
  }
}

// Eight pixels of one tile row, pixel j in bits [j * Bits, (j + 1) * Bits) of
// `row`, tested one by one for colour 0 and, unless all eight are allowed, the
// window. `colour` gives the address of a colour number's entry.
template <typename Store, int Bits, bool AllAllowed, typename Colour>
__attribute__((noinline)) void DrawGroupTested(uint16_t* frame, uint16_t* target, uint8_t* window,
                                               uint32_t bit, uint64_t row, Colour colour) {
  constexpr uint64_t mask = (1u << Bits) - 1;
  const Cursor at(frame, target, window, bit);
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j, row >>= Bits) {
    const uint32_t number = static_cast<uint32_t>(row & mask);
    if (number != 0 && (AllAllowed || Store::Allowed(at, j))) Store::Put(at, j, *colour(number));
  }
}

// The same to columns i..i+7; rows that are wholly opaque and wholly allowed
// (the common case) skip the tests.
template <typename Store, int Bits, typename Colour>
inline void DrawGroup(const Cursor& line, int i, uint64_t row, Colour colour) {
  const Cursor at = line.At(i);
  const uint32_t allowed = Store::Allowed8(at);  // 0 none, 1 some, 2 all
  if (allowed == 0) return;
  if (allowed == 1) {
    DrawGroupTested<Store, Bits, false>(at.Frame, at.Target, at.Window, at.Bit, row, colour);
    return;
  }
  if (!AllOpaque<Bits>(row)) {
    DrawGroupTested<Store, Bits, true>(at.Frame, at.Target, at.Window, at.Bit, row, colour);
    return;
  }
  Store::template PutGroup<Bits>(at, row, colour);
}

// Tile rows with the pixel order reversed, for horizontal flips.
inline uint32_t FlipNibbles(uint32_t v) {
  v = __builtin_bswap32(v);
  return (v >> 4 & 0x0F0F0F0F) | (v & 0x0F0F0F0F) << 4;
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
  const uint32_t* palette = PaletteEntries + bank * 16;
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
inline const RowPixels& CachedRow(uint64_t row, uint32_t bank, int& misses) {
  // Key 0 (a wholly transparent row) is never looked up, so the zeroed table starts empty.
  static RowPixels cache[1 << kRowCacheBits];
  // 16-colour rows fill only the low 32 bits, so the bank goes above them.
  const uint64_t key = Bits == 4 ? row | uint64_t{bank} << 32 : row;
  RowPixels& r = cache[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRowCacheBits)];
  const uint64_t generation = PaletteGenerations[Bits == 4 ? bank : kBGColoursGeneration];
  if (r.key != key || r.generation != generation) {
    ++misses;
    FillRow<Bits>(r, key, generation, row, bank);
  }
  return r;
}

// How one layer's line uses the cache: a layer whose rows mostly miss (noise,
// pictures that change all the time) pays more for filling entries than the
// hits save, so its caller turns the cache off for a while.
struct RowCacheUse {
  bool on;
  int tries = 0, misses = 0;
  // Whether the hits paid: a miss costs about twice what a hit saves, so a
  // third of the lookups missing is where the cache stops paying.
  bool Paid() const { return misses * 3 <= tries; }
};

// Four host-order pixels or TargetLine entries at once (memcpy, not LoadDouble:
// these are host values, not console memory).
inline uint64_t Four(const uint16_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <bool SecondTarget>
inline void StoreRow(const Cursor& at, const RowPixels& p) {
  for (int h = 0; h < 2; ++h) {
    const uint64_t keep = ~p.opaque[h];
    const uint64_t frame = (Four(at.Frame + 4 * h) & keep) | p.host[h];
    const uint64_t below = Four(at.Target + 4 * h) & keep;
    const uint64_t target = SecondTarget ? below | p.target[h] : below;
    std::memcpy(at.Frame + 4 * h, &frame, sizeof frame);
    std::memcpy(at.Target + 4 * h, &target, sizeof target);
  }
}

// One tile row of a layer at columns i..i+7, `bank` its 16-colour palette bank
// (0-15 backgrounds, 16-31 sprites; 0 for 256 background colours): through the
// cache (when `use` says so) where all eight columns allow the layer and take
// the plain store, else
// pixel by pixel.
template <typename Store, int Bits>
inline void DrawTileGroup(const Cursor& line, int i, uint64_t row, uint32_t bank, RowCacheUse& use) {
  const Cursor at = line.At(i);
  if constexpr (Store::kRowCache) {
    if (use.on && at.Allowed8() == 2 && Store::Plain8(at)) {
      ++use.tries;
      StoreRow<Store::kSecondTarget>(at, CachedRow<Bits>(row, bank, use.misses));
      return;
    }
  }
  const uint32_t* palette = PaletteEntries + bank * 16;
  DrawGroup<Store, Bits>(line, i, row, [palette](size_t number) { return palette + number; });
}
