#include "sound/synth.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#include <new>

#include "machine/ports.h"
#include "sound/midilog.h"

Voice Voices[kVoiceCount];
SteppedLevel StreamLevels[2];
int32_t AudioMode = 0;
int32_t MasterVolume = 85;
int32_t MixLow = INT32_MIN;
int32_t MixHigh = INT32_MAX;
uint32_t VoiceMask = 0x800F;
uint32_t NoiseRegister = 1;

int16_t* WaveRing = nullptr;
int32_t WaveSize = 0;
std::atomic<int32_t> WaveWrite{0};
std::atomic<int32_t> WaveLimit{0};
bool WaveDropped = false;

namespace {

NoteEntry Notes[kNoteTableSize];

// Filled before main: the table is a pure function of the index.
[[maybe_unused]] const bool NotesBuilt = [] {
  for (int i = 3; i < kNoteTableSize; ++i) {
    double x = 69.0 + 12.0 * std::log2((3.0 * i + 1.0) / 440.0);
    int note = static_cast<int>(std::lround(x));
    Notes[i].note = static_cast<uint8_t>(note);
    Notes[i].bend = static_cast<uint16_t>(8192 + static_cast<int>((x - note) * 8192.0 / 24.0));
  }
  return true;
}();

int32_t PercussionNote = 0;  // last drum struck on the MIDI device, 0 = none

void ResetSteps();

constexpr int kSideShift = 8;    // side gains are in 1/256 of a waveform unit

// A voice's gain on each side (mono: the mean of both in l), in 1/256.
// Computed once per mix call, so the per-sample work is a multiplication per
// side and only when the value changes.
struct Sides {
  int32_t l, r;
};

Sides VoiceGains(const Voice& voice, int32_t a) {
  return voice.sided ? Sides{voice.sideLeft, voice.sideRight} : Sides{a << kSideShift, a << kSideShift};
}

inline Sides Split(int32_t unit, Sides gain) {
  return {unit * gain.l >> kSideShift, unit * gain.r >> kSideShift};
}

inline void AddSample(int32_t* buf, int j, Sides value) {
  buf[2 * j] += value.l;
  buf[2 * j + 1] += value.r;
}

constexpr int kShortNoiseBits = 7;
constexpr uint32_t kShortNoiseSeed = 0x7F;  // the console fills the register with ones

// One step of the 7-bit register: the XOR of its two low bits enters at the top.
uint32_t StepShortNoise(uint32_t s) {
  uint32_t feedback = (s ^ (s >> 1)) & 1;
  return (s >> 1) | feedback << (kShortNoiseBits - 1);
}

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

void SendShort(int status, int data1, int data2) {
  Ports.sendMIDI(static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 |
              static_cast<uint32_t>(data2) << 16);
}

void MIDIRelease(int v) {
  Voice& voice = Voices[v];
  if (voice.midiNote < 0) return;
  SendShort(0x80 | VoiceChannel(v), voice.midiNote, 0);
  voice.midiNote = -1;
}

void MIDIProgram(int v) {
  int type = Voices[v].midiType;
  int program = (type & kVoiceInstrument) ? type & 0x7F : kInstrumentTable[type & 3];
  SendShort(0xC0 | VoiceChannel(v), program, 0);
}

void MIDIPlay(int v) {
  Voice& voice = Voices[v];
  int freq = voice.freq;
  int vol = voice.vol;
  if (freq < 9 || freq > 12285) freq = 0;
  if (voice.midiType == kVoiceSquareHalf) vol = (vol + 1) / 2;
  if (!(VoiceMask & (1u << v))) return;
  if (vol == 0 || freq == 0) {
    MIDIRelease(v);
    return;
  }
  const NoteEntry& entry = NoteTable[freq / 3];
  int note = Clamp(entry.note, 0, 127);
  int velocity = Clamp((vol * 127 + 128) / 255, 0, 127);
  if (voice.midiNote != note || voice.midiVelocity != velocity) {
    MIDIRelease(v);
    SendShort(0x90 | VoiceChannel(v), note, velocity);
    voice.midiNote = note;
    voice.midiVelocity = velocity;
  }
  if (entry.bend != voice.midiBend) {
    SendShort(0xE0 | VoiceChannel(v), entry.bend & 0x7F, (entry.bend >> 7) & 0x7F);
    voice.midiBend = entry.bend;
  }
}

void ResetMIDIState() {
  for (Voice& voice : Voices) {
    voice.midiNote = -1;
    voice.midiVelocity = 0;
    voice.midiBend = -1;
  }
  PercussionNote = 0;
}

// Runs on the output thread: the block just played is cleared for the next
// round, and the writer may now fill up to the block being played.
void WaveBlockPlayed(int block) {
  int blockSize = WaveSize / kWaveBlocks;
  std::memset(WaveRing + block * blockSize * kWaveOutChannels, 0, sizeof(int16_t) * blockSize * kWaveOutChannels);
  WaveLimit.store(((block + 1) % kWaveBlocks) * blockSize, std::memory_order_release);
}

int OpenWave(int rate, int latency) {
  int size = WaveRingSize(rate, latency);
  int16_t* ring = new (std::nothrow) int16_t[size * kWaveOutChannels]();
  if (!ring) return 0;
  WaveRing = ring;
  WaveSize = size;
  WaveWrite.store(0, std::memory_order_relaxed);
  WaveLimit.store(size / 2, std::memory_order_release);
  if (!Ports.openWave(rate, ring, size, WaveBlockPlayed)) {
    delete[] ring;
    WaveRing = nullptr;
    WaveSize = 0;
    return 0;
  }
  return rate;
}

}  // namespace

const NoteEntry* const NoteTable = Notes;

int WaveRingSize(int rate, int latency) {
  int64_t blockSize = static_cast<int64_t>(rate) * latency / 64000;
  if (blockSize < 64) blockSize = 64;
  if (blockSize > (1 << 20)) blockSize = 1 << 20;  // far beyond any offered latency
  return static_cast<int>(blockSize * kWaveBlocks);
}

int WaveFree() {
  int limit = WaveLimit.load(std::memory_order_acquire);
  int write = WaveWrite.load(std::memory_order_relaxed);
  return limit >= write ? limit - write : WaveSize - 1 - (write - limit);
}

void PlayVoice(int v, int freq, int vol) {
  if (v < 0 || v >= kVoiceCount) return;
  if (freq < 0 || freq > 20000) freq = 0;
  vol = Clamp(vol, 0, 255);
  Voices[v].freq = freq;
  Voices[v].vol = vol;
  if (AudioMode == 1) MIDIPlay(v);
  LogTone(v, freq, vol);
}

void HitDrum(int kind, int vol) {
  vol = Clamp(vol, 0, 255);
  if (AudioMode == 1 && (VoiceMask & 0x8000)) {
    int note = (kind & 0x100) ? kind & 0x7F : 77;
    if (PercussionNote) SendShort(0x89, PercussionNote, 0x7F);
    // (vol + 1) >> 1 reaches 128 at full volume, which is no data byte.
    SendShort(0x99, note, Clamp((vol + 1) >> 1, 0, 127));
    PercussionNote = note;
  }
  LogDrum(kind, vol);
}

void SetVoiceType(int v, int type) {
  if (v < 0 || v >= kVoiceCount) return;
  Voices[v].type = type;
  Voices[v].midiType = type;
  if (AudioMode == 1) MIDIProgram(v);
  LogType(v, type);
}

void SetVoiceWave(int v, const int8_t* data, int length, int period) {
  if (v < 0 || v >= kVoiceCount || length < 1) return;
  Voice& voice = Voices[v];
  voice.type = kVoiceWave;
  voice.length = length;
  voice.period = period;
  voice.position %= length;
  if (voice.position < 0) voice.position = 0;
  voice.phase = 0;
  voice.data = data;
  voice.midiType = 0;
  if (AudioMode == 1) MIDIProgram(v);
  LogType(v, period != 0 ? -1 : 0);
}

void SetVoiceNoise(int v, int bits) {
  if (v < 0 || v >= kVoiceCount) return;
  bits = bits == kShortNoiseBits ? kShortNoiseBits : 0;
  if (Voices[v].noiseBits == bits) return;
  Voices[v].noiseBits = bits;
  Voices[v].shortNoise = kShortNoiseSeed;
}

void SetVoiceSides(int v, int left, int right) {
  if (v < 0 || v >= kVoiceCount) return;
  Voices[v].sided = 1;
  Voices[v].sideLeft = left < 0 ? 0 : left;
  Voices[v].sideRight = right < 0 ? 0 : right;
}

void SetMasterMix(int vol, uint32_t mask) {
  vol = Clamp(vol, 0, 255);
  mask &= 0xFFFF;
  if (AudioMode == 1) {
    for (int v = 0; v < kVoiceCount; ++v) {
      if ((VoiceMask & (1u << v)) && !(mask & (1u << v))) MIDIRelease(v);
    }
  }
  MasterVolume = vol;
  VoiceMask = mask;
}

int OpenAudio(int rate, int latency) {
  CloseAudio();
  NoiseRegister = 1;
  for (Voice& voice : Voices) {
    voice.freq = 0;
    voice.vol = 0;
    voice.position = 0;
  }
  ResetSteps();
  MixLow = INT32_MIN;
  MixHigh = INT32_MAX;
  int mode = 0;
  if (rate >= 8192) {
    mode = OpenWave(rate, latency);
  } else if (rate >= 1 && Ports.openMIDI()) {
    mode = 1;
  }
  if (!mode) return 0;
  ResetMIDIState();
  AudioMode = mode;
  SetMasterMix(MasterVolume, VoiceMask);
  if (mode == 1) {
    for (int v = 0; v < kVoiceCount; ++v) MIDIProgram(v);
  }
  return AudioMode;
}

void CloseAudio() {
  int mode = AudioMode;
  AudioMode = 0;
  if (mode == 1) {
    Ports.resetMIDI();
    Ports.closeMIDI();
  } else if (mode >= 8192) {
    Ports.closeWave();  // the output thread has stopped when this returns
    delete[] WaveRing;
    WaveRing = nullptr;
    WaveSize = 0;
    WaveWrite.store(0, std::memory_order_relaxed);
    WaveLimit.store(0, std::memory_order_relaxed);
  }
}

namespace {

// Band-limited steps for the voices with side gains (the console's tone
// channels) and the direct-sound streams in stereo output: a change of value
// is not written as a hard step, which would alias every harmonic above half
// the output rate back into the audible band, but spread over kStepTaps
// samples by a windowed-sinc impulse placed at the change's fractional time.
// The changes of all sources go into one buffer of differences, summed into
// the output; what reaches beyond the samples being mixed is carried to the
// next call. Stepped sources come out kStepTaps / 2 samples (under a
// millisecond) late.
constexpr int kStepTaps = 16;
// Each impulse sums to exactly 1 << kStepBits. A tone channel's side value
// stays within 2^15 and a stream's within 3 * 2^14, so that the sum of all
// of them, four tone channels and two streams, fits 32 bits.
constexpr int kStepBits = 12;
constexpr double kStepCutoff = 0.40;  // of the output rate: the stop band begins below half of it
// Waveform samples passed within one output sample that are stepped one by
// one; beyond that the waveform runs far above the output rate and only its
// last sample is stepped.
constexpr int64_t kStepWalk = 64;

struct StepKernel {
  int32_t tap[kStepPhases + 1][kStepTaps];
};

// Each impulse is the difference of a band-limited step (the integral of a
// Blackman-windowed sinc) sampled one output sample apart, so that the
// summed output is that step sampled at the output instants.
StepKernel MakeStepKernel() {
  constexpr int kGrid = 8 * kStepPhases;  // integration points per sample
  constexpr int kPoints = kStepTaps * kGrid;
  const double pi = std::acos(-1.0);
  auto impulse = [&](double x) {
    const double w = 0.42 + 0.5 * std::cos(2 * pi * x / kStepTaps) + 0.08 * std::cos(4 * pi * x / kStepTaps);
    const double arg = 2 * kStepCutoff * x;
    return w * (arg == 0 ? 1.0 : std::sin(pi * arg) / (pi * arg));
  };
  // step[i]: the integral from -kStepTaps / 2 to -kStepTaps / 2 + i / kGrid.
  std::vector<double> step(kPoints + 1, 0.0);
  for (int i = 0; i < kPoints; ++i) {
    const double x = -kStepTaps / 2.0 + (i + 0.5) / kGrid;
    step[i + 1] = step[i] + impulse(x) / kGrid;
  }
  for (double& v : step) v /= step[kPoints];
  auto at = [&](double x) {  // the step at x (x measured from the impulse's centre)
    const double i = (x + kStepTaps / 2.0) * kGrid;
    return i <= 0 ? 0.0 : i >= kPoints ? 1.0 : step[static_cast<size_t>(std::lround(i))];
  };
  StepKernel kernel{};
  for (int p = 0; p <= kStepPhases; ++p) {
    int32_t total = 0;
    const int centre = kStepTaps / 2 - 1 + (p * 2 >= kStepPhases);
    for (int k = 0; k < kStepTaps; ++k) {
      const double x = k - (kStepTaps / 2 - 1) - double(p) / kStepPhases;
      total += kernel.tap[p][k] = static_cast<int32_t>(std::lround((at(x + 0.5) - at(x - 0.5)) * (1 << kStepBits)));
    }
    kernel.tap[p][centre] += (1 << kStepBits) - total;  // a step settles exactly
  }
  return kernel;
}

const StepKernel kStepKernel = MakeStepKernel();

struct StepState {
  std::vector<int32_t> delta[2];  // differences still to be summed, from the next sample on
  int32_t level[2] = {0, 0};      // the running sum, times 1 << kStepBits
};
StepState Steps;

void ResetSteps() {
  for (int c = 0; c < 2; ++c) {
    std::fill(Steps.delta[c].begin(), Steps.delta[c].end(), 0);
    Steps.level[c] = 0;
  }
  for (Voice& voice : Voices) voice.stepped = {0, 0};
  for (SteppedLevel& level : StreamLevels) level = {0, 0};
}

// Room in the buffer of differences for a step at sample `last` and for
// summing up to it.
void ReserveSteps(int last) {
  const size_t size = static_cast<size_t>(last) + 2 * kStepTaps + 2;
  for (std::vector<int32_t>& delta : Steps.delta)
    if (delta.size() < size) delta.resize(size, 0);
}

// A voice's value on each side changes to `to`.
void AddStep(Voice& voice, int j, int phase, Sides to) {
  StepLevel(voice.stepped, j, phase, {to.l, to.r});
}

// Sums the differences of n samples into buf (stereo) and carries the rest.
void SumSteps(int32_t* buf, int n) {
  const int32_t* left = Steps.delta[0].data();
  const int32_t* right = Steps.delta[1].data();
  int32_t levelLeft = Steps.level[0], levelRight = Steps.level[1];
  for (int j = 0; j < n; ++j) {
    levelLeft += left[j];
    levelRight += right[j];
    buf[2 * j] += levelLeft >> kStepBits;
    buf[2 * j + 1] += levelRight >> kStepBits;
  }
  Steps.level[0] = levelLeft;
  Steps.level[1] = levelRight;
  for (std::vector<int32_t>& delta : Steps.delta) {
    // Nothing past n + kStepTaps was written: the carried part moves to the
    // front and what it leaves behind is cleared.
    std::copy(delta.begin() + n, delta.begin() + n + kStepTaps + 1, delta.begin());
    std::fill(delta.begin() + kStepTaps + 1, delta.begin() + n + kStepTaps + 1, 0);
  }
}

}  // namespace

int StepPhase(int64_t before, int64_t unit) {
  return kStepPhases - static_cast<int>(std::min(before, unit) * kStepPhases / unit);
}

void StepLevel(SteppedLevel& level, int j, int phase, SteppedLevel to) {
  const int32_t dl = to.left - level.left, dr = to.right - level.right;
  if (dl == 0 && dr == 0) return;
  level = to;
  ReserveSteps(j);
  const int32_t* tap = kStepKernel.tap[phase];
  int32_t* left = Steps.delta[0].data() + j;
  int32_t* right = Steps.delta[1].data() + j;
  for (int k = 0; k < kStepTaps; ++k) {
    left[k] += dl * tap[k];
    right[k] += dr * tap[k];
  }
}

namespace {

void MixInto(int32_t* buf, int n) {
  if (AudioMode < 8192) return;
  const int64_t rate = AudioMode;
  ReserveSteps(n);
  for (int v = 0; v < kVoiceCount; ++v) {
    Voice& voice = Voices[v];
    const bool band = voice.sided;
    Sides gain = VoiceGains(voice, voice.vol);
    if (voice.freq == 0 || !(VoiceMask & (1u << v)) || (gain.l == 0 && gain.r == 0)) {
      if (band) AddStep(voice, 0, 0, {0, 0});  // a voice that stops falls silent
      continue;
    }
    if (voice.type == kVoiceWave) {
      int32_t length = voice.length;
      if (length <= 0 || !voice.data) continue;
      // Output samples per waveform sample, times 32768.
      int64_t c = rate * 32768 / (int64_t{voice.freq} * (voice.period > 0 ? voice.period : length));
      if (c < 1) c = 1;
      int64_t e = voice.position % length;
      int64_t acc = voice.phase;
      const int64_t walk = c * (kStepWalk + 1);  // acc below this: step the samples one by one
      Sides held = Split(voice.data[e], gain);
      if (band) AddStep(voice, 0, 0, held);
      for (int j = 0; j < n; ++j) {
        if (band && acc >= c && acc < walk) {
          // Each waveform sample passed since the last output sample, at its
          // own time: acc / 32768 of a sample before this one.
          while (acc >= c) {
            acc -= c;
            const int8_t before = voice.data[e];
            e = e + 1 == length ? 0 : e + 1;
            if (voice.data[e] == before) continue;
            held = Split(voice.data[e], gain);
            AddStep(voice, j, StepPhase(acc, 32768), held);
          }
        } else if (acc >= c) {
          e = (e + acc / c) % length;
          acc %= c;
          held = Split(voice.data[e], gain);
          if (band) AddStep(voice, j, StepPhase(acc, 32768), held);
        }
        if (!band) AddSample(buf, j, held);
        acc += 32768;
      }
      voice.position = static_cast<int32_t>(e);
      voice.phase = static_cast<int32_t>(acc);
    } else if (voice.type == kVoiceNoise) {
      uint32_t step;
      if (rate < voice.freq) {
        step = 65536;
        // Faster than the output: heard scaled down by the ratio.
        gain = voice.sided ? Sides{static_cast<int32_t>(gain.l * rate / voice.freq),
                                   static_cast<int32_t>(gain.r * rate / voice.freq)}
                           : VoiceGains(voice, static_cast<int32_t>(voice.vol * rate / voice.freq));
      } else {
        step = static_cast<uint32_t>(voice.freq * 65536 / rate);
      }
      uint32_t phase = static_cast<uint32_t>(voice.phase);
      const bool isShort = voice.noiseBits == kShortNoiseBits;
      uint32_t s = isShort ? voice.shortNoise : NoiseRegister;
      const Sides high = Split(127, gain), low = Split(-128, gain);
      if (band) AddStep(voice, 0, 0, (s & 1) ? high : low);
      for (int j = 0; j < n; ++j) {
        const uint32_t before = phase;
        phase += step;
        if (phase >= 65536) {
          s = isShort ? StepShortNoise(s) : (s << 1) ^ ((s & 0x40000000) ? 0x08000001u : 0u);
          phase &= 0xFFFF;
          // The register stepped (65536 - before) / step of a sample after the last one.
          if (band)
            AddStep(voice, j, static_cast<int>(((65536 - before) * uint64_t(kStepPhases) + step / 2) / step),
                    (s & 1) ? high : low);
        }
        if (!band) AddSample(buf, j, (s & 1) ? high : low);
      }
      (isShort ? voice.shortNoise : NoiseRegister) = s;
      voice.phase = static_cast<int32_t>(phase);
    } else if (voice.freq < rate / 2) {
      uint32_t inc = static_cast<uint32_t>(voice.freq * 65536 / rate);
      uint32_t d = static_cast<uint32_t>(voice.phase) & 0xFFFF;
      const Sides high = Split(127, gain), low = Split(-128, gain);
      for (int j = 0; j < n; ++j) {
        uint32_t e = (d + inc) & 0xFFFF;
        // A sample on an edge is left out: it would alias.
        if (!(((d - inc) ^ e) & 0x8000)) AddSample(buf, j, (d & 0x8000) ? high : low);
        d = e;
      }
      voice.phase = static_cast<int32_t>(d);
    }
  }
  SumSteps(buf, n);
}

// The mixed values that Emit passes unchanged: MixLow..MixHigh, narrowed to
// those whose value scaled by volume / 255 (rounded towards zero) lies within
// 16 bits. The scaled value is a non-decreasing function of the mixed one, so
// clipping there gives the same samples as clipping before and after
// scaling, and the products fit 32 bits.
struct ScaledRange {
  int32_t low, high;
};
ScaledRange RangeWithin16Bits(int32_t volume) {
  if (volume <= 0) return {0, 0};
  // v * volume / 255 > -32769 and < 32768.
  const int32_t low = 1 - (32769 * 255 + volume - 1) / volume;
  const int32_t high = (32768 * 255 + volume - 1) / volume - 1;
  return {std::max(MixLow, low), std::min(MixHigh, high)};
}

int Emit(const int32_t* buf, int n) {
  if (AudioMode < 8192 || !WaveRing) return 0;
  if (WaveDropped) return n;
  int free = WaveFree();
  if (n > free) n = free;
  if (n <= 0) return 0;
  int write = WaveWrite.load(std::memory_order_relaxed);
  const ScaledRange range = RangeWithin16Bits(MasterVolume);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < kWaveOutChannels; ++c) {
      const int32_t mixed = std::min(std::max(buf[i * kWaveOutChannels + c], range.low), range.high);
      WaveRing[write * kWaveOutChannels + c] = static_cast<int16_t>(mixed * MasterVolume / 255);
    }
    if (++write >= WaveSize) write = 0;
  }
  WaveWrite.store(write, std::memory_order_release);
  Ports.waveWritten(write);
  return n;
}

}  // namespace

void MixVoicesStereo(int32_t* buf, int n) {
  MixInto(buf, n);
}

int EmitFrames(const int32_t* buf, int n) {
  return Emit(buf, n);
}
