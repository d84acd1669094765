#include "sound/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "host/audio.h"
#include "spectrum.h"

namespace {

struct Message {
  int status, data1, data2;
  bool operator==(const Message& other) const = default;
};
std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << std::hex << "(" << m.status << " " << m.data1 << " " << m.data2 << ")";
}

std::vector<Message> Sent;
int MIDIResets = 0;

int OpenSink() {
  return 1;
}
void RecordMIDI(uint32_t message) {
  Sent.push_back({static_cast<int>(message & 0xFF), static_cast<int>(message >> 8 & 0xFF),
                  static_cast<int>(message >> 16 & 0xFF)});
}
void CountReset() {
  ++MIDIResets;
}
int AcceptWave(int, int16_t*, int, WaveBlockDone) {
  return 1;
}

// A MIDI sink that records, and a wave output that keeps the ring as written.
const AudioDevices kTestDevices = {AcceptWave, nullptr, nullptr, OpenSink, RecordMIDI, CountReset, nullptr};

class SynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAudio();
    for (Voice& voice : Voices) voice = Voice{};
    SetMasterMix(85, 0x800F);
    SetAudioDevices(&kTestDevices);
    Sent.clear();
    MIDIResets = 0;
  }
  void TearDown() override {
    CloseAudio();
    SetAudioDevices(nullptr);
    SetMasterMix(85, 0x800F);
    for (Voice& voice : Voices) voice = Voice{};
  }

  // n mixed frames' left samples; a voice without side gains is centred, so
  // the right ones must match.
  std::vector<int32_t> Mix(int n) {
    std::vector<int32_t> frames(2 * n), left(n);
    MixVoicesStereo(frames.data(), n);
    for (int j = 0; j < n; ++j) {
      left[j] = frames[2 * j];
      EXPECT_EQ(frames[2 * j + 1], left[j]) << "frame " << j;
    }
    return left;
  }
};

TEST_F(SynthTest, RingSizeCoversTheLatency) {
  const struct {
    int rate, latency, size;
  } cases[] = {
      {22050, 100, 4096}, {22050, 500, 11008}, {44100, 500, 22016}, {11025, 10, 4096}, {44100, 250, 11008}};
  for (const auto& c : cases)
    EXPECT_EQ(WaveRingSize(c.rate, c.latency), c.size) << c.rate << " " << c.latency;

  ASSERT_EQ(OpenAudio(22050, 500), 22050);
  EXPECT_EQ(WaveSize, 11008);
  EXPECT_EQ(WaveLimit.load(), 11008 / 2);
  EXPECT_EQ(WaveFree(), 11008 / 2);
}

TEST_F(SynthTest, OpenFailsToSilenceWithoutDevices) {
  SetAudioDevices(nullptr);
  EXPECT_EQ(OpenAudio(22050, 100), 0);
  EXPECT_EQ(OpenAudio(1, 100), 0);
  EXPECT_EQ(AudioMode, 0);
  EXPECT_EQ(WaveRing, nullptr);
  EXPECT_EQ(OpenAudio(0, 100), 0);
}

TEST_F(SynthTest, WaveformPlaybackSkipsSamplesByTheStepConstant) {
  ASSERT_EQ(OpenAudio(22050, 100), 22050);
  SetMasterMix(255, 1);
  int8_t ramp[32];
  for (int i = 0; i < 32; ++i) ramp[i] = static_cast<int8_t>(i);
  SetVoiceWave(0, ramp, 32, 0);
  PlayVoice(0, 1000, 1);
  // c = (22050 * 32768 / 1000) / 32 = 22579: output j holds sample j * 32768 / c.
  std::vector<int32_t> first = Mix(100);
  std::vector<int32_t> second = Mix(100);  // position and phase carry over
  for (int j = 0; j < 200; ++j) {
    int32_t got = j < 100 ? first[j] : second[j - 100];
    EXPECT_EQ(got, static_cast<int64_t>(j) * 32768 / 22579 % 32) << j;
  }
}

TEST_F(SynthTest, SquareIsSilentFromHalfTheRateUp) {
  ASSERT_EQ(OpenAudio(22050, 100), 22050);
  SetMasterMix(255, 1);
  SetVoiceType(0, kVoiceSquare);
  PlayVoice(0, 12000, 255);
  for (int32_t s : Mix(512)) ASSERT_EQ(s, 0);

  // Below it, a square of the right frequency: count the rising edges (below a
  // sixth of the rate every half period keeps a sample off its edges).
  const struct { int freq; } cases[] = {{441}, {1000}, {2000}, {3000}};
  for (const auto& c : cases) {
    Voices[0].phase = 0;
    PlayVoice(0, c.freq, 255);
    std::vector<int32_t> buf = Mix(22050);
    int rising = 0;
    int32_t last = 0;
    for (int32_t s : buf) {
      if (s == 0) continue;  // edge samples are left out
      if (last < 0 && s > 0) ++rising;
      last = s;
    }
    EXPECT_NEAR(rising, c.freq, c.freq / 100 + 1) << c.freq;
  }
}

TEST_F(SynthTest, NoiseStepsItsRegisterByTheFrequencyRatio) {
  ASSERT_EQ(OpenAudio(11025, 100), 11025);
  SetMasterMix(255, 1);
  SetVoiceType(0, kVoiceNoise);
  PlayVoice(0, 8192, 255);
  int steps = 0;
  for (int j = 0; j < 11025; ++j) {
    uint32_t before = NoiseRegister;
    Mix(1);
    if (NoiseRegister != before) ++steps;
  }
  EXPECT_NEAR(steps, 8192, 1);  // about three of every four samples

  // Above the rate it steps every sample at a scaled-down volume.
  PlayVoice(0, 20000, 200);
  const int32_t sample = Mix(1)[0];  // before the register is looked at
  EXPECT_EQ(std::abs(sample), (200 * 11025 / 20000) * ((NoiseRegister & 1) ? 127 : 128));
}

// The smallest lag at which a run of +-1 samples repeats itself exactly, 0 if none up to maxLag.
int RepeatLag(const std::vector<int>& bits, int maxLag) {
  for (int lag = 1; lag <= maxLag; ++lag) {
    bool same = true;
    for (size_t i = 0; same && i + lag < bits.size(); ++i) same = bits[i] == bits[i + lag];
    if (same) return lag;
  }
  return 0;
}

TEST_F(SynthTest, ShortNoiseRepeatsEvery127Steps) {
  ASSERT_EQ(OpenAudio(16384, 100), 16384);
  SetMasterMix(255, 1);
  SetVoiceType(0, kVoiceNoise);
  PlayVoice(0, 16384, 1);  // one register step per output sample
  auto run = [this] {
    std::vector<int> bits(1000);
    for (int& b : bits) b = Mix(1)[0] > 0 ? 1 : -1;
    return bits;
  };
  SetVoiceNoise(0, 7);
  const std::vector<int> shortNoise = run();
  EXPECT_EQ(RepeatLag(shortNoise, 500), 127);
  // Both levels, in the maximal sequence's share: 64 of 127 steps high.
  EXPECT_EQ(std::count(shortNoise.begin(), shortNoise.begin() + 127, 1), 64);
  SetVoiceNoise(0, 15);
  EXPECT_EQ(RepeatLag(run(), 500), 0) << "the long register does not repeat this soon";
}

TEST_F(SynthTest, NoteTableAndMIDINoteWithBend) {
  EXPECT_EQ(NoteTable[441 / 3].note, 69);
  EXPECT_EQ(NoteTable[441 / 3].bend, 8218);
  EXPECT_EQ(NoteTable[4095].note, 127);
  for (int i = 3; i < kNoteTableSize; ++i) {
    ASSERT_LE(NoteTable[i].bend, 8192 + 8192 / 48 + 1) << i;
    ASSERT_GE(NoteTable[i].bend, 8192 - 8192 / 48 - 1) << i;
  }

  ASSERT_EQ(OpenAudio(1, 100), 1);
  Sent.clear();
  PlayVoice(0, 441, 255);
  std::vector<Message> expected = {{0x90, 69, 127}, {0xE0, 8218 & 0x7F, 8218 >> 7}};
  EXPECT_EQ(Sent, expected);

  Sent.clear();
  PlayVoice(0, 442, 255);  // same table entry: nothing new
  PlayVoice(0, 441, 128);  // new velocity: the note restarts, the bend stays
  expected = {{0x80, 69, 0}, {0x90, 69, 64}};
  EXPECT_EQ(Sent, expected);

  Sent.clear();
  PlayVoice(0, 8, 255);  // below 9 Hz: silence
  PlayVoice(0, 12286, 255);
  expected = {{0x80, 69, 0}};
  EXPECT_EQ(Sent, expected);
}

TEST_F(SynthTest, ChannelMappingSkipsPercussion) {
  for (int v = 0; v < kVoiceCount; ++v) SetVoiceType(v, v == 3 ? kVoiceNoise : kVoiceSquare);
  SetVoiceType(5, kVoiceInstrument | 19);
  ASSERT_EQ(OpenAudio(1, 100), 1);  // sends every voice's program
  ASSERT_EQ(Sent.size(), 16u);
  for (int v = 0; v < kVoiceCount; ++v) {
    int channel = v == 15 ? 9 : v <= 8 ? v : v + 1;
    int program = v == 3 ? 122 : v == 5 ? 19 : 80;
    EXPECT_EQ(Sent[v], (Message{0xC0 | channel, program, 0})) << v;
  }
  EXPECT_EQ(VoiceChannel(15), 9);
  EXPECT_EQ(VoiceChannel(9), 10);
  EXPECT_EQ(VoiceChannel(8), 8);
}

TEST_F(SynthTest, MIDIVolumeRulesAndMaskedVoices) {
  SetMasterMix(85, 0xFFFF);
  ASSERT_EQ(OpenAudio(1, 100), 1);
  SetVoiceType(1, kVoiceSquareHalf);
  Sent.clear();
  PlayVoice(1, 441, 255);  // type 1: half volume
  EXPECT_EQ(Sent[0], (Message{0x91, 69, 64}));

  Sent.clear();
  SetMasterMix(85, 0xFFFD);  // voice 1 leaves the mask: its note ends
  EXPECT_EQ(Sent, std::vector<Message>{(Message{0x81, 69, 0})});
  Sent.clear();
  PlayVoice(1, 441, 255);
  EXPECT_TRUE(Sent.empty());
}

TEST_F(SynthTest, DrumsNeedTheirMaskBitAndKeepVelocityInRange) {
  ASSERT_EQ(OpenAudio(1, 100), 1);
  Sent.clear();
  HitDrum(0x100 | 38, 255);
  HitDrum(5, 100);
  std::vector<Message> expected = {{0x99, 38, 127}, {0x89, 38, 0x7F}, {0x99, 77, 50}};
  EXPECT_EQ(Sent, expected);
  Sent.clear();
  SetMasterMix(85, 0x000F);
  HitDrum(5, 100);
  EXPECT_TRUE(Sent.empty());
}

TEST_F(SynthTest, MasterMixClampsAndCloseResetsMIDI) {
  SetMasterMix(300, 0x1FFFF);
  EXPECT_EQ(MasterVolume, 255);
  EXPECT_EQ(VoiceMask, 0xFFFFu);
  SetMasterMix(-4, 0);
  EXPECT_EQ(MasterVolume, 0);

  ASSERT_EQ(OpenAudio(1, 100), 1);
  CloseAudio();
  EXPECT_EQ(AudioMode, 0);
  EXPECT_EQ(MIDIResets, 1);
}

TEST_F(SynthTest, EmitScalesClipsAndStopsAtTheLimit) {
  ASSERT_EQ(OpenAudio(22050, 100), 22050);
  SetMasterMix(255, 0);
  int32_t buf[4] = {40000, -40000, 1000, -1};
  ASSERT_EQ(EmitFrames(buf, 2), 2);  // stereo frames: left, right
  EXPECT_EQ(WaveRing[0], 32767);
  EXPECT_EQ(WaveRing[1], -32768);
  EXPECT_EQ(WaveRing[2], 1000);
  EXPECT_EQ(WaveRing[3], -1);
  SetMasterMix(85, 0);
  ASSERT_EQ(EmitFrames(buf, 2), 2);
  EXPECT_EQ(WaveRing[4], 13333);
  EXPECT_EQ(WaveRing[5], -13333);
  EXPECT_EQ(WaveRing[6], 333);
  EXPECT_EQ(WaveRing[7], 0);  // -85 / 255 rounds toward zero

  std::array<int32_t, 2 * 256> many{};
  int taken = 0;
  while (int n = EmitFrames(many.data(), 256)) taken += n;
  EXPECT_EQ(taken + 4, WaveSize / 2);  // up to the limit, and no further

  // The output thread frees a block; the writer may wrap round behind it.
  WaveLimit.store(64);
  EXPECT_EQ(WaveFree(), WaveSize - 1 - (WaveSize / 2 - 64));
}

TEST_F(SynthTest, VoiceOperationsIgnoreBadArguments) {
  PlayVoice(16, 440, 255);
  PlayVoice(-1, 440, 255);
  SetVoiceType(16, 2);
  int8_t wave[4] = {};
  SetVoiceWave(0, wave, 0, 0);
  EXPECT_EQ(Voices[0].type, 0);
  PlayVoice(0, 20001, 300);
  EXPECT_EQ(Voices[0].freq, 0);
  EXPECT_EQ(Voices[0].vol, 255);

  Voices[0].position = 9;
  SetVoiceWave(0, wave, 4, 2);
  EXPECT_EQ(Voices[0].position, 1);
}

}  // namespace

// A voice with side gains (a console channel) in stereo output: its steps
// are band-limited, so that a 1 kHz square at 22050 Hz has no alias within
// 40 dB of its fundamental; a hard step at the output rate has aliases at
// about -20 dB. The square's level settles to exactly its value between edges.
TEST_F(SynthTest, SteppedVoicesAreBandLimited) {
  constexpr int kRate = 22050, kFrames = 4096 + 512;
  ASSERT_EQ(OpenAudio(kRate, 100), kRate);
  SetMasterMix(85, 1);
  static int8_t square[32];
  for (int i = 0; i < 32; ++i) square[i] = i < 16 ? 127 : -128;
  SetVoiceWave(0, square, 32, 0);
  SetVoiceSides(0, 256, 128);  // a unit on the left, half of one on the right
  PlayVoice(0, 1000, 255);
  std::vector<double> left, right;
  for (int done = 0; done < kFrames;) {
    const int n = std::min(100 + done % 157, kFrames - done);  // uneven calls, as the stream cuts them
    std::vector<int32_t> buf(2 * n);
    MixVoicesStereo(buf.data(), n);
    for (int j = 0; j < n; ++j) {
      left.push_back(buf[2 * j]);
      right.push_back(buf[2 * j + 1]);
    }
    done += n;
  }
  left.erase(left.begin(), left.begin() + 512);
  right.erase(right.begin(), right.begin() + 512);
  const double f0 = double(kRate) * 32768 / (32 * (kRate * int64_t(32768) / 1000 / 32));
  EXPECT_LT(testspectrum::AliasLevelDb(left, kRate, f0), -40);
  EXPECT_LT(testspectrum::AliasLevelDb(right, kRate, f0), -40);
  // Ringing stays near the edges: some samples sit at exactly +-127 units.
  EXPECT_EQ(*std::max_element(left.begin(), left.end()) > 127, true);
  EXPECT_NE(std::count(left.begin(), left.end(), 127.0), 0);
  EXPECT_NE(std::count(left.begin(), left.end(), -128.0), 0);

  // Silenced, the voice settles to 0 on both sides.
  PlayVoice(0, 0, 0);
  std::vector<int32_t> tail(2 * 64);
  MixVoicesStereo(tail.data(), 64);
  EXPECT_EQ(tail[2 * 63], 0);
  EXPECT_EQ(tail[2 * 63 + 1], 0);
}
