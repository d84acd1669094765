// The built-in menu's state slots page: the ten slots' pictures, shrunk, in
// two rows of five with their dates and times; choosing one loads it.
#include <cstdio>
#include <string>

#include "frontend/desktop.h"
#include "frontend/input.h"
#include "frontend/menu_internal.h"
#include "frontend/slots.h"
#include "frontend/toolkit.h"

namespace menu {

namespace {

constexpr uint16_t kTitleColour = 0;
constexpr uint16_t kBodyColour = 0x4210;   // grey
constexpr uint16_t kEmptyColour = 0x2108;  // dark grey
constexpr uint16_t kTextColour = 0x7FFF;
constexpr uint16_t kChosenColour = 0x03FF;  // yellow behind the chosen slot's label

constexpr int kColumns = 5;
constexpr int kCellColumns = kSlotThumbWidth / 8;  // text cells of a slot's column
constexpr int kGridTop = 2;                        // text row of the first slot row
constexpr int kCellRows = 8;                       // label, picture (4), date, time, gap
constexpr int kStatusRow = kGridTop + 2 * kCellRows;  // two rows

// The slots in the order of their keys: F1..F9 are slots 1..9, F10 slot 0.
int SlotAt(int place) {
  return (place + 1) % kSlotCount;
}

struct SlotView {
  SlotInfo info;
  std::vector<uint16_t> thumb;  // kSlotThumbWidth x kSlotThumbHeight when it has a picture
};

void DrawThumb(int x, int y, const std::vector<uint16_t>& thumb) {
  for (int r = 0; r < kSlotThumbHeight; ++r)
    for (int c = 0; c < kSlotThumbWidth; ++c) FillBox(x + c, y + r, 1, 1, thumb[size_t(r) * kSlotThumbWidth + c]);
}

void DrawCell(int place, const SlotView& view, bool chosen) {
  const int col = place % kColumns * kCellColumns, row = kGridTop + place / kColumns * kCellRows;
  SetTextColors(chosen ? kTitleColour : kTextColour, chosen ? kChosenColour : kBodyColour);
  FillBox(col * 8, row * 8, kSlotThumbWidth, 8, chosen ? kChosenColour : kBodyColour);
  if (chosen) DrawGlyph(col, row, kGlyphPointer);
  DrawGlyph(col + 1, row, '0' + SlotAt(place));

  const int pictureRow = row + 1;
  SetTextColors(kTextColour, kEmptyColour);
  if (view.info.hasPicture) {
    DrawThumb(col * 8, pictureRow * 8, view.thumb);
  } else {
    FillBox(col * 8, pictureRow * 8, kSlotThumbWidth, kSlotThumbHeight, kEmptyColour);
    PrintLines(col, pictureRow + 1, view.info.exists ? "no pic" : "empty", kCellColumns);
  }
  SetTextColors(kTextColour, kBodyColour);
  const std::string when = view.info.exists ? SlotTimeText(view.info.time) : "";
  if (when.size() >= 19) {
    PrintLines(col, pictureRow + 4, when.substr(5, 5).c_str(), kCellColumns);   // MM-DD
    PrintLines(col, pictureRow + 5, when.substr(11, 5).c_str(), kCellColumns);  // HH:MM
  }
}

void DrawStatus(int place, const SlotView& view) {
  char line[64];
  const int slot = SlotAt(place);
  if (!view.info.exists)
    std::snprintf(line, sizeof line, "Slot %d: empty", slot);
  else
    std::snprintf(line, sizeof line, "Slot %d: %s%s", slot, SlotTimeText(view.info.time).c_str(),
                  view.info.hasPicture ? "" : "\nno picture");
  SetTextColors(kTextColour, kBodyColour);
  FillBox(0, kStatusRow * 8, kSlotPictureWidth, 16, kBodyColour);
  PrintLines(0, kStatusRow, line, kSlotPictureWidth / 8);
}

void DrawPage(const std::vector<SlotView>& views, int chosen) {
  static const char kTitle[] = "State Slots";
  FillBox(0, 0, kSlotPictureWidth, 8, kTitleColour);
  FillBox(0, 8, kSlotPictureWidth, kSlotPictureHeight - 8, kBodyColour);
  SetTextColors(kTextColour, kTitleColour);
  PrintLines((kSlotPictureWidth / 8 - (sizeof kTitle - 1)) / 2, 0, kTitle, sizeof kTitle - 1);
  for (int place = 0; place < kSlotCount; ++place) DrawCell(place, views[place], place == chosen);
  DrawStatus(chosen, views[chosen]);
}

std::vector<SlotView> ReadSlots() {
  std::vector<SlotView> views(kSlotCount);
  for (int place = 0; place < kSlotCount; ++place) {
    SlotView& view = views[place];
    view.info = ReadSlotInfo(SlotFileName(SlotAt(place)).c_str(), true);
    if (!view.info.hasPicture) continue;
    view.thumb.resize(size_t{kSlotThumbWidth} * kSlotThumbHeight);
    ShrinkSlotPicture(view.info.picture.data(), view.thumb.data());
  }
  return views;
}

// The slot place under a click, or -1.
int PlaceAt(uint32_t mouse) {
  const int x = static_cast<int>(mouse & kMouseX), y = static_cast<int>(mouse >> kMouseYShift & kMouseY);
  const int gridRow = (y / 8 - kGridTop) / kCellRows, column = x / kSlotThumbWidth;
  if (y / 8 < kGridTop || gridRow > 1 || column >= kColumns) return -1;
  return gridRow * kColumns + column;
}

}  // namespace

bool SlotsPage() {
  const std::vector<SlotView> views = ReadSlots();
  int chosen = 0;
  for (;;) {
    DrawPage(views, chosen);
    ShowFrame();
    WaitKeyOrMouse();
    if (!Screen.Target) return false;  // the window went away
    const uint32_t c = ReadKey() & kKeyCodeMask;
    const uint32_t mouse = c ? 0 : ReadMouse();
    if (!c && !(mouse & (kMouseLeft | kMouseRight))) continue;
    int place = chosen;
    if (c == kKeyEsc || c == kKeyBackspace || (mouse & kMouseRight)) return false;
    if (c == kKeyLeft) chosen = (chosen + kSlotCount - 1) % kSlotCount;
    if (c == kKeyRight) chosen = (chosen + 1) % kSlotCount;
    if (c == kKeyUp || c == kKeyDown) chosen = (chosen + kColumns) % kSlotCount;
    if (mouse & kMouseLeft) {
      if ((place = PlaceAt(mouse)) < 0) continue;
      chosen = place;
    }
    if (c != kKeyEnter && c != kKeySpace && !(mouse & kMouseLeft)) continue;
    if (!views[place].info.exists) {
      char text[32];
      std::snprintf(text, sizeof text, "Slot %d is empty.", SlotAt(place));
      ErrorBox(text);
      continue;
    }
    LoadSlot(SlotAt(place));
    return true;
  }
}

}  // namespace menu
