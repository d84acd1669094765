#include "host/headless/audio_headless.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sound/synth.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAudio();
    for (Voice& voice : Voices) voice = Voice{};
    SetMasterMix(255, 0);
    SetAudioDevices(&HeadlessAudio);
    dir = fs::temp_directory_path() / ("mirl_wave_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = (dir / "out.wav").string();
  }
  void TearDown() override {
    CloseAudio();
    SetWaveFile(nullptr);
    SetAudioDevices(nullptr);
    SetMasterMix(85, 0x800F);
    fs::remove_all(dir);
  }

  fs::path dir;
  std::string path;
};

TEST_F(WaveFileTest, WithoutAFileNoDeviceOpens) {
  EXPECT_EQ(OpenAudio(22050, 100), 0);
  EXPECT_EQ(OpenAudio(1, 100), 0);
  EXPECT_EQ(AudioMode, 0);
}

TEST_F(WaveFileTest, RecordsExactlyTheQueuedSamples) {
  SetWaveFile(path.c_str());
  ASSERT_EQ(OpenAudio(11025, 100), 11025);
  // Many times the ring, in uneven chunks: nothing may be dropped or reordered.
  std::vector<int16_t> sent;
  int32_t chunk[2 * 256];
  for (int round = 0; round < 200; ++round) {
    int n = 1 + (round * 37) % 256;
    for (int i = 0; i < 2 * n; ++i) {  // left and right differ
      chunk[i] = static_cast<int32_t>(sent.size() * 13 % 65536) - 32768;
      sent.push_back(static_cast<int16_t>(chunk[i]));
    }
    ASSERT_EQ(EmitFrames(chunk, n), n) << round;
  }
  CloseAudio();

  std::vector<uint8_t> file = testfiles::ReadAll(path);
  ASSERT_EQ(file.size(), 44 + 2 * sent.size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(testfiles::Word(file, 4), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(testfiles::Word(file, 16), 16u);
  EXPECT_EQ(testfiles::Word(file, 20), 0x00020001u);  // PCM, stereo
  EXPECT_EQ(testfiles::Word(file, 24), 11025u);
  EXPECT_EQ(testfiles::Word(file, 28), 44100u);
  EXPECT_EQ(testfiles::Word(file, 32), 0x00100004u);  // block align 4, 16 bits
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(testfiles::Word(file, 40), 2 * sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {  // the frames' samples in order
    int16_t got = static_cast<int16_t>(file[44 + 2 * i] | file[45 + 2 * i] << 8);
    ASSERT_EQ(got, sent[i]) << i;
  }
}

TEST_F(WaveFileTest, AnUnwritablePathFailsToSilence) {
  std::string bad = (dir / "missing" / "out.wav").string();
  SetWaveFile(bad.c_str());
  EXPECT_EQ(OpenAudio(22050, 100), 0);
  EXPECT_EQ(WaveRing, nullptr);
  SetWaveFile("");
  EXPECT_EQ(WaveFileName(), nullptr);
}

TEST_F(WaveFileTest, ReopeningStartsANewFile) {
  SetWaveFile(path.c_str());
  ASSERT_EQ(OpenAudio(22050, 100), 22050);
  int32_t frames[2 * 100] = {};
  EmitFrames(frames, 100);
  ASSERT_EQ(OpenAudio(44100, 100), 44100);  // closes the first recording
  EmitFrames(frames, 10);
  CloseAudio();
  std::vector<uint8_t> file = testfiles::ReadAll(path);
  ASSERT_EQ(file.size(), 44u + 40);
  EXPECT_EQ(testfiles::Word(file, 24), 44100u);
}

}  // namespace
