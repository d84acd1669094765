// The cartridges opened last, kept in the settings ("Recent0".."Recent9",
// most recent first) and listed at the end of the File menu.
#pragma once

#include <string>
#include <vector>

constexpr int kRecentFiles = 10;

// list with path put first: absolute, taken out further down, at most
// kRecentFiles long.
std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& path);

// The stored list without the files that are gone (the store forgets them too).
std::vector<std::string> RecentFiles();
// A cartridge was opened: first in the stored list and the menu.
void NoteRecentFile(const char* path);
// The File menu's recent items show the stored list (unused ones hidden).
void ShowRecentFiles();
