// The screenshot key: the shown picture as a PNG in the user's pictures
// folder, named after the game and the time.
#pragma once

#include <ctime>
#include <string>

#include "video/image.h"

// The folder pictures go to: $XDG_PICTURES_DIR, else XDG_PICTURES_DIR in
// user-dirs.dirs ($XDG_CONFIG_HOME or ~/.config), else ~/Pictures.
std::string PicturesFolder();
// "game-2026-12-15-061500" for the cartridge /x/game.gba at that local time.
std::string ScreenshotStem(const char* cartridge, std::time_t when);

// Writes (x, y, w, h) of image as folder/stem.png (the folder made when
// missing), or stem-2.png, stem-3.png... when that is taken: never over a
// file. false with errno set to why; path is the file written.
bool WriteScreenshotFile(const Image& image, int x, int y, int w, int h, const std::string& folder,
                         const std::string& stem, std::string& path);

// Asks for a screenshot of the next frame shown: 240 x 160, or scaled to the
// window's picture size with its effects. PresentFrame takes it before the
// replay mark and messages are drawn on, then shows where it went or why not.
void RequestScreenshot(bool scaled);
void TakeRequestedScreenshot();
