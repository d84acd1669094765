// Rewind: a history of the buttons of every frame and of the machine's state
// at every few frame ends, kept as deltas, that a held key plays backwards a
// frame at a time.
//
// The newest kept state is whole; each older one is the XOR of its state and
// the next kept one's, as runs of changed bytes. Stepping back applies the
// newest delta to the whole state, so no key frames are needed and dropping
// the oldest frames is free. The frames between kept states are run again,
// hidden, from the kept state before them.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- The delta codec ----
// Encoding of the XOR of two equally long byte strings: either a run list
// (kDeltaRuns, then records of "unchanged bytes, changed bytes" as LEB128
// numbers each followed by that many XOR bytes) or, when that would be
// longer, the whole XOR (kDeltaRaw, then length bytes).
constexpr uint8_t kDeltaRuns = 0;
constexpr uint8_t kDeltaRaw = 1;
// The most bytes EncodeDelta writes for strings of this length.
constexpr size_t DeltaBound(size_t length) {
  return length + 1;
}
// Writes the delta from `older` to `newer` into out (DeltaBound(length)
// bytes); returns its size.
size_t EncodeDelta(const uint8_t* older, const uint8_t* newer, size_t length, uint8_t* out);
// XORs the delta into state, turning either string of the pair into the
// other. False, with state possibly part changed, for a delta that does not
// fit a string of this length.
bool ApplyDelta(uint8_t* state, size_t length, const uint8_t* delta, size_t size);

// ---- The history ----
// The default bounds: two minutes at 60 frames per second, and the memory the
// deltas may take (the oldest frames go first).
constexpr uint32_t kRewindFrames = 120 * 60;
constexpr size_t kRewindBytes = size_t{256} << 20;
// A state is kept at every this many keypad polls; going back to a frame
// between two runs up to this many - 1 frames hidden first.
constexpr uint32_t kRewindKeepEvery = 4;
void SetRewindLimits(uint32_t frames, size_t bytes);

// The rewind key went down or up. Holding it silences the sound; letting go
// gives it back.
void RewindHold(bool held);
bool RewindHeld();

// The keypad poll's part, once a frame after the events are read. While the
// key is held and the history reaches back, RewindStep takes the machine back
// to the kept state at or before the frame to show, sets keys to the buttons
// the frame after that state had, and returns true. Otherwise it returns
// false, and the poll decides the buttons and hands them to RewindKeep, which
// adds them, and at every kRewindKeepEvery-th poll the machine's state, to
// the history.
bool RewindStep(uint32_t& keys);
void RewindKeep(uint32_t keys);
// At a frame end after RewindStep: true, with the recorded buttons in keys,
// while the frame that just ended was one run hidden on the way to the frame
// to show (neither shown nor polled); the frame to show is the one after the
// last such. False once there (or when the machine was replaced meanwhile).
bool RewindCatchUp(uint32_t& keys);

// Forgets the history and the key, and frees the memory.
void RewindClear();
uint32_t RewindFrames();      // frames held (their buttons), the newest included
size_t RewindHistoryBytes();  // the deltas and their records: what the memory bound counts
size_t RewindMemory();        // that, and the buffers of the newest state and the state being added
