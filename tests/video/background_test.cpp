// Text and affine backgrounds, drawn through RefreshLine and checked pixel by
// pixel against a model that looks every pixel up from its map coordinates.
#include <functional>

#include "video_fixture.h"

namespace {

class Backgrounds : public VideoTest {
 protected:
  // Random VRAM in which about a quarter of the colour numbers are 0.
  void RandomVram(std::mt19937& rng) {
    for (int i = 0; i < 0x18000; ++i) {
      uint32_t byte = 0;
      for (int k = 0; k < 2; ++k) {
        const uint32_t r = rng() % 20;
        byte |= (r < 5 ? 0 : 1 + r % 15) << (4 * k);
      }
      VRAM[i] = static_cast<uint8_t>(byte);
    }
  }

  // Console colour of screen pixel (x, line), or -1 where it is transparent.
  using Model = std::function<int32_t(int x, int line)>;

  // Compares a whole drawn frame with the model (the backdrop where the model
  // says transparent); returns the number of wrong pixels and reports the first.
  int Mismatches(const Model& model, const char* name) {
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int32_t c = model(x, y);
        const uint16_t expected = Host(c < 0 ? BGPaletteAt(0) : static_cast<uint32_t>(c));
        if (Pixel(x, y) != expected && wrong++ == 0) {
          ADD_FAILURE() << name << ": first wrong pixel at (" << x << ", " << y << ")";
        }
      }
    }
    return wrong;
  }

  static int32_t TextModel(int n, int x, int line) {
    const uint32_t cont = IOHalf(BG0CONT + 2 * n);
    const int hofs = IOHalf(BG0HOFS + 4 * n), vofs = IOHalf(BG0VOFS + 4 * n);
    const bool wide = cont & 0x4000, tall = cont & 0x8000, mosaic = cont & 0x40, full = cont & 0x80;
    const int wmask = wide ? 511 : 255, hmask = tall ? 511 : 255;
    int my = (line + vofs) & hmask;
    int sx = x;  // the pixel whose colour number is shown at x
    if (mosaic) {
      my -= my % (BGMosaicV + 1);
      const int x0 = -(hofs & 7), i = x - x0;
      sx = x0 + i - i % (BGMosaicH + 1);
    }
    const auto entry = [&](int mx) {
      const int block = (mx >> 8) + (my >> 8) * (wide ? 2 : 1);
      const uint32_t a =
          (cont >> 8 & 31) * 0x800 + block * 0x800 + ((my & 255) >> 3) * 64 + ((mx & 255) >> 3) * 2;
      return static_cast<uint32_t>(VRAM[a] | VRAM[a + 1] << 8);
    };
    const int mx = (sx + hofs) & wmask;
    const uint32_t e = entry(mx);
    const uint32_t px = (e & 0x400) ? 7 - (mx & 7) : mx & 7, py = (e & 0x800) ? 7 - (my & 7) : my & 7;
    const uint32_t charBase = (cont >> 2 & 3) * 0x4000;
    uint32_t number;
    if (full) {
      number = VRAM[((charBase + (e & 0x3FF) * 64) & 0xFFFF) + py * 8 + px];
    } else {
      const uint8_t pair = VRAM[((charBase + (e & 0x3FF) * 32) & 0xFFFF) + py * 4 + px / 2];
      number = (px & 1) ? pair >> 4 : pair & 15;
    }
    if (number == 0) return -1;
    if (full) return static_cast<int32_t>(BGPaletteAt(number));
    const uint32_t bank = entry((x + hofs) & wmask) >> 12;  // the bank of the tile at x itself
    return static_cast<int32_t>(BGPaletteAt(bank * 16 + number));
  }

  // Affine background k (0 = BG2) with the reference point stepped by the frame.
  static int32_t AffineModel(int k, int32_t x0, int32_t y0, int x, int line) {
    const uint32_t cont = IOHalf(0x0C + 2 * k);
    const int32_t size = 128 << (cont >> 14 & 3);
    const int32_t X = x0 + line * AffinePB[k] + x * AffinePA[k];
    const int32_t Y = y0 + line * AffinePD[k] + x * AffinePC[k];
    int32_t tx = X >> 8, ty = Y >> 8;
    if (cont & 0x2000) {
      tx = ((tx % size) + size) % size;
      ty = ((ty % size) + size) % size;
    }
    if (tx < 0 || ty < 0 || tx >= size || ty >= size) return -1;
    if (cont & 0x40) {
      tx -= tx % (BGMosaicH + 1);
      ty -= ty % (BGMosaicV + 1);
    }
    const uint32_t tile = VRAM[(cont >> 8 & 31) * 0x800 + (ty / 8) * (size / 8) + tx / 8];
    const uint32_t number = VRAM[(cont >> 2 & 3) * 0x4000 + tile * 64 + (ty % 8) * 8 + tx % 8];
    return number == 0 ? -1 : static_cast<int32_t>(BGPaletteAt(number));
  }
};

TEST_F(Backgrounds, TextMapsScrollSizesColoursFlipsAndMosaic) {
  struct Case {
    const char* name;
    int n;
    uint32_t cont, hofs, vofs, mosaic;
  };
  const Case cases[] = {
      {"fine scroll 3", 0, 0x1800, 3, 0, 0},
      {"256 wide, hofs 256", 1, 0x1904, 256, 0, 0},
      {"512 wide, hofs 256", 2, 0x5A08, 256, 0, 0},
      {"256x512, vofs 200", 3, 0x9B0C, 0, 200, 0},
      {"512x512 scrolled", 0, 0xD800, 300, 400, 0},
      {"512x512 at the top of VRAM", 1, 0xDF00, 77, 500, 0},
      {"256 colours 512x512", 1, 0xDC84, 5, 77, 0},
      {"character base 3 wraps tiles", 0, 0x180C, 0x1FF, 13, 0},
      {"256 colours, character base 3", 2, 0x508C, 9, 250, 0},
      {"mosaic 4x3, 16 colours", 2, 0x5A48, 5, 3, 0x0023},
      {"mosaic 2x4, 256 colours", 3, 0xDBCC, 2, 9, 0x0031},
      {"mosaic 16x16", 0, 0x1840, 7, 0, 0x00FF},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(static_cast<uint32_t>(c.cont * 31 + c.hofs));
    RandomVram(rng);
    RandomPalettes(rng);
    BGPalette(0, 0);
    Reg(MOSAIC, c.mosaic);
    Reg(BG0CONT + 2 * c.n, c.cont);
    Reg(BG0HOFS + 4 * c.n, c.hofs);
    Reg(BG0VOFS + 4 * c.n, c.vofs);
    Reg(DISPCONT, 0x0100u << c.n);
    DrawFrame();
    EXPECT_EQ(Mismatches([&](int x, int y) { return TextModel(c.n, x, y); }, c.name), 0) << c.name;
  }
}

TEST_F(Backgrounds, HorizontalScrollWrapsAtTheMapWidth) {
  std::mt19937 rng(3);
  RandomVram(rng);
  RandomPalettes(rng);
  Reg(BG0CONT, 0x1800);
  Reg(DISPCONT, 0x0100);
  DrawFrame();
  const std::vector<uint16_t> unscrolled = frame_;
  Reg(BG0HOFS, 256);
  DrawFrame();
  EXPECT_EQ(frame_, unscrolled);
  Reg(BG0CONT, 0x5800);  // 512 wide: now the right screen block shows
  DrawFrame();
  EXPECT_NE(frame_, unscrolled);
}

TEST_F(Backgrounds, HandPlacedTilesWrapAndFlip) {
  // Tile 1023 with character base 3 lives at 0x3FE0; row 0 is colours 1..8,
  // row 7 is colours 8..15 (pairs low nibble first).
  const uint8_t first[4] = {0x21, 0x43, 0x65, 0x87}, last[4] = {0x98, 0xBA, 0xDC, 0xFE};
  for (int k = 0; k < 4; ++k) {
    VRAM[0x3FE0 + k] = first[k];
    VRAM[0x3FE0 + 28 + k] = last[k];
  }
  for (int i = 1; i < 16; ++i) BGPalette(i, 0x100 + i);
  VramHalf(0xF000, 0x03FF);           // map 30, entry 0: tile 1023
  VramHalf(0xF002, 0x03FF | 0x0C00);  // entry 1: tile 1023 flipped both ways
  Reg(BG0CONT, 0x1E0C);
  Reg(DISPCONT, 0x0100);
  DrawLine(0);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 0), Host(0x100 + 1 + x)) << x;
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(8 + x, 0), Host(0x100 + 15 - x)) << x;  // last row, reversed
  Reg(BG0HOFS, 3);  // fine scroll: screen x 0 shows pixel 3
  DrawLine(0);
  EXPECT_EQ(Pixel(0, 0), Host(0x100 + 4));
  EXPECT_EQ(Pixel(5, 0), Host(0x100 + 15));
}

// The same tile row repeated along a line (and from line to line) must show a
// palette change on the very next line drawn, for 16 and 256 colours alike,
// including a 256-colour tile's colour 16 (colour 0 of the second 16-colour bank).
TEST_F(Backgrounds, RepeatedRowsShowPaletteChangesAtOnce) {
  struct Case {
    const char* name;
    uint32_t cont, entry;
    uint8_t row[8];  // the tile's row 0 as stored (pairs low nibble first for 16 colours)
    int changed;     // palette entry changed between the two lines
  };
  const Case cases[] = {
      {"16 colours, bank 2", 0x1E00, 0x2001, {0x21, 0x03, 0x40, 0x35}, 2 * 16 + 3},
      {"256 colours, colour 16", 0x1E80, 0x0001, {16, 0, 33, 16, 1, 0, 0, 16}, 16},
      {"256 colours, colour 33", 0x1E80, 0x0001, {16, 0, 33, 16, 1, 0, 0, 16}, 33},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.cont + c.changed);
    RandomPalettes(rng);
    BGPalette(0, 0);
    const uint32_t tileBytes = (c.cont & 0x80) ? 64 : 32;
    for (uint32_t k = 0; k < tileBytes; ++k) VRAM[tileBytes + k] = k < 8 ? c.row[k] : 0;
    for (int e = 0; e < 32 * 32; ++e) VramHalf(0xF000 + 2 * e, c.entry);
    Reg(BG0CONT, c.cont);
    Reg(DISPCONT, 0x0100);
    for (int round = 0; round < 2; ++round) {
      if (round == 1) BGPalette(c.changed, BGPaletteAt(c.changed) ^ 0x5295);
      DrawLine(0);
      for (int x = 0; x < kScreenWidth; ++x) {
        const int32_t model = TextModel(0, x, 0);
        ASSERT_EQ(Pixel(x, 0), Host(model < 0 ? BGPaletteAt(0) : static_cast<uint32_t>(model)))
            << c.name << ", round " << round << ", x " << x;
      }
    }
  }
}

TEST_F(Backgrounds, WindowHidesOnlyItsBackground) {
  std::mt19937 rng(11);
  RandomVram(rng);
  RandomPalettes(rng);
  BGPalette(0, 0);
  Reg(BG1CONT, 0x1B00);
  Reg(WIN0H, 0x4080);  // WIN0 x 64..127
  Reg(WIN0V, 0x10A0);  // lines 16..159
  Reg(WININ, 0x0001);  // only BG0 inside
  Reg(WINOUT, 0x0002);  // BG1 outside
  Reg(DISPCONT, 0x2200);
  DrawFrame();
  const auto model = [](int x, int y) {
    const bool inside = x >= 64 && x < 128 && y >= 16;
    return inside ? -1 : TextModel(1, x, y);
  };
  EXPECT_EQ(Mismatches(model, "window"), 0);
}

TEST_F(Backgrounds, AffineMapsWithAndWithoutWrap) {
  struct Case {
    const char* name;
    uint32_t dispcont, cont;
    int pa, pb, pc, pd;
    int32_t x0, y0;
    uint32_t mosaic;
  };
  const Case cases[] = {
      {"identity 128", 0x0401, 0x0000, 0x100, 0, 0, 0x100, 0, 0, 0},
      {"identity 128 wrapped", 0x0401, 0x2000, 0x100, 0, 0, 0x100, -40 << 8, -20 << 8, 0},
      {"rotated 256", 0x0401, 0x4D04, 0xB5, -0xB5, 0xB5, 0xB5, 50 << 8, -30 << 8, 0},
      {"rotated 256 wrapped", 0x0401, 0x6D04, 0xB5, -0xB5, 0xB5, 0xB5, 50 << 8, -30 << 8, 0},
      {"zoomed 512 wrapped", 0x0401, 0xAE08, 0x40, 0x13, -0x21, 0x80, -7000, 9000, 0},
      {"shrunk 1024", 0x0402, 0xC00C, 0x380, 0, 0, -0x300, 12345, 600 << 8, 0},
      {"mosaic 3x2", 0x0401, 0x6048, 0xE0, 0x20, -0x18, 0xF0, 1000, 2000, 0x0012},
      {"BG3 in mode 2", 0x0802, 0x7E0C, 0x120, -0x40, 0x33, 0x110, -3000, 4000, 0},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(static_cast<uint32_t>(c.cont + c.pa));
    RandomVram(rng);
    RandomPalettes(rng);
    BGPalette(0, 0);
    const int k = (c.dispcont & 0x0800) ? 1 : 0;
    Reg(MOSAIC, c.mosaic);
    Reg(BG2CONT + 2 * k, c.cont);
    Reg(BG2PA + 0x10 * k, c.pa);
    Reg(BG2PB + 0x10 * k, c.pb);
    Reg(BG2PC + 0x10 * k, c.pc);
    Reg(BG2PD + 0x10 * k, c.pd);
    AffineX[k] = c.x0;
    AffineY[k] = c.y0;
    Reg(DISPCONT, c.dispcont);
    DrawFrame();
    const auto model = [&](int x, int y) { return AffineModel(k, c.x0, c.y0, x, y); };
    EXPECT_EQ(Mismatches(model, c.name), 0) << c.name;
  }
}

TEST_F(Backgrounds, AffineMinusOneIsTransparentUnlessWrapped) {
  // 128-pixel map of tile 1 everywhere; tile 1 column 7 has colour 5.
  for (int i = 0; i < 16 * 16; ++i) VRAM[0xE000 + i] = 1;
  for (int row = 0; row < 8; ++row) VRAM[64 + row * 8 + 7] = 5;
  BGPalette(5, 0x7C00);
  BGPalette(0, 0x0003);
  Reg(BG2CONT, 0x1C00);
  Reg(DISPCONT, 0x0401);
  AffineX[0] = -256;
  AffineY[0] = 0;
  DrawLine(0);
  EXPECT_EQ(Pixel(0, 0), Host(0x0003));
  EXPECT_EQ(Pixel(8, 0), Host(0x7C00));  // map column 7
  Reg(BG2CONT, 0x3C00);
  DrawLine(0);
  EXPECT_EQ(Pixel(0, 0), Host(0x7C00));  // map column 127
}

}  // namespace
