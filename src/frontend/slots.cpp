// State slots: the trailer with the picture, the slot files' names, and the
// commands that save and load them.
#include "frontend/slots.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cart/cart.h"
#include "cart/regular_file.h"
#include "cart/snapshot.h"
#include "frontend/desktop.h"
#include "frontend/input.h"
#include "frontend/replay.h"
#include "frontend/screen.h"
#include "host/window.h"
#include "base/memory.h"
#include "video/video.h"

namespace {

constexpr uint8_t kTrailerTag[4] = {'M', 'S', 'L', '1'};
constexpr size_t kTagSize = sizeof kTrailerTag;
constexpr size_t kFooterSize = 4 + 4 + kTagSize;     // length, CRC, tag
constexpr size_t kPictureHeader = 8 + 2 + 2;        // time, width, height
constexpr size_t kPictureBytes = kSlotPicturePixels * 2;
// A payload larger than the worst case of compressing the picture was not
// written here; refusing it keeps a hostile file from costing memory.
const size_t kMaxPayload = kPictureHeader + compressBound(kPictureBytes);

uint32_t Crc(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(size)));
}

void PutLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetLittle(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | in[i];
  return value;
}

// Reads exactly size bytes at offset; false on a short read.
bool ReadAt(int fd, void* data, size_t size, off_t offset) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = pread(fd, bytes, size, offset);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// The checked payload at the end of the file, or empty.
std::vector<uint8_t> ReadPayload(int fd, off_t fileSize) {
  uint8_t footer[kFooterSize];
  if (fileSize < static_cast<off_t>(kTagSize + kPictureHeader + kFooterSize) ||
      !ReadAt(fd, footer, sizeof footer, fileSize - static_cast<off_t>(kFooterSize)) ||
      std::memcmp(footer + 8, kTrailerTag, kTagSize) != 0)
    return {};
  const uint64_t length = GetLittle(footer, 4);
  if (length < kPictureHeader || length > kMaxPayload ||
      static_cast<uint64_t>(fileSize) < length + kTagSize + kFooterSize)
    return {};
  std::vector<uint8_t> payload(kTagSize + length);
  if (!ReadAt(fd, payload.data(), payload.size(), fileSize - static_cast<off_t>(kFooterSize + payload.size())) ||
      std::memcmp(payload.data(), kTrailerTag, kTagSize) != 0 ||
      Crc(payload.data() + kTagSize, length) != GetLittle(footer + 4, 4))
    return {};
  payload.erase(payload.begin(), payload.begin() + kTagSize);
  return payload;
}

// The picture in the payload; false when it is not one of the expected size.
bool UnpackPicture(const std::vector<uint8_t>& payload, std::vector<uint16_t>& picture) {
  if (GetLittle(&payload[8], 2) != kSlotPictureWidth || GetLittle(&payload[10], 2) != kSlotPictureHeight)
    return false;
  std::vector<uint8_t> bytes(kPictureBytes);
  uLongf size = kPictureBytes;
  if (uncompress(bytes.data(), &size, payload.data() + kPictureHeader, payload.size() - kPictureHeader) != Z_OK ||
      size != kPictureBytes)
    return false;
  picture.resize(kSlotPicturePixels);
  for (size_t i = 0; i < kSlotPicturePixels; ++i) picture[i] = static_cast<uint16_t>(GetLittle(&bytes[2 * i], 2));
  return true;
}

// The picture the player sees now: the visible part of the frame.
bool ShownPicture(std::vector<uint16_t>& picture) {
  if (!FrameImage.Pixels || FrameImage.Width < FrameX + kSlotPictureWidth || FrameImage.Height < kSlotPictureHeight)
    return false;
  picture.resize(kSlotPicturePixels);
  for (int y = 0; y < kSlotPictureHeight; ++y)
    std::memcpy(&picture[size_t(y) * kSlotPictureWidth], FrameImage.Pixels + y * FrameImage.LineLength + FrameX,
                kSlotPictureWidth * sizeof(uint16_t));
  return true;
}

// The names a pending load reports its failure with (they outlive the command).
std::string LoadingName[kSlotCount];

void SlotNotLoaded(const char* name) {
  std::fprintf(stderr, "mirl: cannot load snapshot '%s': %s\n", name, StateResultText(LastStateResult));
}

// The host's menu text of a slot item.
void SetSlotItemText(int command, const char* verb, int slot, const SlotInfo& info) {
  const std::string when = info.exists ? SlotTimeText(info.time) : "empty";
  char text[96];
  std::snprintf(text, sizeof text, "%s Slot &%d: %s\t%s+F%d", verb, slot, when.c_str(),
                command >= kCmdSlotLoad ? "Ctrl" : "Shift", slot ? slot : 10);
  HostSetMenuText(command, text);
}

}  // namespace

std::string SlotFileName(int slot) {
  const char* state = StateFile();
  char ext[] = ".ss0";
  ext[3] = static_cast<char>('0' + slot % kSlotCount);
  const size_t length = std::strlen(state);
  if (length >= 4 && std::strcmp(state + length - 4, ".STA") == 0) ext[1] = ext[2] = 'S';
  char* name = ChangeExt(state, ext);
  if (!name) return {};
  std::string result = name;
  FreeMemory(name);
  return result;
}

int SlotOfKey(int virtualKey) {
  const int n = virtualKey - kVkF1 + 1;  // F1 is 1
  return n >= 1 && n <= kSlotCount ? n % kSlotCount : -1;
}

std::vector<uint8_t> MakeSlotTrailer(const uint16_t* picture, int64_t time) {
  std::vector<uint8_t> pixels;
  pixels.reserve(kPictureBytes);
  for (size_t i = 0; i < kSlotPicturePixels; ++i) PutLittle(pixels, picture[i], 2);
  std::vector<uint8_t> payload;
  PutLittle(payload, static_cast<uint64_t>(time), 8);
  PutLittle(payload, kSlotPictureWidth, 2);
  PutLittle(payload, kSlotPictureHeight, 2);
  uLongf packed = compressBound(kPictureBytes);
  payload.resize(kPictureHeader + packed);
  if (compress2(payload.data() + kPictureHeader, &packed, pixels.data(), kPictureBytes, Z_BEST_COMPRESSION) != Z_OK)
    return {};
  payload.resize(kPictureHeader + packed);

  std::vector<uint8_t> trailer(kTrailerTag, kTrailerTag + kTagSize);
  trailer.insert(trailer.end(), payload.begin(), payload.end());
  PutLittle(trailer, payload.size(), 4);
  PutLittle(trailer, Crc(payload.data(), payload.size()), 4);
  trailer.insert(trailer.end(), kTrailerTag, kTrailerTag + kTagSize);
  return trailer;
}

SlotInfo ReadSlotInfo(const char* file, bool wantPicture) {
  SlotInfo info;
  const int fd = OpenRegularFile(file);
  if (fd < 0) return info;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    close(fd);
    return info;
  }
  info.exists = true;
  info.time = status.st_mtime;
  const std::vector<uint8_t> payload = ReadPayload(fd, status.st_size);
  close(fd);
  if (payload.empty()) return info;
  std::vector<uint16_t> picture;
  if (!UnpackPicture(payload, picture)) return info;
  info.time = static_cast<int64_t>(GetLittle(payload.data(), 8));
  info.hasPicture = true;
  if (wantPicture) info.picture = std::move(picture);
  return info;
}

int SaveSlot(int slot) {
  const std::string name = SlotFileName(slot);
  std::vector<uint16_t> picture;
  std::vector<uint8_t> trailer;
  if (ShownPicture(picture)) trailer = MakeSlotTrailer(picture.data(), std::time(nullptr));
  const int saved = SaveStateFile(name.c_str(), trailer.empty() ? nullptr : trailer.data(), trailer.size());
  if (saved)
    ShowMessage("Slot %d saved", slot);
  else
    ShowMessage("Slot %d not saved: %s", slot, StateWriteFailure());
  RefreshSlotMenu();
  return saved;
}

void LoadSlot(int slot) {
  const std::string name = SlotFileName(slot);
  if (!ReadSlotInfo(name.c_str(), false).exists) {
    ShowMessage("Slot %d is empty", slot);
    std::fprintf(stderr, "mirl: cannot load snapshot '%s': slot %d is empty\n", name.c_str(), slot);
    return;
  }
  ReplayInput(kReplayStop);  // the loaded state is what the record carries on from
  LoadingName[slot] = name;
  LoadStateCommand(LoadingName[slot].c_str(), SlotNotLoaded, LoadingName[slot].c_str());
}

void ShrinkSlotPicture(const uint16_t* picture, uint16_t* thumb) {
  constexpr int kArea = kSlotThumbScale * kSlotThumbScale;
  constexpr uint16_t kChannel = 0x1F;
  constexpr int kShifts[3] = {0, 5, 10};  // blue, green, red
  for (int ty = 0; ty < kSlotThumbHeight; ++ty) {
    for (int tx = 0; tx < kSlotThumbWidth; ++tx) {
      int sums[3] = {};
      for (int y = 0; y < kSlotThumbScale; ++y) {
        const uint16_t* row = picture + size_t(ty * kSlotThumbScale + y) * kSlotPictureWidth + tx * kSlotThumbScale;
        for (int x = 0; x < kSlotThumbScale; ++x)
          for (int c = 0; c < 3; ++c) sums[c] += row[x] >> kShifts[c] & kChannel;
      }
      uint16_t pixel = 0;
      for (int c = 0; c < 3; ++c) pixel |= static_cast<uint16_t>((sums[c] + kArea / 2) / kArea << kShifts[c]);
      thumb[ty * kSlotThumbWidth + tx] = pixel;
    }
  }
}

std::string SlotTimeText(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  char text[32] = "?";
  if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void RefreshSlotMenu() {
  if (!HostHasWindow()) return;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SlotInfo info = ReadSlotInfo(SlotFileName(slot).c_str(), false);
    SetSlotItemText(kCmdSlotSave + slot, "Save", slot, info);
    SetSlotItemText(kCmdSlotLoad + slot, "Load", slot, info);
  }
}
