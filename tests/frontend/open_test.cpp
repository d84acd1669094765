// Starting over while a cartridge runs, through the window: File > Open of
// another cartridge, dropping it on the window, or F11 on the same one. Either way the cartridge then
// starts as it does from the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "host/dialogs.h"
#include "host/headless/host_headless.h"
#include "machine/machine.h"
#include "support/files.h"
#include "support/machine_fixture.h"

namespace {

constexpr uint32_t kSwitchAt = 90;   // frames the first run goes before the switch
constexpr uint32_t kRunAfter = 150;  // frames after it

enum class Switch { kNone, kOpen, kDrop, kReset };
Switch How = Switch::kNone;
std::string Second;

void Post(HostEventKind kind, int a) {
  HostEvent e;
  e.kind = kind;
  e.a = a;
  PostEvent(e);
}

bool SwitchAtFrame(uint32_t frame) {
  if (frame != kSwitchAt) return false;
  if (How == Switch::kOpen) {
    ScriptFileName(Second.c_str());
    ScriptAnswer(kAnswerNo);  // not associated: asked about the extension
    Post(HostEventKind::kCommand, kCmdOpen);
  } else if (How == Switch::kDrop) {
    HostAddDroppedFile(Second.c_str());
    Post(HostEventKind::kDrop, 0);
  } else {
    Post(HostEventKind::kKeyDown, kVkF1 + 10);
    Post(HostEventKind::kKeyUp, kVkF1 + 10);
  }
  return false;
}

// The last picture of a run of `first`, switched to `Second` at kSwitchAt
// (kNone: a run of `first` alone for kRunAfter frames).
std::vector<uint16_t> LastPicture(const std::string& first, Switch how) {
  How = how;
  machinetest::SavedSettings saved;
  machinetest::DefaultSettings();
  StartHeadlessRun(how == Switch::kNone ? kRunAfter : kSwitchAt + kRunAfter, nullptr);
  InitFrontEnd();
  if (how != Switch::kNone) SetFrameObserver(SwitchAtFrame);
  StartMachine(first.c_str());
  SetFrameObserver(nullptr);
  FreeMachine();
  QuitFlag = 0;
  saved.Restore();
  return LastPaint().pixels;
}

TEST(StartingOver, TheCartridgeStartsAsFromTheCommandLine) {
  Second = testfiles::RomPath("machine_display.gba");
  const std::vector<uint16_t> fresh = LastPicture(Second, Switch::kNone);
  ASSERT_EQ(fresh.size(), 240u * 160u);
  ASSERT_NE(fresh[1], fresh[2]) << "the cartridge shows its pattern";

  EXPECT_EQ(LastPicture(testfiles::RomPath("mirl_demo.gba"), Switch::kOpen), fresh) << "File > Open";
  EXPECT_EQ(LastPicture(testfiles::RomPath("mirl_demo.gba"), Switch::kDrop), fresh) << "dropped on the window";
  EXPECT_EQ(LastPicture(Second, Switch::kReset), fresh) << "F11";
}

}  // namespace
