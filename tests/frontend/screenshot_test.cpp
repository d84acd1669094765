#include "frontend/screenshot.h"

#include <cerrno>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "desktop_fixture.h"
#include "frontend/png.h"
#include "support/program.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testprogram::ReadPNG;

fs::path FreshDir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / ("mirl-shot-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

uint8_t Widen(uint16_t channel) {
  return static_cast<uint8_t>(channel << 3 | channel >> 2);
}

// The RGB bytes a PNG of this x555 pixel holds.
bool SameColour(uint16_t pixel, const uint8_t* rgb) {
  return rgb[0] == Widen(pixel >> 10 & 31) && rgb[1] == Widen(pixel >> 5 & 31) && rgb[2] == Widen(pixel & 31);
}

TEST(ScreenshotNames, FolderComesFromTheEnvironmentThenUserDirsThenHome) {
  const fs::path home = FreshDir("home");
  fs::create_directories(home / "config");
  ScopedEnv homeEnv("HOME", home.c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (home / "config").c_str());
  {
    ScopedEnv pictures("XDG_PICTURES_DIR", "/srv/pics");
    EXPECT_EQ(PicturesFolder(), "/srv/pics");
  }
  ScopedEnv pictures("XDG_PICTURES_DIR", nullptr);
  EXPECT_EQ(PicturesFolder(), home.string() + "/Pictures") << "no user-dirs.dirs";
  std::ofstream(home / "config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(PicturesFolder(), home.string() + "/Bilder");
  std::ofstream(home / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"/data/shots\"\n";
  EXPECT_EQ(PicturesFolder(), "/data/shots");
}

TEST(ScreenshotNames, StemIsTheGameWithoutExtensionsAndTheLocalTime) {
  ScopedEnv tz("TZ", "UTC0");
  tzset();
  const std::time_t when = 1797316500;  // 2026-12-15 06:35:00 UTC
  EXPECT_EQ(ScreenshotStem("/games/Golden Sun.gba", when), "Golden Sun-2026-12-15-063500");
  EXPECT_EQ(ScreenshotStem("rel/zelda.gba.gz", when), "zelda-2026-12-15-063500");
  EXPECT_EQ(ScreenshotStem("/g/zelda.gba.sta", when), "zelda-2026-12-15-063500");
  EXPECT_EQ(ScreenshotStem("/g/Kart v1.2.GBA", when), "Kart v1.2-2026-12-15-063500");
  EXPECT_EQ(ScreenshotStem(nullptr, when), "mirl-2026-12-15-063500");
  EXPECT_EQ(ScreenshotStem("", when), "mirl-2026-12-15-063500");
}

class ScreenshotTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    dir_ = FreshDir("pictures");
    // A picture whose every pixel differs from its neighbours'.
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x) FrameImage.Pixels[y * FrameImage.LineLength + FrameX + x] = Expected(x, y);
  }
  // The picture's pixel (the frame itself gets the confirmation drawn on).
  static uint16_t Expected(int x, int y) { return static_cast<uint16_t>((x * 7 + y * 131) & 0x7FFF); }
  std::vector<fs::path> Pictures() const {
    std::vector<fs::path> found;
    if (fs::exists(folder_))
      for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path());
    return found;
  }
  // The pixels of the one picture in the folder, which must be w x h; empty
  // when that is not so.
  std::vector<uint8_t> OnlyPicture(int w, int h) const {
    const auto files = Pictures();
    EXPECT_EQ(files.size(), 1u);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    if (files.size() != 1 || !ReadPNG(files[0].string(), width, height, rgb) || width != w || height != h) {
      ADD_FAILURE() << "not one " << w << "x" << h << " picture";
      return {};
    }
    return rgb;
  }
  fs::path dir_;
  fs::path folder_;
};

TEST_F(ScreenshotTest, F10WritesTheNextFrameUnmarkedIntoAFolderItMakes) {
  folder_ = dir_ / "new" / "folder";
  ScopedEnv pictures("XDG_PICTURES_DIR", folder_.c_str());
  ShowMessage("an older message");  // drawn over the picture, but not into the screenshot
  Press(kVkF1 + 9);
  Release(kVkF1 + 9);
  EXPECT_TRUE(Pictures().empty()) << "taken at the next frame shown, not inside the key handler";
  PresentFrame();
  const std::vector<uint8_t> rgb = OnlyPicture(240, 160);
  ASSERT_FALSE(rgb.empty());
  const std::string name = Pictures()[0].filename().string();
  EXPECT_EQ(name.rfind("mirl-", 0), 0u) << name;
  EXPECT_EQ(std::string(ShownMessage()), "Screenshot saved:\n" + name);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x)
      ASSERT_TRUE(SameColour(Expected(x, y), &rgb[(y * 240 + x) * 3]))
          << x << "," << y;
  PresentFrame();
  EXPECT_EQ(Pictures().size(), 1u) << "one key press, one picture";
}

TEST_F(ScreenshotTest, AltF10WritesThePictureAtTheWindowsSize) {
  folder_ = dir_;
  ScopedEnv pictures("XDG_PICTURES_DIR", folder_.c_str());
  WindowWidth = 480;
  WindowHeight = 320;
  Press(kVkF1 + 9, kHostKeyAlt);
  PresentFrame();
  const std::vector<uint8_t> rgb = OnlyPicture(480, 320);
  ASSERT_FALSE(rgb.empty());
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 480; ++x)
      ASSERT_TRUE(SameColour(Expected(x / 2, y / 2), &rgb[(y * 480 + x) * 3])) << x << "," << y;
}

TEST_F(ScreenshotTest, AFailureSaysWhy) {
  std::ofstream(dir_ / "plain") << "a file, not a folder";
  folder_ = dir_ / "plain" / "pictures";
  ScopedEnv pictures("XDG_PICTURES_DIR", folder_.c_str());
  Press(kVkF1 + 9);
  PresentFrame();
  EXPECT_STREQ(ShownMessage(), "Screenshot not saved: Not a\ndirectory");
}

TEST_F(ScreenshotTest, ATakenNameIsNeverOverwritten) {
  std::ofstream(dir_ / "game.png") << "keep";
  std::ofstream(dir_ / "game-2.png") << "keep too";
  std::string path;
  ASSERT_TRUE(WriteScreenshotFile(FrameImage, FrameX, 0, 240, 160, dir_.string(), "game", path));
  EXPECT_EQ(path, (dir_ / "game-3.png").string());
  EXPECT_EQ(fs::file_size(dir_ / "game.png"), 4u);
  EXPECT_EQ(fs::file_size(dir_ / "game-2.png"), 8u);
  int width, height;
  std::vector<uint8_t> rgb;
  EXPECT_TRUE(ReadPNG(path, width, height, rgb));
}

TEST(PngWriter, AFullDiskIsReportedWithItsReason) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  const std::vector<uint16_t> pixels(64 * 64, 0x1234);
  errno = 0;
  EXPECT_FALSE(WritePNGFile(full, pixels.data(), 64, 64, 64));
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(full);
}

}  // namespace
