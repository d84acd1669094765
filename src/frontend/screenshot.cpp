// Screenshots: the pictures folder, a name that is not taken yet, the PNG.
#include "frontend/screenshot.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cart/cart.h"
#include "frontend/png.h"
#include "frontend/screen.h"
#include "frontend/toolkit.h"

namespace {

enum class Shot { kNone, kFrame, kScaled };
Shot Requested = Shot::kNone;

// Enough for a key held down a while; past it something else is wrong.
constexpr int kMaxSameName = 1000;

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : ".";
}

// XDG_PICTURES_DIR from user-dirs.dirs: a line XDG_PICTURES_DIR="$HOME/Pictures"
// or with an absolute path; empty when there is none.
std::string UserDirsPictures() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string base = config && *config ? config : Home() + "/.config";
  std::ifstream file(base + "/user-dirs.dirs");
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(file, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    if (value.compare(0, 5, "$HOME") == 0) value = Home() + value.substr(5);
    return value.empty() || value[0] != '/' ? std::string() : value;
  }
  return {};
}

// Creates a new file folder/stem.png, or stem-2.png, stem-3.png... when taken.
std::FILE* CreateUnused(const std::string& folder, const std::string& stem, std::string& path) {
  for (int n = 1; n <= kMaxSameName; ++n) {
    path = folder + "/" + stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".png";
    if (std::FILE* file = std::fopen(path.c_str(), "wbx")) return file;  // x: never over an existing one
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

bool WriteScreenshotFile(const Image& image, int x, int y, int w, int h, const std::string& folder,
                         const std::string& stem, std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    errno = error.value();
    return false;
  }
  std::FILE* file = CreateUnused(folder, stem, path);
  if (!file) return false;
  bool ok = WritePNGFile(file, image.Pixels + y * image.LineLength + x, w, h, image.LineLength);
  int reason = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  // A half-written picture is no screenshot.
  if (!ok) std::remove(path.c_str());
  errno = reason;
  return ok;
}

namespace {

bool WriteShot(const Image& image, int x, int y, int w, int h, std::string& path) {
  return WriteScreenshotFile(image, x, y, w, h, PicturesFolder(), ScreenshotStem(StateName, std::time(nullptr)),
                             path);
}

}  // namespace

std::string PicturesFolder() {
  if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env) return env;
  const std::string listed = UserDirsPictures();
  return listed.empty() ? Home() + "/Pictures" : listed;
}

std::string ScreenshotStem(const char* cartridge, std::time_t when) {
  std::string game = cartridge && *cartridge ? std::filesystem::path(cartridge).filename().string() : "";
  // Without the extensions of the files a game comes in: game.gba.gz and
  // game.gba.sta are "game", but "Kart v1.2.gba" keeps its "v1.2".
  static const char* const kKnown[] = {".sta", ".gz", ".zip", ".gba", ".agb", ".bin"};
  for (bool cut = true; cut;) {
    cut = false;
    for (const char* ext : kKnown) {
      const size_t n = std::strlen(ext);
      if (game.size() > n && strcasecmp(game.c_str() + game.size() - n, ext) == 0) {
        game.erase(game.size() - n);
        cut = true;
      }
    }
  }
  if (game.empty()) game = "mirl";
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y-%m-%d-%H%M%S", &local);
  return game + stamp;
}

void RequestScreenshot(bool scaled) {
  Requested = scaled ? Shot::kScaled : Shot::kFrame;
}

void TakeRequestedScreenshot() {
  if (Requested == Shot::kNone || !Screen.Target || !Screen.Target->Pixels) return;
  const Shot shot = Requested;
  Requested = Shot::kNone;
  std::string path;
  bool ok;
  if (shot == Shot::kFrame) {
    ok = WriteShot(*Screen.Target, Screen.X, Screen.Y, Screen.Width, Screen.Height, path);
  } else {
    Image scaled;
    const int w = FullScreen ? FullWidth : WindowWidth, h = FullScreen ? FullHeight : WindowHeight;
    ok = MakeImage(scaled, w, h) != 0;
    if (ok) {
      DrawScaledPicture(scaled);
      ok = WriteShot(scaled, 0, 0, w, h, path);
      ReleaseImage(scaled);
    } else {
      errno = ENOMEM;
    }
  }
  if (ok)
    ShowMessage("Screenshot saved: %s", std::filesystem::path(path).filename().c_str());
  else
    ShowMessage("Screenshot not saved: %s", errno ? std::strerror(errno) : "unknown error");
}
