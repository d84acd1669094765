// The 16-voice synthesizer: voices rendered into 16-bit wave output or played
// as notes on a MIDI device, every voice operation also offered to the
// soundtrack log.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/ports.h"

constexpr int kVoiceCount = 16;

// Voice types: 0, 1 and 3 square, 2 noise, 4 waveform; a type with bit 8 set
// names a General MIDI instrument (bits 0-6) directly.
enum : int32_t {
  kVoiceSquare = 0,
  kVoiceSquareHalf = 1,  // heard at half volume through MIDI
  kVoiceNoise = 2,
  kVoiceSquareAlt = 3,
  kVoiceWave = 4,
  kVoiceInstrument = 0x100,
};

// A source's value on each side of stereo wave output as last handed to the
// band-limited steps.
struct SteppedLevel {
  int32_t left, right;
};

struct Voice {
  int32_t type;
  int32_t freq;        // Hz, 0..20000, 0 = silent
  int32_t vol;         // 0..255
  const int8_t* data;  // waveform samples (type 4)
  int32_t length;      // waveform length in samples
  int32_t period;      // samples per cycle, 0 = the whole length is one cycle
  int32_t position;    // current waveform sample
  int32_t phase;       // phase accumulator of the type in use
  // Wave output of a voice given its side gains: each waveform unit is
  // heard as sideLeft / 256 and sideRight / 256 on the two sides, whatever
  // vol (which MIDI and the log still hear). 0 = vol on both sides.
  int32_t sided;
  int32_t sideLeft, sideRight;
  SteppedLevel stepped;
  int32_t noiseBits;   // noise: 7 for the short register, else the shared long one
  uint32_t shortNoise; // the 7-bit noise register of this voice
  // What the MIDI device has heard of this voice.
  int32_t midiType;
  int32_t midiNote;  // -1 = no note sounding
  int32_t midiVelocity;
  int32_t midiBend;  // -1 = none sent yet
};

extern Voice Voices[kVoiceCount];

// Wave output is mixed in units of 1/192 of a step of the console's 10-bit
// output: its full scale (512 steps either side of the bias) through the
// start-up master volume (85 / 255) is the 16-bit full scale.
constexpr int kConsoleStep = 192;

// 0 = no output, 1 = MIDI, otherwise the wave sample rate in Hz (8192 or more).
extern int32_t AudioMode;
extern int32_t MasterVolume;  // 0..255
// The range a mixed value is clipped to before the master volume (the
// machine's own output range; open unless the machine sets it).
extern int32_t MixLow, MixHigh;
extern uint32_t VoiceMask;    // bit v enables voice v; bit 15 also percussion
extern uint32_t NoiseRegister;

// Note number and 14-bit pitch bend (range +-24 semitones) for frequency / 3.
struct NoteEntry {
  uint8_t note;
  uint16_t bend;
};
constexpr int kNoteTableSize = 4096;
extern const NoteEntry* const NoteTable;
// The General MIDI program (counted from 0) for a voice type without bit 8.
constexpr int kInstrumentTable[4] = {80, 80, 122, 122};
// The MIDI channel of voice v: percussion's channel 9 is skipped by voices 9-14.
inline int VoiceChannel(int v) {
  return v == 15 ? 9 : v <= 8 ? v : v + 1;
}

void PlayVoice(int v, int freq, int vol);
void HitDrum(int kind, int vol);
void SetVoiceType(int v, int type);
void SetVoiceWave(int v, const int8_t* data, int length, int period);
// Noise of 7 bits repeats every 127 steps (a pitched buzz); any other width
// plays the long shared register. A change of width restarts the short one.
void SetVoiceNoise(int v, int bits);
// Gives a voice its level on each side in wave output (1/256 per waveform
// unit), apart from vol: a source whose mixer the volume scale does not fit.
void SetVoiceSides(int v, int left, int right);
void SetMasterMix(int vol, uint32_t mask);

// Opens wave output (rate >= 8192), MIDI (1..8191) or nothing (0); latency in
// milliseconds sizes the wave ring. Returns the new AudioMode.
int OpenAudio(int rate, int latency);
void CloseAudio();

// Adds the enabled voices into n stereo frames, left and right interleaved in
// buf[2n] (wave output only).
void MixVoicesStereo(int32_t* buf, int n);
// Band-limited steps of stereo wave output, shared by the voices with side
// gains and the direct-sound streams. A change of a source's value is placed
// at a fraction of a sample, in kStepPhases steps: `phase` / kStepPhases of
// a sample after sample j - 1. j counts from the first sample of the next
// MixVoicesStereo call, 0 <= j <= n of that call. Everything stepped comes
// out the same few samples late.
constexpr int kStepPhases = 64;
// Moves `level` to `to` (nothing if it is there already).
void StepLevel(SteppedLevel& level, int j, int phase, SteppedLevel to);
// The phase of a change `before` / `unit` of a sample before sample j.
int StepPhase(int64_t before, int64_t unit);
// The levels of the two direct-sound streams; cleared with the voices' when
// wave output opens.
extern SteppedLevel StreamLevels[2];

// Clips to MixLow..MixHigh, scales by MasterVolume, clips and queues up to n
// (<= 256) stereo frames, left and right interleaved in buf[2n]; returns how
// many the ring took.
int EmitFrames(const int32_t* buf, int n);

// The wave ring shared with the output thread. It holds WaveSize stereo
// frames, left and right interleaved; positions count frames. The emulation thread writes
// samples and WaveWrite; the output thread zeroes played blocks and moves
// WaveLimit. Each position has one writer, so no lock is needed.
constexpr int kWaveBlocks = kWaveOutBlocks;
extern int16_t* WaveRing;
extern int32_t WaveSize;  // N frames, 64 equal blocks
extern std::atomic<int32_t> WaveWrite;
extern std::atomic<int32_t> WaveLimit;
// While set, wave output takes and drops what is emitted: frames run only to
// reach another (a rewind's) would otherwise queue a frame of sound each.
extern bool WaveDropped;

// Ring size for a rate and latency: 64 blocks of at least 64 samples.
int WaveRingSize(int rate, int latency);
// Free room for the writer.
int WaveFree();
