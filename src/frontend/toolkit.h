// The on-screen toolkit: drawing in 8x8 character cells into the screen Image
// and the modal dialogs built on it (notices, text entry, lists, file selector).
//
// All coordinates are relative to the screen's clip rectangle (see screen.h):
// pixels for FillBox/OutlineBox, cells of 8x8 pixels for everything else.
// String lists are strings each ended by a zero byte, the list ended by an
// empty string; for lists with a title the title comes first.
#pragma once

#include <cstdint>

#include "frontend/screen.h"
#include "video/image.h"

// Glyphs with a role in the dialogs (the rest of 32..126 is ASCII).
enum : uint8_t {
  kGlyphPointer = 1,    // menu pointer
  kGlyphCheck = 2,      // option is on
  kGlyphFolder = 3,     // directory in the file selector
  kGlyphFile = 4,       // file in the file selector
  kGlyphMoreAbove = 5,  // items hidden above
  kGlyphMoreBelow = 6,  // items hidden below
  kGlyphWaiting = 7,    // the box waits for a key
  kGlyphCut = 11,       // a text line was cut here
  kGlyphCursor = 95,    // text cursor
};

// The built-in font: 256 glyphs, 8 bytes each, one byte a row from the top,
// bit 7 leftmost.
extern const uint8_t Font8x8[256 * 8];

// AskText flags: bits 0-28 give the buffer size including its zero byte.
enum : uint32_t {
  kAskLengthMask = 0x1FFFFFFF,
  kAskHidden = 1u << 29,  // show each character as '*'
  kAskHexDigits = 1u << 30,
  kAskDecimalDigits = 1u << 31,
};

// Images. An Image that owns its pixels got them from MakeImage (malloc).
int MakeImage(Image& image, int w, int h);  // cleared pixels, rows of an even length; 0 on failure
void ReleaseImage(Image& image);

void SetTextColors(uint16_t fg, uint16_t bg);

// Drawing; nothing happens while there is no screen.
void FillBox(int x, int y, int w, int h, uint16_t colour);
void OutlineBox(int x, int y, int w, int h, uint16_t colour);
void DrawGlyph(int col, int row, int code);
void PrintLines(int col, int row, const char* text, int max);

// Dialogs. A negative col or row centres the box; a w or h below the minimum
// sizes it to the content. c1 colours the title bar and frame, c2 the body.
// Each returns at once, as cancelled, while there is no screen.
void DrawPanel(int col, int row, int w, int h, uint16_t c1, uint16_t c2, const char* title);
// Returns the key that closed the box (with modifier bits), 0 after a click.
// A title starting with '~' draws the box without waiting.
uint32_t NoticeBox(int col, int row, int w, int h, uint16_t c1, uint16_t c2, const char* title,
                   const char* lines);
// Returns buffer holding the typed text, or null when cancelled.
char* AskText(int col, int row, uint16_t c1, uint16_t c2, const char* prompt, char* buffer, uint32_t flags);
// items: title then items. Returns the 1-based item chosen, 0 when cancelled.
int PickList(int col, int row, int w, int h, uint16_t c1, uint16_t c2, const char* items, int start);
// extensions: a string list such as ".sta". Returns the chosen or typed file
// name (a static buffer), or null. May change the current directory.
const char* PickFile(uint16_t c1, uint16_t c2, const char* extensions);
