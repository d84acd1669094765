// The desktop audio devices, run with SDL's dummy driver (set by the test main).
#ifdef MIRL_BUILD_QT
#include "host/qt/audio_desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sound/synth.h"

namespace {

class DesktopAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAudio();
    for (Voice& voice : Voices) voice = Voice{};
    SetMasterMix(255, 0);
    SetAudioDevices(&DesktopAudio);
  }
  void TearDown() override {
    CloseAudio();
    SetAudioDevices(nullptr);
    SetMasterMix(85, 0x800F);
  }
};

// Waits until pred holds; the deadline only stops a broken device from hanging the run.
template <typename Pred>
bool WaitFor(Pred pred) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(DesktopAudioTest, SDLPlaysBlocksZeroesThemAndCloses) {
  ASSERT_EQ(OpenAudio(22050, 100), 22050);
  ASSERT_EQ(WaveSize, 4096);
  // The device starts in the silent half; once it has moved on, the writer's
  // room grows behind it.
  ASSERT_TRUE(WaitFor([] { return WaveLimit.load() != WaveSize / 2; }));

  std::vector<int32_t> loud(2 * 256, 1000);
  int queued = 0;
  while (queued < 1024) queued += EmitFrames(loud.data(), 256);
  // Played blocks come back as silence. Nothing writes after this, so within a
  // round of the ring every loud sample has been played and zeroed, however far
  // the device had got (on a busy machine it may lap the writer first).
  ASSERT_TRUE(WaitFor([] {
    for (int i = 0; i < WaveSize * kWaveOutChannels; ++i)
      if (WaveRing[i] != 0) return false;
    return true;
  }));
  CloseAudio();
  EXPECT_EQ(WaveRing, nullptr);

  // Opening again works: the subsystem was shut down cleanly.
  ASSERT_EQ(OpenAudio(11025, 10), 11025);
  CloseAudio();
}

TEST_F(DesktopAudioTest, MIDIWithoutASequencerIsSilence) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
  EXPECT_EQ(DesktopAudio.openMIDI(), 0);
  EXPECT_EQ(OpenAudio(1, 100), 0);
  EXPECT_EQ(AudioMode, 0);
  PlayVoice(0, 441, 255);  // nothing open: nothing happens
}

}  // namespace
#endif
