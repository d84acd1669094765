// The desktop host is a module that only a run with a window loads: the
// program itself needs no desktop library, a headless run maps none, and a
// missing or foreign module is refused by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "host/desktop_module.h"
#include "support/files.h"
#include "support/program.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testprogram::RunIn;

// The desktop libraries' file names begin so.
constexpr const char* kDesktopLibraries[] = {"libQt6", "libSDL2", "librtmidi"};

bool NamesDesktopLibrary(const std::string& text) {
  for (const char* library : kDesktopLibraries)
    if (text.find(library) != std::string::npos) return true;
  return false;
}

// Whether the dynamic loader's LD_DEBUG=libs report initialised a library
// whose path holds name.
bool InitCalled(const std::string& report, const std::string& name) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.find("calling init: ") != std::string::npos && line.find(name) != std::string::npos) return true;
  return false;
}

std::string Command(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class DesktopModule : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testprogram::ScratchDir(); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DesktopModule, ProgramNeedsNoDesktopLibrary) {
  const std::string needed = Command("readelf -d '" MIRL_BINARY "'");
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;  // readelf ran and listed the libraries
  EXPECT_FALSE(NamesDesktopLibrary(needed)) << needed;
}

TEST_F(DesktopModule, HeadlessRunMapsNoDesktopLibrary) {
  ScopedEnv debug("LD_DEBUG", "libs");
  const auto run =
      RunIn(dir_, {MIRL_BINARY, "-headless", "-frames", "1", testfiles::RomPath("machine_display.gba")});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(InitCalled(run.err, "libc.so")) << "the loader reported nothing";
  EXPECT_FALSE(NamesDesktopLibrary(run.err));
  EXPECT_EQ(run.err.find(kDesktopModuleName), std::string::npos);
}

#ifdef MIRL_BUILD_QT
// Without a display the module is loaded, with its libraries, and says why no
// window opens.
TEST_F(DesktopModule, WindowRunLoadsTheModuleBesideTheProgram) {
  ScopedEnv debug("LD_DEBUG", "libs");
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), qpa("QT_QPA_PLATFORM", nullptr);
  const auto run = RunIn(dir_, {MIRL_BINARY, testfiles::RomPath("machine_display.gba")});
  EXPECT_EQ(run.status, 1);
  const std::string module = (fs::path(MIRL_BINARY).parent_path() / kDesktopModuleName).string();
  EXPECT_TRUE(InitCalled(run.err, module)) << run.err.substr(0, 2000);
  EXPECT_TRUE(InitCalled(run.err, "libQt6Widgets"));
  EXPECT_NE(run.err.find("mirl: no display to open the window on"), std::string::npos);
}
#endif

// A program copied away from its module says which file it looked for, and
// that a headless run still works.
TEST_F(DesktopModule, MissingModuleIsNamed) {
  // No display either: a program that opened a window here would wait for the user.
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), qpa("QT_QPA_PLATFORM", nullptr);
  const fs::path copy = dir_ / "mirl";
  fs::copy_file(MIRL_BINARY, copy);
  const auto run = RunIn(dir_, {copy.string(), testfiles::RomPath("machine_display.gba")});
  EXPECT_EQ(run.status, 1);
  const std::string expected = "mirl: cannot load the desktop module '" + (dir_ / kDesktopModuleName).string() + "': ";
  EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("run with -headless"), std::string::npos) << run.err;
  EXPECT_EQ(RunIn(dir_, {copy.string(), "-headless", "-frames", "1", testfiles::RomPath("machine_display.gba")}).status,
            0);
}

TEST(DesktopModuleLoader, RefusesWhatIsNoModuleOfThisProgram) {
  struct Case {
    std::string path, reason;
  } const cases[] = {
      {"/nonexistent/mirl-desktop.so", "cannot load the desktop module '/nonexistent/mirl-desktop.so': "},
      {"libz.so.1", "the desktop module 'libz.so.1' does not belong to this program"},  // no entry point
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(LoadDesktopHost(c.path, error), nullptr) << c.path;
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
  }
}

TEST(DesktopModuleLoader, LooksBesideTheRunningProgram) {
  EXPECT_EQ(DesktopModulePath(), (fs::read_symlink("/proc/self/exe").parent_path() / kDesktopModuleName).string());
}

}  // namespace
