// State slots: ten snapshots per game beside the cartridge ("game.ss0" ..
// "game.ss9"), each with the picture shown when it was taken and the time.
//
// A slot file is a snapshot file as the snapshot loader reads it, followed by
// a trailer the loader never reaches (it stops at the end of the gzip stream):
//   tag "MSL1", payload, payload length (u32), CRC-32 of the payload (u32), tag "MSL1"
// with the payload: time taken (u64, seconds since 1970), width (u16), height
// (u16), then the picture's 16-bit pixels, little-endian, row by row,
// zlib-compressed. A file whose trailer is missing or damaged is still a slot:
// its time is the file's, and it has no picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kSlotCount = 10;
constexpr int kSlotPictureWidth = 240;
constexpr int kSlotPictureHeight = 160;
constexpr size_t kSlotPicturePixels = size_t{kSlotPictureWidth} * kSlotPictureHeight;
// The picture as the built-in menu shows it: a fifth of each side.
constexpr int kSlotThumbScale = 5;
constexpr int kSlotThumbWidth = kSlotPictureWidth / kSlotThumbScale;
constexpr int kSlotThumbHeight = kSlotPictureHeight / kSlotThumbScale;

struct SlotInfo {
  bool exists = false;       // the file is there
  bool hasPicture = false;   // its trailer was read and checked
  int64_t time = 0;          // when it was taken (the file's time without a trailer)
  std::vector<uint16_t> picture;  // kSlotPicturePixels when hasPicture and asked for
};

// The snapshot file of the running game, beside the cartridge ("DEFAULT.STA"
// without one).
const char* StateFile();
// The slot file of the running game: the snapshot file's name with ".ss<slot>"
// for its extension (upper case when that is ".STA").
std::string SlotFileName(int slot);
// The slot a function key stands for: F1..F9 slots 1..9, F10 slot 0; -1 for
// any other key.
int SlotOfKey(int virtualKey);

// The trailer for a picture of kSlotPicturePixels taken at time.
std::vector<uint8_t> MakeSlotTrailer(const uint16_t* picture, int64_t time);
// What a slot file holds; the picture only when wanted.
SlotInfo ReadSlotInfo(const char* file, bool wantPicture);

// Saves the machine into the slot with the picture shown now; says how it went
// on the screen (and why not on stderr). 1 on success.
int SaveSlot(int slot);
// Loads the slot (between frames, as any snapshot load); an empty slot is
// said to be so.
void LoadSlot(int slot);

// The picture scaled down for the built-in menu: each pixel the mean of a
// kSlotThumbScale square, channel by channel.
void ShrinkSlotPicture(const uint16_t* picture, uint16_t* thumb);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string SlotTimeText(int64_t time);

// The window's "State Slots" items show each slot's time or "empty"; read
// again when the game or a slot changed.
void RefreshSlotMenu();
