// Pieces shared by the built-in menu's files.
#pragma once

#include <cstdint>

namespace menu {

// Room for any page: the cheat page with 64 codes is the longest.
constexpr int kPageSize = 2048;

// The mark of an option in a page text: the check glyph when on, else a space.
char Mark(bool on);

// Turns a page text (title and items, each line ended by "\n") into a string
// list in place.
const char* PageList(char* text);

// The error box: white title bar and frame over a red body; waits for a key.
void ErrorBox(const char* message, const char* reason = nullptr);  // reason: a second line

// True when the menu closes, false when Esc goes back to the main menu.
bool CheatPage();
// The state slots with their pictures; choosing one loads it.
bool SlotsPage();

}  // namespace menu
