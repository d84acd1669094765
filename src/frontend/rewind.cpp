// The rewind history: the buttons each keypad poll gave, and a snapshot image
// of the machine at every few polls, the newest whole and the others as XOR
// deltas of neighbours. Going back a frame loads the nearest kept state
// before the frame two polls back, runs the frames up to that one hidden with
// their recorded buttons, and lets the machine run the frame after it to be
// seen: the picture and the state it ends with are the earlier frame's own,
// which a state alone cannot show (the picture is drawn line by line as it
// runs). The machine is deterministic, so the hidden frames end as they did.
#include "frontend/rewind.h"

#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "cart/snapshot.h"
#include "frontend/replay.h"
#include "frontend/screen.h"
#include "machine/machine.h"
#include "sound/synth.h"

// The word scans below find the first changed byte of a word from its low end.
static_assert(std::endian::native == std::endian::little);

namespace {

// ---------------------------------------------------------------------------
// The delta codec.

constexpr size_t kWord = sizeof(uint64_t);
// Equal stretches are skipped a block at a time with memcmp, which the C
// library runs many bytes an instruction; most of a state is unchanged from
// one frame to the next.
constexpr size_t kBlock = 512;

uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, kWord);
  return w;
}

// dest = a ^ b over n bytes; dest may be a.
void XorInto(uint8_t* dest, const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; n - i >= kWord; i += kWord) {
    const uint64_t x = Word(a + i) ^ Word(b + i);
    std::memcpy(dest + i, &x, kWord);
  }
  for (; i < n; ++i) dest[i] = a[i] ^ b[i];
}

// The first offset at or after `from` where a and b differ; length if none.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t from, size_t length) {
  while (length - from >= kBlock && std::memcmp(a + from, b + from, kBlock) == 0) from += kBlock;
  for (; length - from >= kWord; from += kWord)
    if (const uint64_t x = Word(a + from) ^ Word(b + from)) return from + std::countr_zero(x) / 8;
  for (; from < length; ++from)
    if (a[from] != b[from]) return from;
  return length;
}

// The end of the changed run that starts at `first` (a byte that differs): it
// goes on while whole words differ and ends after the last differing byte.
// An unchanged word ends it, since a new record costs less than 8 XOR zeros.
size_t RunEnd(const uint8_t* a, const uint8_t* b, size_t first, size_t length) {
  size_t end = first + 1, at = first;
  for (; length - at >= kWord; at += kWord) {
    const uint64_t x = Word(a + at) ^ Word(b + at);
    if (!x) return end;
    end = at + kWord - std::countl_zero(x) / 8;
  }
  for (; at < length; ++at) {
    if (a[at] == b[at]) return end;
    end = at + 1;
  }
  return end;
}

uint8_t* PutNumber(uint8_t* out, size_t v) {
  for (; v >= 0x80; v >>= 7) *out++ = static_cast<uint8_t>(v | 0x80);
  *out++ = static_cast<uint8_t>(v);
  return out;
}

size_t NumberSize(size_t v) {
  size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

bool TakeNumber(const uint8_t*& in, const uint8_t* end, size_t& v) {
  v = 0;
  for (int shift = 0; in < end && shift < 64; shift += 7) {
    const uint8_t b = *in++;
    v |= static_cast<size_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

size_t EncodeRaw(const uint8_t* older, const uint8_t* newer, size_t length, uint8_t* out) {
  out[0] = kDeltaRaw;
  XorInto(out + 1, older, newer, length);
  return DeltaBound(length);
}

}  // namespace

size_t EncodeDelta(const uint8_t* older, const uint8_t* newer, size_t length, uint8_t* out) {
  uint8_t* const limit = out + DeltaBound(length);
  uint8_t* at = out;
  *at++ = kDeltaRuns;
  for (size_t done = 0;;) {
    const size_t first = FirstDifference(older, newer, done, length);
    if (first == length) return static_cast<size_t>(at - out);
    const size_t end = RunEnd(older, newer, first, length);
    const size_t count = end - first;
    // Runs that would take more room than the whole XOR give way to it.
    if (static_cast<size_t>(limit - at) < NumberSize(first - done) + NumberSize(count) + count)
      return EncodeRaw(older, newer, length, out);
    at = PutNumber(at, first - done);
    at = PutNumber(at, count);
    XorInto(at, older + first, newer + first, count);
    at += count;
    done = end;
  }
}

bool ApplyDelta(uint8_t* state, size_t length, const uint8_t* delta, size_t size) {
  if (size == 0) return false;
  const uint8_t* in = delta + 1;
  const uint8_t* const end = delta + size;
  if (delta[0] == kDeltaRaw) {
    if (size != DeltaBound(length)) return false;
    XorInto(state, state, in, length);
    return true;
  }
  if (delta[0] != kDeltaRuns) return false;
  for (size_t at = 0; in < end;) {
    size_t skip, count;
    if (!TakeNumber(in, end, skip) || !TakeNumber(in, end, count)) return false;
    if (skip > length - at) return false;
    at += skip;
    if (count > length - at || count > static_cast<size_t>(end - in)) return false;
    XorInto(state + at, state + at, in, count);
    in += count;
    at += count;
  }
  return true;
}

namespace {

// A frame's delta: for each block of the state, its length, then the size of
// its delta (0: unchanged) and the delta.
constexpr size_t kStateBlocks = 16;
constexpr size_t kBlockHeader = 2 * 5;  // two LEB128 numbers below 2^35

size_t FrameDeltaBound(size_t length) {
  return DeltaBound(length) + kStateBlocks * (kBlockHeader + 1);
}

// Writes the delta of one block and brings `state` up to `newer`.
uint8_t* EncodeBlock(uint8_t* state, const uint8_t* newer, size_t size, uint8_t* out) {
  out = PutNumber(out, size);
  uint8_t* const delta = out + NumberSize(DeltaBound(size));
  const size_t n = EncodeDelta(state, newer, size, delta);
  if (n <= 1) return PutNumber(out, 0);  // the empty run list: unchanged
  ApplyDelta(state, size, delta, n);
  uint8_t* const start = PutNumber(out, n);
  std::memmove(start, delta, n);
  return start + n;
}

bool ApplyFrameDelta(uint8_t* state, size_t length, const uint8_t* delta, size_t size) {
  const uint8_t* in = delta;
  const uint8_t* const end = delta + size;
  size_t at = 0;
  while (in < end) {
    size_t block, n;
    if (!TakeNumber(in, end, block) || !TakeNumber(in, end, n)) return false;
    if (block > length - at || n > static_cast<size_t>(end - in)) return false;
    if (n && !ApplyDelta(state + at, block, in, n)) return false;
    in += n;
    at += block;
  }
  return at == length;
}

}  // namespace

// ---------------------------------------------------------------------------
// The history.

namespace {

// A state is kept at every kRewindKeepEvery-th poll only: comparing the whole state
// cost about a tenth of a frame, and the frames between two kept states are
// reached by running on from the earlier one with their recorded buttons.
struct Frame {
  std::unique_ptr<uint8_t[]> delta;  // from the previous kept state to this one's; none for the oldest
  uint32_t size = 0;
  uint32_t keys = 0;  // the buttons the poll gave the machine
  bool kept = false;  // the state at this poll is in the history
};
// What a record costs beside its delta, and a delta beside its bytes (the
// allocator's header).
constexpr size_t kFrameCost = sizeof(Frame);
constexpr size_t kDeltaCost = 16;

std::deque<Frame> History;     // the oldest is always a kept one
std::vector<uint8_t> Newest;   // the state of the newest kept frame, whole
std::vector<uint8_t> Encoded;  // the delta being made, before it is copied to a block of its own size
size_t DeltaBytes = 0;
uint32_t FrameLimit = kRewindFrames;
size_t ByteLimit = kRewindBytes;
uint32_t Epoch = 0;  // MachineEpoch when the history was begun

bool Held = false;
bool Rewinding = false;  // the last poll took the machine back
bool SaidOldest = false;
// Frames still to run hidden on the way from a kept state to the rewound
// frame; their buttons are the top records of History.
uint32_t CatchUp = 0;
int SavedVolume = 0;
uint32_t SavedMask = 0;

// The hidden frames are not heard either.
void SetCatchUp(uint32_t frames) {
  CatchUp = frames;
  WaveDropped = frames > 0;
}

void DropHistory() {
  History.clear();
  DeltaBytes = 0;
  SetCatchUp(0);
}

// The image length of the machine as it is; 0 when it does not fit a
// snapshot (a backup buffer too large), which leaves the game without rewind
// as it leaves it without snapshots.
size_t StateLength() {
  const uint64_t length = SnapshotLength(SRAMBits, PROMBits);
  return (Mode & kModeNDS) || length > kSnapBufferSize ? 0 : static_cast<size_t>(length) + kRunningStateExtra;
}

// The history belongs to the machine it was taken of: a reset, a snapshot
// file, another cartridge or another backup size begins a new one.
void CheckContinuity() {
  if (Epoch != MachineEpoch || Newest.size() != StateLength()) {
    DropHistory();
    Epoch = MachineEpoch;
  }
}

// The index of the newest kept frame (History is not empty).
size_t NewestKept() {
  size_t at = History.size() - 1;
  while (!History[at].kept) --at;
  return at;
}

void ForgetDelta(Frame& frame) {
  if (frame.delta) DeltaBytes -= frame.size + kDeltaCost;
  frame.delta.reset();
  frame.size = 0;
}

// Drops the oldest kept frame and the frames that need it; the newest kept
// frame stays. False when there is nothing older to drop.
bool DropOldest() {
  if (NewestKept() == 0) return false;
  do {
    ForgetDelta(History.front());
    History.pop_front();
  } while (!History.front().kept);
  ForgetDelta(History.front());  // its delta led from a state no longer kept
  return true;
}

size_t HistoryBytes() {
  return DeltaBytes + History.size() * kFrameCost;
}

void Trim() {
  while ((History.size() > FrameLimit || HistoryBytes() > ByteLimit) && DropOldest()) {
  }
}

// Takes the newest frame off; when it was a kept one, Newest goes back to
// the kept state before it.
bool PopNewest() {
  Frame& top = History.back();
  if (top.kept && !ApplyFrameDelta(Newest.data(), Newest.size(), top.delta.get(), top.size)) return false;
  ForgetDelta(top);
  History.pop_back();
  return true;
}

// The first poll of a rewind: the replay's record holds a future that the
// rewind undoes, so it starts afresh when play goes on.
void BeginRewind() {
  Rewinding = true;
  SaidOldest = false;
  ReplayInput(kReplayStop);
  RecordInput(kRecordReset);
}

}  // namespace

void SetRewindLimits(uint32_t frames, size_t bytes) {
  FrameLimit = frames > 0 ? frames : 1;
  ByteLimit = bytes;
  if (!History.empty()) Trim();
}

void RewindHold(bool held) {
  if (held == Held) return;
  Held = held;
  if (held) {
    SavedVolume = MasterVolume;
    SavedMask = VoiceMask;
    SetMasterMix(0, 0);
  } else {
    SetMasterMix(SavedVolume, SavedMask);
  }
}

bool RewindHeld() {
  return Held;
}

bool RewindStep(uint32_t& keys) {
  if (!Held) {
    Rewinding = false;
    return false;
  }
  CheckContinuity();
  if (History.empty()) return false;  // nothing to go back to: the game runs on
  if (!Rewinding) BeginRewind();
  if (History.size() > 1) {
    if (!PopNewest()) {
      DropHistory();
      return false;
    }
  } else if (!SaidOldest) {
    // The oldest state is loaded again and again: the frame after it stands still.
    SaidOldest = true;
    ShowMessage("No older frames to rewind");
  }
  if (!LoadRunningState(Newest.data(), static_cast<uint32_t>(Newest.size()))) {
    DropHistory();
    return false;
  }
  const size_t kept = NewestKept();
  SetCatchUp(static_cast<uint32_t>(History.size() - 1 - kept));
  keys = History[kept].keys;
  return true;
}

bool RewindCatchUp(uint32_t& keys) {
  if (!CatchUp) return false;
  if (Epoch != MachineEpoch) {  // the machine was replaced between frames: play goes on from there
    SetCatchUp(0);
    return false;
  }
  keys = History[History.size() - CatchUp].keys;
  SetCatchUp(CatchUp - 1);
  return true;
}

void RewindKeep(uint32_t keys) {
  CheckContinuity();
  const size_t length = StateLength();
  if (!length) return;
  Frame frame;
  frame.keys = keys;
  if (History.empty()) {
    Newest.resize(length);
    if (SaveRunningState(Newest.data(), static_cast<uint32_t>(length)) != length) return;
    frame.kept = true;
  } else if (History.size() - NewestKept() >= kRewindKeepEvery) {
    // Block by block against the machine's own memories: the state is never
    // copied whole, and the newest state is brought up to date in place.
    Encoded.resize(FrameDeltaBound(length));
    uint8_t* out = Encoded.data();
    size_t at = 0;
    const bool visited = VisitRunningState([&](const uint8_t* data, uint32_t size) {
      if (size > length - at) return;
      at += size;
      out = EncodeBlock(Newest.data() + at - size, data, size, out);
    });
    if (!visited || at != length) {
      DropHistory();
      return;
    }
    const size_t size = static_cast<size_t>(out - Encoded.data());
    frame.delta.reset(new uint8_t[size]);
    std::memcpy(frame.delta.get(), Encoded.data(), size);
    frame.size = static_cast<uint32_t>(size);
    frame.kept = true;
    DeltaBytes += size + kDeltaCost;
  }
  History.push_back(std::move(frame));
  Trim();
}

void RewindClear() {
  DropHistory();
  History.shrink_to_fit();
  for (std::vector<uint8_t>* buffer : {&Newest, &Encoded}) std::vector<uint8_t>().swap(*buffer);
  Held = Rewinding = false;
}

uint32_t RewindFrames() {
  return static_cast<uint32_t>(History.size());
}

size_t RewindHistoryBytes() {
  return HistoryBytes();
}

size_t RewindMemory() {
  return HistoryBytes() + Newest.capacity() + Encoded.capacity();
}
