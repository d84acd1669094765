#include "frontend/rewind.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cart/snapshot.h"
#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "frontend/input_script.h"
#include "host/headless/host_headless.h"
#include "machine/machine.h"
#include "sound/pcm.h"
#include "sound/synth.h"
#include "support/files.h"
#include "support/frame_run.h"
#include "support/machine_fixture.h"
#include "video/video.h"

namespace {

// ---------------------------------------------------------------------------
// The delta codec.

std::vector<uint8_t> Encode(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer) {
  std::vector<uint8_t> delta(DeltaBound(older.size()));
  delta.resize(EncodeDelta(older.data(), newer.data(), older.size(), delta.data()));
  return delta;
}

// The delta turns each string of the pair into the other.
void ExpectRoundTrip(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer, const char* what) {
  const std::vector<uint8_t> delta = Encode(older, newer);
  EXPECT_LE(delta.size(), DeltaBound(older.size())) << what;
  std::vector<uint8_t> state = newer;
  ASSERT_TRUE(ApplyDelta(state.data(), state.size(), delta.data(), delta.size())) << what;
  EXPECT_TRUE(state == older) << what;
  ASSERT_TRUE(ApplyDelta(state.data(), state.size(), delta.data(), delta.size())) << what;
  EXPECT_TRUE(state == newer) << what;
}

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& random) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(DeltaCodec, RoundTripsOverRandomChanges) {
  std::mt19937 random(22);
  // Every length around the word size, then one of a snapshot image's size;
  // changes from none to every byte, single bytes at both ends included.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  lengths.push_back(SnapshotLength(17, 6));
  for (size_t n : lengths) {
    const std::vector<uint8_t> older = RandomBytes(n, random);
    for (double density : {0.0, 0.001, 0.05, 0.3, 0.9, 1.0}) {
      std::vector<uint8_t> newer = older;
      for (size_t i = 0; i < n; ++i)
        if (std::uniform_real_distribution<double>(0, 1)(random) < density) newer[i] ^= 1 + random() % 255;
      ExpectRoundTrip(older, newer, ("length " + std::to_string(n) + ", density " + std::to_string(density)).c_str());
    }
    if (n == 0) continue;
    for (size_t at : {size_t{0}, n - 1}) {
      std::vector<uint8_t> newer = older;
      newer[at] ^= 0x80;
      ExpectRoundTrip(older, newer, ("one byte at " + std::to_string(at)).c_str());
      EXPECT_LE(Encode(older, newer).size(), 1 + 2 * 3 + 1u) << "one changed byte is one short record";
    }
  }
}

TEST(DeltaCodec, UnchangedIsOneByteAndIncompressibleIsBounded) {
  std::mt19937 random(5);
  const size_t n = SnapshotLength(17, 6);
  const std::vector<uint8_t> a = RandomBytes(n, random), b = RandomBytes(n, random);
  EXPECT_EQ(Encode(a, a), std::vector<uint8_t>{kDeltaRuns});

  // Nothing in common: the whole XOR.
  const std::vector<uint8_t> whole = Encode(a, b);
  EXPECT_EQ(whole.size(), DeltaBound(n));
  EXPECT_EQ(whole[0], kDeltaRaw);
  // The costliest run list: every other byte changed, or every other word.
  for (size_t stride : {size_t{2}, size_t{16}}) {
    std::vector<uint8_t> c = a;
    for (size_t i = 0; i < n; i += stride) c[i] ^= 0xFF;
    EXPECT_LE(Encode(a, c).size(), DeltaBound(n)) << stride;
    ExpectRoundTrip(a, c, "alternating");
  }
}

TEST(DeltaCodec, RefusesDeltasThatDoNotFit) {
  std::vector<uint8_t> state(64, 0);
  const std::vector<uint8_t> valid = {kDeltaRuns, 3, 2, 0xAA, 0xBB};
  ASSERT_TRUE(ApplyDelta(state.data(), state.size(), valid.data(), valid.size()));
  EXPECT_EQ(state[3], 0xAA);
  EXPECT_EQ(state[4], 0xBB);
  const std::vector<std::vector<uint8_t>> cases = {
      {},                                         // nothing at all
      {7},                                        // an unknown kind
      {kDeltaRuns, 3},                            // a record cut after its first number
      {kDeltaRuns, 3, 2, 0xAA},                   // fewer XOR bytes than it counts
      {kDeltaRuns, 65, 0},                        // skips past the end
      {kDeltaRuns, 60, 5, 1, 2, 3, 4, 5},         // changes past the end
      {kDeltaRuns, 0x80, 0x80, 0x80},             // a number that never ends
      {kDeltaRaw, 1, 2, 3},                       // a whole XOR of another length
      {kDeltaRuns, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1, 0},  // a huge skip
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_FALSE(ApplyDelta(state.data(), state.size(), cases[i].data(), cases[i].size())) << "case " << i;
}

// The pieces the history compares block by block are the running state's
// bytes, in order.
class RunningStateTest : public machinetest::MachineTest {};

TEST_F(RunningStateTest, BlocksMakeUpTheSavedBytes) {
  std::mt19937 random(9);
  for (uint8_t* memory : {ExtRAM, VRAM, SRAMBuf})
    for (int i = 0; i < 64; ++i) memory[random() % 0x8000] = static_cast<uint8_t>(random());
  FIFOCount[0] = 7;
  std::vector<uint8_t> saved(SnapshotLength(SRAMBits, PROMBits) + kRunningStateExtra);
  ASSERT_EQ(SaveRunningState(saved.data(), static_cast<uint32_t>(saved.size())), saved.size());
  std::vector<uint8_t> pieces;
  ASSERT_TRUE(VisitRunningState([&](const uint8_t* data, uint32_t size) { pieces.insert(pieces.end(), data, data + size); }));
  EXPECT_TRUE(pieces == saved);
  FIFOCount[0] = 0;
  ASSERT_EQ(LoadRunningState(saved.data(), static_cast<uint32_t>(saved.size())), saved.size());
  EXPECT_EQ(FIFOCount[0], 7) << "what a plain load starts afresh comes back";
  EXPECT_EQ(LoadRunningState(saved.data(), static_cast<uint32_t>(saved.size() - 1)), 0u);
}

// ---------------------------------------------------------------------------
// The history through the headless host: an input script holds the keys,
// BACKSPACE among them, and every frame end's state and picture are kept.

const std::string kRom = testfiles::RomPath("state_demo.gba");

// The whole state, the part a load would start afresh included.
uint32_t StateHash() {
  static std::vector<uint8_t> image(kSnapBufferSize + kRunningStateExtra);
  const uint32_t n = SaveRunningState(image.data(), static_cast<uint32_t>(image.size()));
  return static_cast<uint32_t>(crc32(0, image.data(), n));
}

struct Seen {
  uint32_t state;
  std::vector<uint16_t> picture;
  uint32_t frames;  // states the history held
  int volume;
  uint32_t voices;
};
std::vector<Seen> Log;  // Log[f - 1]: what frame f ended with, before its keys were read
std::function<void(uint32_t)> Extra;  // the test's own action at a frame end

bool Observe(uint32_t frame) {
  Log.push_back({StateHash(), framerun::Capture().Picture, RewindFrames(), MasterVolume, VoiceMask});
  if (Extra) Extra(frame);
  return false;
}

// A script that holds `keys(f)` from the end of frame f, for frames 1..frames.
std::string Script(uint32_t frames, const std::function<std::string(uint32_t)>& keys) {
  std::string text;
  for (uint32_t f = 1; f <= frames; ++f) text += std::to_string(f) + " " + keys(f) + "\n";
  return text;
}

// Buttons that change every 9 frames, so that the program's state does.
std::string Play(uint32_t f) {
  static const char* const kKeys[] = {"RIGHT", "DOWN+A", "-", "LEFT+B"};
  return kKeys[(f / 9) % 4];
}

class RewindRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirl-rewind-XXXXXX";
    dir_ = mkdtemp(pattern);
    rom_ = (dir_ / "game.gba").string();
    std::filesystem::copy_file(kRom, rom_);
    machinetest::DefaultSettings();
    UPeriod = 100;  // every frame drawn, so that every frame has its picture
    Log.clear();
    Extra = nullptr;
  }
  void TearDown() override {
    Extra = nullptr;
    SetRewindLimits(kRewindFrames, kRewindBytes);
    saved_.Restore();
    std::filesystem::remove_all(dir_);
  }

  void Run(uint32_t frames, const std::function<std::string(uint32_t)>& keys) {
    InputScript script;
    int line = 0;
    ASSERT_TRUE(ParseInputScript(Script(frames, keys), script, line)) << line;
    StartHeadlessRun(frames, &script);
    InitFrontEnd();
    SetFrameObserver(Observe);
    StartMachine(rom_.c_str());
    SetFrameObserver(nullptr);
    FreeMachine();
    ExitFrontEnd();
    QuitFlag = 0;
    ASSERT_EQ(Log.size(), frames);
  }
  static const Seen& At(uint32_t frame) { return Log[frame - 1]; }

  std::filesystem::path dir_;
  std::string rom_;
  machinetest::SavedSettings saved_;
};

// Replayed frames are shown with the replay mark over them, and the first
// ones with "Replay" in the bottom row.
std::vector<uint16_t> Unmarked(std::vector<uint16_t> picture) {
  for (int y = 10; y <= 20; ++y)
    for (int x = 140 - FrameX; x <= 146 - FrameX; ++x)
      if (x >= 0 && x < kScreenWidth) picture[y * kScreenWidth + x] = 0;
  std::fill(picture.end() - 8 * kScreenWidth, picture.end(), 0);
  return picture;
}

// Frames 1-200 played; BACKSPACE held for frames 200-259 steps back 60
// frames; let go at frame 260, the game goes on from frame 140 with the keys
// frame 140 had the first time; F8 at frame 400 replays from frame 260.
TEST_F(RewindRun, StepsBackFrameByFrameAndPlaysOnAsBefore) {
  for (int32_t rate : {22050, 0}) {
    SCOPED_TRACE(rate ? "with sound" : "without sound");
    UseSound = rate;
    Log.clear();
    Run(520, [](uint32_t f) -> std::string {
      if (f < 200) return Play(f);
      if (f < 260) return "BACKSPACE";
      if (f >= 400) return f == 400 ? "F8" : "-";  // no live keys, which would end the replay
      return Play(f - 120);
    });
    const int volume = At(200).volume;
    const uint32_t voices = At(200).voices;
    ASSERT_NE(voices, 0u);
    // Frame 200 + j ends in the state and with the picture frame 200 - j had.
    for (uint32_t j = 1; j <= 60; ++j) {
      ASSERT_EQ(At(200 + j).state, At(200 - j).state) << "rewound by " << j;
      ASSERT_TRUE(At(200 + j).picture == At(200 - j).picture) << "rewound by " << j;
      ASSERT_EQ(At(200 + j).volume, 0) << "silent while rewinding";
      ASSERT_EQ(At(200 + j).voices, 0u);
    }
    EXPECT_EQ(At(260).frames, 139u) << "the states before frame 140";
    // Played on with the same keys: the same frames as the first time (up to
    // frame 200, where the first time's rewind began).
    for (uint32_t m = 1; m <= 60; ++m) {
      ASSERT_EQ(At(260 + m).state, At(140 + m).state) << "played on by " << m;
      ASSERT_TRUE(At(260 + m).picture == At(140 + m).picture) << "played on by " << m;
    }
    EXPECT_EQ(At(261).volume, volume) << "the sound back";
    EXPECT_EQ(At(261).voices, voices);
    // The replay's record began where the rewind let go: F8 goes back to
    // frame 260 (the first time's 140), not into the future the rewind undid.
    // (A replay's snapshot leaves out what a load starts afresh, so the
    // pictures are compared.)
    for (uint32_t m = 1; m <= 100; ++m)
      ASSERT_TRUE(Unmarked(At(400 + m).picture) == Unmarked(At(260 + m).picture)) << "replayed " << m;
    EXPECT_NE(At(150).state, At(151).state) << "the program's state does change";
  }
}

// Only every kRewindKeepEvery-th state is kept: the frames between are run
// again hidden. Rewound from each place within a group, far past two kept
// states, let go in mid-group, played on (the groups now fall elsewhere) and
// rewound again across where it was let go: every frame shown, and the state
// it ends in, is the one the first pass through that point of play had.
TEST_F(RewindRun, ReachesEveryFrameBetweenKeptStates) {
  constexpr uint32_t kFirstBack = 3 * kRewindKeepEvery + 1, kPlayOn = kRewindKeepEvery + 3, kSecondBack = 4 * kRewindKeepEvery;
  UseSound = 22050;
  for (uint32_t offset = 0; offset < kRewindKeepEvery; ++offset) {
    SCOPED_TRACE("rewound from offset " + std::to_string(offset));
    const uint32_t start = 60 + offset;
    const uint32_t released = start + kFirstBack, again = released + kPlayOn, end = again + kSecondBack + 10;
    // Where in the first pass each frame of this run is: Point[f] for frame f.
    std::vector<uint32_t> point(end + 2);
    point[1] = 1;
    for (uint32_t f = 1; f <= end; ++f) {
      const bool back = (f >= start && f < released) || (f >= again && f < again + kSecondBack);
      point[f + 1] = back ? point[f] - 1 : point[f] + 1;
    }
    Log.clear();
    Run(end, [&](uint32_t f) -> std::string {
      const bool back = (f >= start && f < released) || (f >= again && f < again + kSecondBack);
      return back ? "BACKSPACE" : Play(point[f]);
    });
    std::vector<const Seen*> first(end + 1, nullptr);
    uint32_t compared = 0;
    for (uint32_t f = 1; f <= end; ++f) {
      const Seen*& seen = first[point[f]];
      if (!seen) {
        seen = &At(f);
        continue;
      }
      ASSERT_EQ(At(f).state, seen->state) << "frame " << f << ", first seen as " << point[f];
      ASSERT_TRUE(At(f).picture == seen->picture) << "frame " << f << ", first seen as " << point[f];
      ++compared;
    }
    EXPECT_EQ(compared, end - start) << "every frame after the first rewind began was seen before";
    EXPECT_LT(point[again + kSecondBack], point[released]) << "the second rewind crossed the first's end";
  }
}

// A reset, a snapshot loaded or a cartridge opened at frame 100: BACKSPACE
// held from frame 130 goes back to the first frame after it and stands there.
TEST_F(RewindRun, HistoryStartsOverWhenTheMachineIsReplaced) {
  const struct {
    const char* what;
    const char* key;  // pressed at frame 100, else the cartridge is opened
  } cases[] = {{"reset", "F11"}, {"snapshot loaded", "F6"}, {"cartridge opened", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log.clear();
    const std::string rom = rom_;
    Extra = [&](uint32_t frame) {
      if (frame == 100 && !c.key) OpenFileCommand(rom.c_str(), nullptr, nullptr);
    };
    Run(200, [&](uint32_t f) -> std::string {
      if (f == 40) return "F7";
      if (f == 100 && c.key) return c.key;
      return f >= 130 ? "BACKSPACE" : Play(f);
    });
    EXPECT_EQ(At(130).frames, 29u) << "frames 101-129";
    for (uint32_t f = 160; f <= 200; ++f) ASSERT_EQ(At(f).state, At(102).state) << f;
    EXPECT_NE(At(101).state, At(99).state);
  }
}

// The oldest frames go first, by count or by memory; rewinding reaches the
// oldest one kept, exactly.
TEST_F(RewindRun, LimitsDropTheOldestFrames) {
  const struct {
    uint32_t frames;
    size_t bytes;
  } cases[] = {{30, kRewindBytes}, {kRewindFrames, 16 << 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    Log.clear();
    SetRewindLimits(c.frames, c.bytes);
    size_t most = 0;
    Extra = [&](uint32_t) { most = std::max(most, RewindHistoryBytes()); };
    Run(180, [](uint32_t f) -> std::string { return f >= 100 ? "BACKSPACE" : Play(f); });
    const uint32_t kept = At(100).frames;  // frames 100 - kept .. 99
    EXPECT_LE(kept, c.frames);
    EXPECT_GT(kept, 2u);
    EXPECT_LT(kept, 99u);
    EXPECT_LE(most, c.bytes);
    const uint32_t oldest = 100 - kept;
    for (uint32_t f = 100 + kept; f <= 180; ++f) ASSERT_EQ(At(f).state, At(oldest + 1).state) << f;
    for (uint32_t j = 1; j + 1 < kept; ++j) ASSERT_EQ(At(100 + j).state, At(100 - j).state) << j;
  }
}

// The key: down starts, up ends, and an up is heard even while the debugger
// or the menu has the keys.
TEST(RewindKey, ReleaseIsNeverLost) {
  const int volume = MasterVolume;
  const uint32_t voices = VoiceMask;
  SetMasterMix(200, 0x800F);
  KeyCommand(kVkBack);
  EXPECT_TRUE(RewindHeld());
  EXPECT_EQ(MasterVolume, 0);
  CPU7.Trace = 1;
  KeyCommand(kVkBack | kKeyReleased);
  CPU7.Trace = 0;
  EXPECT_FALSE(RewindHeld());
  EXPECT_EQ(MasterVolume, 200);
  EXPECT_EQ(VoiceMask, 0x800Fu);
  SetMasterMix(volume, voices);
}

}  // namespace
