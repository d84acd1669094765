#include "frontend/toolkit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/input.h"
#include "frontend/screen.h"
#include "host/headless/host_headless.h"
#include "support/screen_text.h"

namespace {

constexpr uint16_t kBackdrop = 0x1234;  // never drawn by the toolkit in these tests
constexpr int kClipX = 130, kClipW = 240, kClipH = 160;
constexpr uint16_t kC1 = 0x001F, kC2 = 0x7FE0;

using screen_text::CellShows;
using screen_text::Picture;
using screen_text::Text;

// "Title\0item 1\0...\0\0" as a string list.
std::string List(const std::vector<std::string>& strings) {
  std::string list;
  for (const std::string& s : strings) list += s + '\0';
  return list + '\0';
}

std::vector<std::string> Numbered(const std::string& title, const std::string& prefix, int n) {
  std::vector<std::string> strings{title};
  for (int i = 1; i <= n; ++i) strings.push_back(prefix + std::to_string(i));
  return strings;
}

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    ASSERT_TRUE(MakeImage(frame_, 500, 160));
    std::fill_n(frame_.Pixels, frame_.LineLength * frame_.Height, kBackdrop);
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    SetTextColors(0x7FFF, 0);
  }
  void TearDown() override {
    ReleaseImage(frame_);
    ScriptReset();
  }

  Picture Live() const { return {frame_.Pixels + kClipX, frame_.LineLength}; }
  Picture Shown(size_t i) const {
    EXPECT_LT(i, ScriptFrames().size());
    return {ScriptFrames().at(i).data(), kClipW};
  }
  Picture Last() const { return Shown(ScriptFrames().size() - 1); }

  // The pixels of the whole Image outside the clip rectangle are untouched.
  bool MarginsUntouched() const {
    for (int y = 0; y < frame_.Height; ++y)
      for (int x = 0; x < frame_.Width; ++x)
        if ((x < kClipX || x >= kClipX + kClipW) && frame_.Pixels[y * frame_.LineLength + x] != kBackdrop)
          return false;
    return true;
  }

  Image frame_;
};

// ---- images and drawing ----

TEST_F(ToolkitTest, SetScreenKeepsTheClipInsideTheImage) {
  SetScreen(&frame_, -5, 200, 1000, 1000);
  EXPECT_EQ(Screen.X, 0);
  EXPECT_EQ(Screen.Y, 159);
  EXPECT_EQ(Screen.Width, 500);
  EXPECT_EQ(Screen.Height, 1);
  SetScreen(&frame_, 490, 0, 100, -3);
  EXPECT_EQ(Screen.Width, 10);
  EXPECT_EQ(Screen.Height, 0);
  FillBox(0, 0, 50, 50, 0);  // no rows left: nothing drawn
  EXPECT_TRUE(std::all_of(frame_.Pixels, frame_.Pixels + frame_.LineLength * 160,
                          [](uint16_t p) { return p == kBackdrop; }));
}

TEST_F(ToolkitTest, ReleasingTheTargetImageRemovesIt) {
  Image image;
  ASSERT_EQ(MakeImage(image, 239, 20), 1);
  EXPECT_EQ(image.LineLength, 240);  // rows of whole words
  SetScreen(&image, 0, 0, 239, 20);
  FillBox(0, 0, 1, 1, 0x0ABC);
  EXPECT_EQ(image.Pixels[0], 0x0ABC);
  ReleaseImage(image);
  EXPECT_EQ(Screen.Target, nullptr);
  EXPECT_EQ(image.Pixels, nullptr);
  EXPECT_EQ(image.Width, 0);
}

TEST_F(ToolkitTest, WithoutAScreenNothingIsDrawnAndDialogsCancelAtOnce) {
  SetScreen(nullptr, 0, 0, 0, 0);
  FillBox(0, 0, 240, 160, 0);
  OutlineBox(0, 0, 240, 160, 0);
  DrawGlyph(0, 0, 'A');
  PrintLines(0, 0, "text", 10);
  DrawPanel(1, 1, 10, 5, kC1, kC2, "Title");
  ScriptKey(kKeyEnter);
  char buffer[8] = "";
  const std::string lines = List({"line"}), items = List({"Menu", "One"});
  EXPECT_EQ(NoticeBox(-1, -1, -1, -1, kC1, kC2, "Note", lines.c_str()), 0u);
  EXPECT_EQ(AskText(-1, -1, kC1, kC2, "Name", buffer, 8), nullptr);
  EXPECT_EQ(PickList(-1, -1, -1, -1, kC1, kC2, items.c_str(), 1), 0);
  EXPECT_EQ(PickFile(kC1, kC2, List({".sta"}).c_str()), nullptr);
  EXPECT_EQ(ScriptPending(), 1);  // no dialog waited
  EXPECT_TRUE(ScriptFrames().empty());
  EXPECT_TRUE(std::all_of(frame_.Pixels, frame_.Pixels + frame_.LineLength * 160,
                          [](uint16_t p) { return p == kBackdrop; }));
}

TEST_F(ToolkitTest, BoxesStartInsideTheClipRectangleAndAreCutAtItsEdges) {
  FillBox(-10, -10, 20, 20, 0x0111);  // moved to the corner, not cut
  FillBox(230, 150, 50, 50, 0x0222);  // cut at the right and bottom edges
  OutlineBox(100, 100, 5, 4, 0x0333);
  const Picture p = Live();
  int corner = 0, edge = 0, ring = 0;
  for (int y = 0; y < kClipH; ++y)
    for (int x = 0; x < kClipW; ++x) {
      const uint16_t px = p.At(x, y);
      corner += px == 0x0111;
      edge += px == 0x0222;
      ring += px == 0x0333;
    }
  EXPECT_EQ(corner, 400);
  EXPECT_EQ(p.At(19, 19), 0x0111);
  EXPECT_EQ(edge, 100);
  EXPECT_EQ(p.At(239, 159), 0x0222);
  EXPECT_EQ(ring, 5 + 5 + 2 + 2);  // top, bottom and both sides of the two rows between
  EXPECT_EQ(p.At(100, 100), 0x0333);
  EXPECT_EQ(p.At(104, 103), 0x0333);
  EXPECT_EQ(p.At(102, 101), kBackdrop);
  EXPECT_TRUE(MarginsUntouched());
}

TEST_F(ToolkitTest, GlyphCellsAreClampedIntoTheScreen) {
  SetTextColors(0x7C00, 0x001F);
  DrawGlyph(-3, -1, 'A');
  DrawGlyph(100, 100, 'B');
  DrawGlyph(29, 0, kGlyphCheck);
  const Picture p = Live();
  EXPECT_TRUE(CellShows(p, 0, 0, 'A', 0x7C00, 0x001F));
  EXPECT_TRUE(CellShows(p, 29, 19, 'B', 0x7C00, 0x001F));
  EXPECT_TRUE(CellShows(p, 29, 0, kGlyphCheck, 0x7C00, 0x001F));
  EXPECT_TRUE(MarginsUntouched());
}

TEST_F(ToolkitTest, PrintLinesMarksTheCutWithGlyph11) {
  struct Case {
    int col, max;
    const char* text;
    std::string shown;
  } cases[] = {
      {0, 5, "abcdefg", "abcd\x0b "}, {0, 5, "abcde", "abcde "},
      {0, 5, "abcdef", "abcd\x0b "},  {25, 40, "0123456789", "0123\x0b"},  // the screen's edge cuts too
      {27, 10, "abc", "abc"},
  };
  int row = 0;
  for (const Case& c : cases) {
    PrintLines(c.col, row, c.text, c.max);
    EXPECT_EQ(Text(Live(), c.col, row, static_cast<int>(c.shown.size())), c.shown) << c.text;
    ++row;
  }
  PrintLines(2, 10, "one\nthree\n\nfour", 4);
  EXPECT_EQ(Text(Live(), 2, 10, 4), "one ");
  EXPECT_EQ(Text(Live(), 2, 11, 4), "thr\x0b");
  EXPECT_EQ(Text(Live(), 2, 12, 4), "    ");
  EXPECT_EQ(Text(Live(), 2, 13, 4), "four");
  PrintLines(0, 19, "last\nnever", 10);  // stops at the bottom row
  EXPECT_EQ(Text(Live(), 0, 19, 4), "last");
  EXPECT_EQ(Text(Live(), 0, 0, 5), "abcd\x0b");
}

TEST_F(ToolkitTest, DrawPanelFramesTheBodyAndCentresTheTitle) {
  DrawPanel(2, 3, 10, 5, kC1, kC2, "Hi");
  const Picture p = Live();
  EXPECT_TRUE(CellShows(p, 6, 3, 'H', kC2, kC1));
  EXPECT_TRUE(CellShows(p, 7, 3, 'i', kC2, kC1));
  EXPECT_EQ(p.At(16, 24), kC1);  // title bar
  EXPECT_EQ(p.At(16, 32), kC1);  // body outline, top left
  EXPECT_EQ(p.At(95, 63), kC1);  // body outline, bottom right
  EXPECT_EQ(p.At(40, 40), kC2);  // body
  EXPECT_EQ(p.At(15, 23), kC2);  // the outer outline, one pixel outside
  EXPECT_EQ(p.At(96, 64), kC2);
  EXPECT_EQ(p.At(97, 65), kBackdrop);
  EXPECT_EQ(Screen.Foreground, kC1);  // body text colours
  EXPECT_EQ(Screen.Background, kC2);
}

// ---- notices ----

TEST_F(ToolkitTest, NoticeBoxFitsItsTextCentredAndWaitsForAKey) {
  const std::string lines = List({"Hello", "World!"});
  ScriptKey('x' | kInputShift);
  EXPECT_EQ(NoticeBox(-1, -1, -1, -1, kC1, kC2, "Note", lines.c_str()), 'x' | kInputShift);
  ASSERT_EQ(ScriptFrames().size(), 1u);
  // 8 x 5 cells: the longest line plus 2, the lines plus 3.
  const Picture p = Shown(0);
  EXPECT_EQ(Text(p, 11, 7, 8), "  Note  ");
  EXPECT_EQ(Text(p, 12, 9, 6), "Hello ");
  EXPECT_EQ(Text(p, 12, 10, 6), "World!");
  EXPECT_TRUE(CellShows(p, 18, 11, kGlyphWaiting, kC1, kC2));
  EXPECT_EQ(p.At(19 * 8 + 1, 11 * 8), kBackdrop);  // right of the box and its outline

  ScriptMouse(kMouseLeft | 5);
  EXPECT_EQ(NoticeBox(0, 0, -1, -1, kC1, kC2, "Note", lines.c_str()), 0u);  // a click
}

TEST_F(ToolkitTest, LongNoticesArePagedOneKeyAPage) {
  const std::vector<std::string> numbered = Numbered("", "Line ", 30);
  const std::string lines = List({numbered.begin() + 1, numbered.end()});
  ScriptKey(' ');
  ScriptKey(kKeyEnter);
  EXPECT_EQ(NoticeBox(-1, -1, -1, -1, kC1, kC2, "Long", lines.c_str()), kKeyEnter);
  ASSERT_EQ(ScriptFrames().size(), 2u);
  // 33 rows wanted, 18 given: 15 lines a page, from row 3, in a box from column 10.
  EXPECT_EQ(Text(Shown(0), 11, 3, 7), "Line 1 ");
  EXPECT_EQ(Text(Shown(0), 11, 17, 7), "Line 15");
  EXPECT_EQ(Text(Shown(1), 11, 3, 7), "Line 16");
  EXPECT_EQ(Text(Shown(1), 11, 17, 7), "Line 30");
  EXPECT_EQ(ScriptPending(), 0);

  // A box of a given size: 2 lines a page, the last page holds the rest.
  ScriptReset();
  ScriptText("abc");
  EXPECT_EQ(NoticeBox(0, 0, 10, 5, kC1, kC2, "Five", List({"1", "2", "3", "4", "5"}).c_str()), 'c');
  ASSERT_EQ(ScriptFrames().size(), 3u);
  EXPECT_EQ(Text(Shown(2), 1, 2, 1), "5");
  EXPECT_EQ(Text(Shown(2), 1, 3, 1), " ");
}

TEST_F(ToolkitTest, TildeNoticeDrawsItsPagesWithoutWaiting) {
  ScriptKey('k');
  EXPECT_EQ(NoticeBox(1, 1, 10, 4, kC1, kC2, "~Busy", List({"one", "two"}).c_str()), 0u);
  EXPECT_TRUE(ScriptFrames().empty());
  EXPECT_EQ(ScriptPending(), 1);
  const Picture p = Live();
  EXPECT_EQ(Text(p, 4, 1, 4), "Busy");
  EXPECT_EQ(Text(p, 2, 3, 3), "two");           // the last page stays
  EXPECT_EQ(p.At(10 * 8 + 3, 4 * 8 + 4), kC2);  // no glyph 7 in the corner cell ...
  EXPECT_EQ(p.At(10 * 8 + 7, 4 * 8 + 4), kC1);  // ... which keeps the frame

  ReleaseImage(frame_);
  SetUp();
  EXPECT_EQ(NoticeBox(-1, -1, -1, -1, kC1, kC2, "Empty", List({}).c_str()), 0u);
  EXPECT_TRUE(MarginsUntouched());
  EXPECT_EQ(Live().At(120, 80), kBackdrop);
}

// ---- text entry ----

TEST_F(ToolkitTest, FlashIdEntryTakesFourUpperCaseHexDigits) {
  char buffer[5] = "XXXX";
  ScriptText("12aG3F45");
  ScriptKey(kKeyEnter);
  EXPECT_EQ(AskText(-1, -1, 0, 0x7FF2, "FlashROM ID", buffer, 0x40000005), buffer);
  EXPECT_STREQ(buffer, "123F");
  // 13 x 4 cells, centred; the entry row is the box's third.
  const Picture p = Last();
  EXPECT_EQ(Text(p, 9, 8, 11), "FlashROM ID");
  EXPECT_EQ(Text(p, 9, 10, 6), "123F_ ");
  EXPECT_EQ(p.At(8 * 8 - 1, 8 * 8 - 1), 0x7FF2);  // outer outline
  EXPECT_EQ(p.At(21 * 8 + 1, 8 * 8), kBackdrop);  // right of the 13-cell box
}

TEST_F(ToolkitTest, CheatEntryTakesSeventeenCharactersOfAnyKind) {
  char buffer[18];
  ScriptText("0123abcd 4567EFGH+xyz");
  ScriptKey(kKeyEnter);
  EXPECT_EQ(AskText(-1, -1, 0, 0x4BF2, "New GameShark cheat:", buffer, 18), buffer);
  EXPECT_STREQ(buffer, "0123abcd 4567EFGH");
  EXPECT_EQ(Text(Last(), 5, 10, 18), "0123abcd 4567EFGH_");
}

TEST_F(ToolkitTest, HiddenEntryShowsStarsAndBackspaceEditsOrCancels) {
  char buffer[8];
  ScriptText("12a3");
  ScriptKey(kKeyBackspace);
  ScriptText("9");
  ScriptKey(kKeyEnter);
  EXPECT_EQ(AskText(0, 0, kC1, kC2, "PIN", buffer, kAskHidden | kAskDecimalDigits | 8), buffer);
  EXPECT_STREQ(buffer, "129");
  EXPECT_EQ(Text(Shown(4), 1, 2, 5), "***_ ");
  EXPECT_EQ(Text(Shown(5), 1, 2, 5), "**_  ");  // after the backspace
  EXPECT_EQ(Text(Last(), 1, 2, 5), "***_ ");

  struct Case {
    std::vector<uint32_t> keys;
  } cancels[] = {
      {{'a', kKeyBackspace, kKeyBackspace}}, {{'a', kKeyEsc}}, {{'a', 'b'}}};  // last: screen closes
  for (const Case& c : cancels) {
    ReleaseImage(frame_);
    SetUp();
    for (uint32_t key : c.keys) ScriptKey(key);
    EXPECT_EQ(AskText(-1, -1, kC1, kC2, "Name", buffer, 8), nullptr);
    EXPECT_EQ(ScriptPending(), 0);
  }
}

// ---- lists ----

class PickListTest : public ToolkitTest {
 protected:
  // 40 items in the 20-row screen: a box 10 x 18 at (10, 1) with 15 item rows
  // (rows 3..17), the pointer in column 11, the arrows at (11, 2) and (11, 18).
  int Pick(int start, const std::vector<uint32_t>& keys) {
    for (uint32_t key : keys) ScriptKey(key);
    return PickList(-1, -1, -1, -1, kC1, kC2, items_.c_str(), start);
  }
  bool PointerAt(const Picture& p, int row) { return CellShows(p, 11, row, kGlyphPointer, kC1, kC2); }
  const std::string items_ = List(Numbered("Pick", "Item ", 40));
};

TEST_F(PickListTest, FortyItemsShowFifteenRowsAndScrollAtTheBottom) {
  std::vector<uint32_t> keys(15, kKeyDown);
  keys.push_back(kKeyEnter);
  EXPECT_EQ(Pick(1, keys), 16);
  const Picture first = Shown(0);
  EXPECT_EQ(Text(first, 10, 1, 10), "   Pick   ");
  EXPECT_EQ(Text(first, 12, 3, 7), "Item 1 ");
  EXPECT_EQ(Text(first, 12, 17, 7), "Item 15");
  EXPECT_TRUE(PointerAt(first, 3));
  EXPECT_TRUE(CellShows(first, 11, 18, kGlyphMoreBelow, kC1, kC2, 0, 6));
  EXPECT_FALSE(CellShows(first, 11, 2, kGlyphMoreAbove, kC1, kC2, 1, 7));

  EXPECT_TRUE(PointerAt(Shown(14), 17));
  EXPECT_EQ(Text(Shown(14), 12, 3, 7), "Item 1 ");
  const Picture scrolled = Shown(15);
  EXPECT_EQ(Text(scrolled, 12, 3, 7), "Item 2 ");
  EXPECT_EQ(Text(scrolled, 12, 17, 7), "Item 16");
  EXPECT_TRUE(PointerAt(scrolled, 17));
  EXPECT_FALSE(PointerAt(scrolled, 16));
  EXPECT_TRUE(CellShows(scrolled, 11, 2, kGlyphMoreAbove, kC1, kC2, 1, 7));
  EXPECT_TRUE(CellShows(scrolled, 11, 18, kGlyphMoreBelow, kC1, kC2, 0, 6));
  EXPECT_EQ(scrolled.At(10 * 8, 2 * 8 + 3), kC1);  // the frame under the arrow is whole
  EXPECT_EQ(scrolled.At(12 * 8, 2 * 8), kC1);
}

TEST_F(PickListTest, UpOnTheFirstItemWrapsToTheLastOnTheBottomRow) {
  EXPECT_EQ(Pick(1, {kKeyUp, kKeyEnter}), 40);
  const Picture p = Last();
  EXPECT_EQ(Text(p, 12, 17, 7), "Item 40");
  EXPECT_EQ(Text(p, 12, 3, 7), "Item 26");
  EXPECT_TRUE(PointerAt(p, 17));
  EXPECT_TRUE(CellShows(p, 11, 2, kGlyphMoreAbove, kC1, kC2, 1, 7));
  EXPECT_FALSE(CellShows(p, 11, 18, kGlyphMoreBelow, kC1, kC2, 0, 6));

  ScriptReset();
  EXPECT_EQ(Pick(40, {kKeyDown, kKeyEnter}), 1);  // and Down on the last back to the first
  EXPECT_EQ(Text(Last(), 12, 3, 7), "Item 1 ");
  ScriptReset();
  EXPECT_EQ(Pick(16, {kKeyUp, kKeyUp, kKeyEnter}), 14);  // Up at the top row scrolls by one
  EXPECT_EQ(Text(Last(), 12, 3, 7), "Item 14");
}

TEST_F(PickListTest, TheStartItemOpensItsPage) {
  struct Case {
    int start, first_shown, pointer_row, chosen;
  } cases[] = {{0, 1, 3, 1}, {-7, 1, 3, 1}, {15, 1, 17, 15}, {17, 16, 4, 17}, {99, 31, 12, 40}};
  for (const Case& c : cases) {
    ScriptReset();
    EXPECT_EQ(Pick(c.start, {kKeyEnter}), c.chosen) << c.start;
    EXPECT_EQ(Text(Shown(0), 12, 3, 7),
              "Item " + std::to_string(c.first_shown) + (c.first_shown < 10 ? " " : ""));
    EXPECT_TRUE(PointerAt(Shown(0), c.pointer_row)) << c.start;
  }
}

TEST_F(PickListTest, KeysAreMappedToEnterAndEsc) {
  struct Case {
    uint32_t key;
    int result;
  } cases[] = {
      {kKeyTab, 2},       {kKeyLineFeed, 2}, {kKeyReturn, 2}, {kKeySpace, 2},        {kKeyEnter, 2},
      {kKeyBackspace, 0}, {kKeyEscape, 0},   {kKeyEsc, 0},    {'2' | kInputShift, 3}};  // other keys are
                                                                                        // ignored; Down and
                                                                                        // Enter follow
  for (const Case& c : cases) {
    ScriptReset();
    EXPECT_EQ(Pick(2, {c.key, kKeyDown, kKeyEnter}), c.result) << c.key;
  }
}

TEST_F(PickListTest, TitleOfFortyCharactersIsCutInABoxOf28Cells) {
  const std::string title(40, 'T');
  ScriptKey(kKeyEsc);
  EXPECT_EQ(PickList(-1, -1, -1, 5, kC1, kC2, List({title, "a", "b"}).c_str(), 1), 0);
  const Picture p = Shown(0);
  EXPECT_EQ(p.At(1 * 8, 8 * 8), kC1);       // box from column 1 ...
  EXPECT_EQ(p.At(29 * 8 - 1, 8 * 8), kC1);  // ... to 28
  EXPECT_EQ(p.At(29 * 8 + 1, 8 * 8), kBackdrop);
  EXPECT_EQ(Text(p, 1, 7, 28), " " + std::string(25, 'T') + "\x0b ");
}

TEST_F(PickListTest, MouseClicksChooseRowsOrMoveOrCancel) {
  // Three items in a 10 x 8 box at (0, 0): item rows 2..6, the bottom row 7.
  const std::string three = List({"Mouse", "One", "Two", "Three"});
  auto click = [](int x, int y, uint32_t button = kMouseLeft) { return button | uint32_t(y) << 16 | x; };
  struct Case {
    std::vector<uint32_t> mouse;
    int result;
  } cases[] = {
      {{click(20, 3 * 8 + 4)}, 2},                // item row
      {{click(72, 6 * 8)}, 5},                    // empty row below the items, right edge
      {{click(7, 3 * 8)}, 0},                     // left of the rows
      {{click(73, 3 * 8)}, 0},                    // right of them
      {{click(20, 3 * 8, kMouseRight)}, 0},       // right button
      {{click(20, 8)}, 3},                        // arrow row: Up wraps to the last
      {{click(20, 64), click(20, 2 * 8)}, 1},     // bottom row: Down from the last row wraps
      {{kMouseX & 50, click(20, 2 * 8 + 1)}, 1},  // a move without buttons does nothing
  };
  for (const Case& c : cases) {
    ScriptReset();
    for (uint32_t word : c.mouse) ScriptMouse(word);
    ScriptKey(kKeyEnter);  // ends the cases that leave the list open
    EXPECT_EQ(PickList(0, 0, 10, 8, kC1, kC2, three.c_str(), 1), c.result) << c.mouse[0];
  }
}

TEST_F(PickListTest, ThePointerPassesOverBlankRows) {
  // Box 10 x 10 at (0, 0): all seven items fit, item k on row k + 1. Items 1, 3,
  // 4 and 7 are rows of spaces.
  const std::string gaps = List({"Gaps", "  ", "One", " ", "  ", "Two", "Three", "  "});
  auto click = [](int row) { return kMouseLeft | uint32_t(row * 8 + 4) << kMouseYShift | 20; };
  struct Case {
    const char* name;
    int start;
    std::vector<uint32_t> mouse, keys;
    int result;
  } cases[] = {
      {"Down over two blank rows", 2, {}, {kKeyDown, kKeyEnter}, 5},
      {"Up over them", 5, {}, {kKeyUp, kKeyEnter}, 2},
      {"Down wraps over the blank rows at both ends", 6, {}, {kKeyDown, kKeyEnter}, 2},
      {"Up wraps over them", 2, {}, {kKeyUp, kKeyEnter}, 6},
      {"a blank start moves on", 1, {}, {kKeyEnter}, 2},
      {"a blank start in the middle", 3, {}, {kKeyEnter}, 5},
      {"a click on a blank row does nothing", 5, {click(4)}, {kKeyEnter}, 5},
      {"a click on an item still chooses it", 5, {click(3)}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptReset();
    for (uint32_t word : c.mouse) ScriptMouse(word);
    for (uint32_t key : c.keys) ScriptKey(key);
    EXPECT_EQ(PickList(0, 0, 10, 10, kC1, kC2, gaps.c_str(), c.start), c.result);
    EXPECT_EQ(ScriptPending(), 0);
    if (c.mouse.empty()) {
      EXPECT_TRUE(CellShows(Last(), 1, c.result + 1, kGlyphPointer, kC1, kC2));
    }
  }
}

TEST_F(PickListTest, BlankRowsAtTheEdgeOfTheViewScrollThePointerPast) {
  // Two item rows (rows 2 and 3) in a box 10 x 5 at (0, 0).
  const std::string list = List({"Scroll", "A", "B", " ", "C"});
  for (uint32_t key : {kKeyDown, kKeyUp, kKeyEnter}) ScriptKey(key);
  EXPECT_EQ(PickList(0, 0, 10, 5, kC1, kC2, list.c_str(), 2), 2);
  ASSERT_EQ(ScriptFrames().size(), 3u);
  const Picture down = Shown(1), up = Shown(2);
  EXPECT_EQ(Text(down, 2, 2, 2), "  ");
  EXPECT_EQ(Text(down, 2, 3, 2), "C ");
  EXPECT_TRUE(CellShows(down, 1, 3, kGlyphPointer, kC1, kC2));
  EXPECT_EQ(Text(up, 2, 2, 2), "B ");
  EXPECT_TRUE(CellShows(up, 1, 2, kGlyphPointer, kC1, kC2));

  ScriptReset();  // a list of nothing but blank rows does not trap the pointer
  for (uint32_t key : {kKeyDown, kKeyUp, kKeyEnter}) ScriptKey(key);
  EXPECT_EQ(PickList(0, 0, 10, 5, kC1, kC2, List({"Empty", " ", "  "}).c_str(), 1), 1);
}

// ---- file selector ----

class PickFileTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
    char pattern[] = "/tmp/mirl-picker-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkdir((dir_ + "/saves").c_str(), 0755), 0);
    for (const char* name : {"a.STA", "b.sta", "game.gba", "notes.txt", "saves/deep.sta"})
      std::ofstream(dir_ + "/" + name) << "x";
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::filesystem::remove_all(dir_);
    ToolkitTest::TearDown();
  }

  // The listing as shown: one string per item row, the glyph first.
  static std::vector<std::string> Listed(const Picture& p) {
    std::vector<std::string> rows;
    for (int row = 3; row <= 17; ++row) {
      std::string text = Text(p, 3, row, 25);
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) rows.push_back(text);
    }
    return rows;
  }
  std::vector<std::string> ListFor(const char* extensions) {
    ScriptReset();
    ScriptKey(kKeyEsc);
    EXPECT_EQ(PickFile(0, 0x7FF2, extensions), nullptr);
    return Listed(Shown(0));
  }
  int Index(const std::vector<std::string>& rows, const std::string& row) {
    return static_cast<int>(std::find(rows.begin(), rows.end(), row) - rows.begin());
  }

  char old_cwd_[PATH_MAX];
  std::string dir_;
};

TEST_F(PickFileTest, ListsDirectoriesFirstThenFilesWithTheExtensions) {
  std::vector<std::string> rows = ListFor(List({".sta", ".gba.gz"}).c_str());
  ASSERT_EQ(rows.size(), 5u);
  std::vector<std::string> dirs(rows.begin(), rows.begin() + 3), files(rows.begin() + 3, rows.end());
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(dirs, (std::vector<std::string>{"\x03.", "\x03..", "\x03saves"}));
  EXPECT_EQ(files, (std::vector<std::string>{"\x04"
                                             "a.STA",
                                             "\x04"
                                             "b.sta"}));
  // The title is the directory's path, cut to the box.
  std::string path = dir_;
  char real[PATH_MAX];
  if (realpath(dir_.c_str(), real)) path = real;
  const std::string title = Text(Shown(0), 2, 1, 26);
  EXPECT_NE(title.find(path.substr(0, 20)), std::string::npos) << title;

  rows = ListFor(List({".gba.gz"}).c_str());  // nothing matches: only directories
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"\x03.", "\x03..", "\x03saves"}));
}

TEST_F(PickFileTest, ChoosingAFileReturnsItsNameAndADirectoryIsEntered) {
  const std::string sta = List({".sta"});
  const std::vector<std::string> rows = ListFor(sta.c_str());
  const int file = Index(rows,
                         "\x04"
                         "b.sta"),
            saves = Index(rows, "\x03saves");
  ASSERT_LT(file, 5);
  ASSERT_LT(saves, 5);

  ScriptReset();
  for (int i = 0; i < file; ++i) ScriptKey(kKeyDown);
  ScriptKey(kKeyEnter);
  const char* chosen = PickFile(0, 0x7FF2, sta.c_str());
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "b.sta");

  ScriptReset();
  for (int i = 0; i < saves; ++i) ScriptKey(kKeyDown);
  ScriptKey(kKeyEnter);  // into "saves": ".", ".." and "deep.sta"
  ScriptKey(kKeyUp);     // wraps to the last item, the file
  ScriptKey(kKeyEnter);
  chosen = PickFile(0, 0x7FF2, sta.c_str());
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "deep.sta");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  EXPECT_EQ(std::string(cwd).substr(std::string(cwd).size() - 6), "/saves");  // stays changed
  EXPECT_EQ(Listed(Last()).size(), 3u);
}

TEST_F(PickFileTest, TypingOpensTheNameEntry) {
  const std::string sta = List({".sta"});
  ScriptText("new.sta");
  ScriptKey(kKeyBackspace);
  ScriptText("A");
  ScriptKey(kKeyEnter);
  const char* chosen = PickFile(0, 0x7FF2, sta.c_str());
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "new.stA");
  // The entry covers the bottom four rows of the 28 x 18 list at (1, 1).
  const Picture p = Last();
  EXPECT_EQ(Text(p, 7, 15, 15), "Enter Filename:");
  EXPECT_EQ(Text(p, 2, 17, 9), "new.stA_ ");

  // Backspace on an empty name and Esc both go back to the list.
  ScriptReset();
  ScriptText("x");
  ScriptKey(kKeyBackspace);
  ScriptKey(kKeyBackspace);
  ScriptText("y");
  ScriptKey(kKeyEsc);
  ScriptKey(kKeyEsc);
  EXPECT_EQ(PickFile(0, 0x7FF2, sta.c_str()), nullptr);
  EXPECT_EQ(ScriptPending(), 0);
  EXPECT_EQ(Text(Last(), 7, 15, 15), Text(Shown(0), 7, 15, 15));  // the list again

  // Space chooses, like Enter; the name entry takes at most w - 3 = 25 characters.
  ScriptReset();
  ScriptText(std::string(30, 'n').c_str());
  ScriptKey(kKeyEnter);
  chosen = PickFile(0, 0x7FF2, sta.c_str());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen), std::string(25, 'n'));
}

}  // namespace
