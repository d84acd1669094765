#include "frontend/replay.h"

#include <gtest/gtest.h>

#include <vector>

#include "cart/snapshot.h"
#include "frontend/input.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "video/video.h"
#include "support/files.h"
#include "support/frame_run.h"
#include "support/machine_fixture.h"

namespace {

// The recorder on an idle machine: every frame is one call of the keypad
// poll's part, as the poll makes it.
class ReplayTest : public machinetest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    RecordInput(kRecordReset);
  }
  void TearDown() override {
    RecordInput(kRecordStop);
    MachineTest::TearDown();
  }

  // Frames of live input; returns the words used.
  static std::vector<uint32_t> Feed(uint32_t word, int frames) {
    std::vector<uint32_t> used;
    for (int i = 0; i < frames; ++i) used.push_back(InputForFrame(word));
    return used;
  }
  // Frames without live input until the replay is over; returns the replayed
  // words. The frame that finds the record exhausted uses the live input.
  static std::vector<uint32_t> Watch() {
    std::vector<uint32_t> used;
    while (ReplayInput(kReplayQuery) && used.size() < 2000) used.push_back(InputForFrame(0));
    EXPECT_FALSE(used.empty());
    if (!used.empty()) used.pop_back();
    return used;
  }
};

TEST_F(ReplayTest, HeldButtonGivesOneEntryOfSixtyFramesPerSlot) {
  EXPECT_EQ(Feed(kInputFireA, 300), std::vector<uint32_t>(300, kInputFireA));
  EXPECT_EQ(RecSlot, 4);
  for (int i = 0; i < 5; ++i) {
    const ReplaySlot& slot = ReplaySlots[i];
    EXPECT_EQ(slot.Words[0], kInputFireA) << i;
    EXPECT_EQ(slot.Counts[0], 60u) << i;
    EXPECT_EQ(slot.Counts[1], 0u) << i;
    EXPECT_NE(slot.Snapshot, nullptr) << i;
    EXPECT_EQ(slot.Length, SnapshotLength(SRAMBits, PROMBits) + kRunningStateExtra) << i;
  }
  Feed(kInputFireA, 1);
  EXPECT_EQ(RecSlot, 5) << "the 301st frame opens the sixth slot";
  EXPECT_EQ(ReplaySlots[5].Counts[0], 1u);
}

TEST_F(ReplayTest, ReplayRightAfterStartUpBeginsAtSlotZero) {
  Feed(kInputLeft, 30);
  EXPECT_EQ(ReplayInput(kReplayRestart), 0) << "nothing before the slot being recorded";
  EXPECT_EQ(ReplayInput(kReplayQuery), 0);
  Feed(kInputRight, 100);
  EXPECT_EQ(ReplayInput(kReplayRestart), 1);
  EXPECT_EQ(ReplayInput(kReplayQuery), 1);
  EXPECT_EQ(PlaySlot, 0);
  EXPECT_EQ(PlayEntry, -1);

  std::vector<uint32_t> expected(30, kInputLeft);
  expected.insert(expected.end(), 100, kInputRight);
  EXPECT_EQ(Watch(), expected) << "the whole record, then live input again";
  EXPECT_EQ(InputForFrame(kInputUp), kInputUp);
}

TEST_F(ReplayTest, AfterTwentySecondsTheReplayStartsFifteenToSixteenSecondsBack) {
  std::vector<uint32_t> fed;
  for (int f = 0; f < 1230; ++f) {
    const uint32_t word = (f / 7) % 5 == 4 ? 0 : 1u << ((f / 7) % 5);
    fed.push_back(word);
    InputForFrame(word);
  }
  ASSERT_EQ(ReplayInput(kReplayRestart), 1);
  EXPECT_EQ(PlaySlot, (RecSlot + 1) % kReplaySlots) << "the oldest slot still kept";
  const std::vector<uint32_t> replayed = Watch();
  EXPECT_GT(replayed.size(), 15u * 60);
  EXPECT_LE(replayed.size(), 16u * 60);
  EXPECT_EQ(replayed, std::vector<uint32_t>(fed.end() - static_cast<long>(replayed.size()), fed.end()));
}

TEST_F(ReplayTest, LiveInputCutsTheRecordWhereTheReplayStood) {
  // Slot 0: sixty different words; slot 1 opened by the 61st frame.
  for (uint32_t w = 1; w <= 60; ++w) InputForFrame(w);
  InputForFrame(0x200);
  ASSERT_EQ(RecSlot, 1);
  ASSERT_EQ(ReplayInput(kReplayRestart), 1);
  ASSERT_EQ(PlaySlot, 0);

  std::vector<uint32_t> first59;
  for (uint32_t w = 1; w <= 59; ++w) first59.push_back(w);
  EXPECT_EQ(Feed(0, 59), first59);
  // A key where the 60th word would be replayed: it takes that frame.
  EXPECT_EQ(InputForFrame(100), 100u);
  EXPECT_EQ(ReplayInput(kReplayQuery), 0);
  EXPECT_EQ(RecSlot, 0);
  EXPECT_EQ(RecEntry, 59);
  EXPECT_EQ(ReplaySlots[0].Words[59], 100u);
  EXPECT_EQ(ReplaySlots[0].Counts[59], 1u);
  EXPECT_EQ(ReplaySlots[1].Counts[0], 0u) << "the abandoned future is gone";
  EXPECT_EQ(ReplaySlots[1].Length, 0u);

  // Recording goes on in the cut slot until its 64 entries are used; the 65th
  // different word opens the next slot early.
  Feed(101, 1);
  Feed(102, 1);
  Feed(103, 1);
  Feed(104, 1);
  EXPECT_EQ(RecSlot, 0);
  EXPECT_EQ(RecEntry, 63);
  Feed(105, 1);
  EXPECT_EQ(RecSlot, 1);
  EXPECT_EQ(ReplaySlots[1].Words[0], 105u);
  EXPECT_NE(ReplaySlots[1].Length, 0u);

  ASSERT_EQ(ReplayInput(kReplayRestart), 1);
  std::vector<uint32_t> expected = first59;
  for (uint32_t w = 100; w <= 105; ++w) expected.push_back(w);
  EXPECT_EQ(Watch(), expected);
}

TEST_F(ReplayTest, StopsAndRequests) {
  Feed(kInputStart, 130);
  ASSERT_EQ(ReplayInput(kReplayRestart), 1);
  // Stopped before its snapshot was loaded, a replay cuts nothing.
  EXPECT_EQ(ReplayInput(kReplayStop), 1);
  EXPECT_EQ(ReplayInput(kReplayStop), 0);
  EXPECT_EQ(RecSlot, 2);
  EXPECT_EQ(ReplayInput(kReplayNext), 0) << "not replaying";

  // Recording off: nothing is recorded, and a stopped replay cuts nothing.
  ASSERT_EQ(ReplayInput(kReplayRestart), 1);
  Feed(0, 10);
  RecFrame = -1;
  const ReplaySlot before = ReplaySlots[RecSlot];
  EXPECT_EQ(InputForFrame(kInputSelect), kInputSelect);
  EXPECT_EQ(ReplaySlots[RecSlot].Counts[0], before.Counts[0]);

  // A snapshot made with other backup sizes is not loaded: the replay ends.
  RecordInput(kRecordReset);
  Feed(kInputDown, 130);
  ResetMachine(Mode, PROMBits, SRAMBits + 1);
  ASSERT_EQ(ReplayInput(kReplayRestart), 1);
  EXPECT_EQ(ReplayInput(kReplayNext), -1);
  EXPECT_EQ(ReplayInput(kReplayQuery), 0);
  EXPECT_EQ(RecSlot, 2) << "nothing cut";
}

// ---------------------------------------------------------------------------
// A running program: replayed frames show what the recorded ones showed.

const std::string kRom = testfiles::RomPath("state_demo.gba");

// The keypad poll: live words in, the word used turned into buttons.
uint32_t Buttons(uint32_t word) {
  static const struct {
    uint32_t input, key;
  } kKeys[] = {{kInputLeft, 0x020},  {kInputRight, 0x010}, {kInputUp, 0x040},    {kInputDown, 0x080},
               {kInputFireA, 0x001}, {kInputFireB, 0x002}, {kInputFireL, 0x200}, {kInputFireR, 0x100},
               {kInputStart, 0x008}, {kInputSelect, 0x004}};
  uint32_t keys = 0;
  for (const auto& k : kKeys)
    if (word & k.input) keys |= k.key;
  return keys;
}

std::vector<uint32_t> Used;  // the buttons each frame used, from frame 1 on
std::vector<int> Restarts;

// Frames 1-200 played live; a replay from frame 200; a key at frame 260 ends
// it; frames 260-330 played live; a second replay from frame 330.
uint32_t Live(uint32_t frame) {
  if (frame <= 200) {
    static const uint32_t kWords[4] = {kInputRight, kInputDown | kInputFireA, 0, kInputLeft};
    return kWords[(frame / 9) % 4];
  }
  if (frame >= 260 && frame <= 290) return kInputUp | kInputFireB;
  if (frame > 290 && frame <= 330) return kInputLeft;
  return 0;
}

// The running machine at a frame end, to compare replayed frames with the
// recorded ones beyond what the program reports.
std::vector<uint8_t> StateBytes() {
  std::vector<uint8_t> bytes(kSnapBufferSize + kRunningStateExtra);
  bytes.resize(SaveRunningState(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}
std::vector<std::vector<uint8_t>> States;

// Runs before the keypad poll reads this frame's input, which goes through
// the recorder; KEYSTAT still holds the buttons the previous frame used.
uint32_t RecordingPoll(uint32_t frame) {
  States.push_back(StateBytes());
  if (frame == 1) RecordInput(kRecordReset);
  if (frame > 1) Used.push_back(~IOHalf(KEYSTAT) & 0x3FFu);
  if (frame == 201 || frame == 331) Restarts.push_back(ReplayInput(kReplayRestart));
  return Buttons(Live(frame));
}

// Replayed frames are shown with the replay mark over them; the rest of the
// picture is the program's.
std::vector<uint16_t> Unmarked(std::vector<uint16_t> picture) {
  for (int y = 10; y <= 20; ++y)
    for (int x = 140 - FrameX; x <= 146 - FrameX; ++x)
      if (x >= 0 && x < kScreenWidth) picture[y * kScreenWidth + x] = 0;
  return picture;
}

TEST(ReplayRom, ReplayedFramesShowTheRecordedOnes) {
  // With sound on: direct sound's pending samples shift the wait cycles of
  // the frames replayed, so the record must bring them back too.
  ASSERT_NE(UseSound, 0);
  Used.clear();
  Restarts.clear();
  States.clear();
  const auto rec = framerun::Run(kRom, 470, RecordingPoll);
  RecordInput(kRecordStop);
  ASSERT_EQ(rec.size(), 470u);
  ASSERT_EQ(Restarts, (std::vector<int>{1, 1}));
  auto at = [&](int frame) -> const framerun::FrameRecord& { return rec[frame - 1]; };

  // The first replay loads the snapshot of frame 1 at frame 201: frame 200 + i
  // ends like frame i did, the key at frame 260 included. (The picture is not
  // machine state: it changes with the first frame drawn after the load, which
  // is frame 3, as at start-up.)
  for (int i = 2; i <= 60; ++i) {
    ASSERT_EQ(at(200 + i).Case, at(i).Case) << "first replay, frame " << i;
    ASSERT_EQ(at(200 + i).Detail, at(i).Detail) << "first replay, frame " << i;
    if (i >= 4) {
      ASSERT_TRUE(Unmarked(at(200 + i).Picture) == Unmarked(at(i).Picture)) << "first replay, frame " << i;
    }
  }
  for (int i = 2; i <= 60; ++i) ASSERT_TRUE(States[200 + i - 1] == States[i - 1]) << "machine at replayed frame " << i;
  for (int i = 1; i <= 59; ++i) ASSERT_EQ(Used[200 + i - 1], Used[i - 1]) << i;
  ASSERT_NE(Used[259], Used[59]) << "the live key took frame 260";

  // The second replay shows frames 1-59 and then what followed the key.
  for (int i = 1; i <= 129; ++i) {
    const int original = i <= 58 ? 1 + i : 260 + (i - 59);
    ASSERT_EQ(at(331 + i).Case, at(original).Case) << "second replay, step " << i << " = frame " << original;
    ASSERT_EQ(at(331 + i).Detail, at(original).Detail) << "second replay, step " << i;
    if (original >= 4) {
      ASSERT_TRUE(Unmarked(at(331 + i).Picture) == Unmarked(at(original).Picture)) << "second replay, step " << i;
    }
  }
  EXPECT_NE(at(10).Picture, at(11).Picture) << "the program's frames do differ";
  ASSERT_EQ(Used.size(), 469u);  // the last frame's buttons are never looked at
  EXPECT_EQ(std::vector<uint32_t>(Used.begin() + 460, Used.end()), std::vector<uint32_t>(9, 0u))
      << "live again after the record ran out";
}

}  // namespace
