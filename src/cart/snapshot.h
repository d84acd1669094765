// Whole-machine snapshots: the image that freezes the machine, and the ".sta"
// file that carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cart/snapshot_layout.h"

// Builds the image of the running machine. Returns its length, or 0 when length
// cannot hold all of it (what fitted stays in the buffer).
uint32_t SaveState(uint8_t* buffer, uint32_t length);
// Restores the machine from an image written with backup buffers of these sizes
// (below 1: the current PROMBits/SRAMBits). Returns the bytes consumed, or 0 when
// the image ends early or holds values the machine cannot have been in; the
// blocks read before that point have been copied then.
uint32_t LoadState(const uint8_t* buffer, uint32_t length, int eepromBits, int flashBits);

// Copies in memory that must run on exactly as the machine would have (the
// rewind history): the image, then a block of what a load otherwise starts
// afresh and the game can feel in its timing: the direct-sound samples still
// to be fetched and where from, the part of the slice the timers have already
// stepped, DMA channels waiting to run, the tone chip's deferred flag. The
// buffer must hold SnapshotLength(SRAMBits, PROMBits) + kRunningStateExtra.
constexpr uint32_t kRunningStateExtra = 32;
// The length written, or 0 when the buffer is too short.
uint32_t SaveRunningState(uint8_t* buffer, uint32_t length);
// The same bytes in pieces, each block where it lies (most are the machine's
// memories), for a copy kept up to date in place without copying it whole:
// calls visit for each in order. False, without calling it, when a memory is
// missing.
bool VisitRunningState(const std::function<void(const uint8_t* data, uint32_t size)>& visit);
// Restores a copy made with the current backup sizes; the bytes consumed, or 0
// as LoadState fails.
uint32_t LoadRunningState(const uint8_t* buffer, uint32_t length);

// CRC-32 of the header's title, code, maker and check bytes (0xA0-0xBF), then
// the mapped size; all zeros without a cartridge.
void CartFingerprint(uint8_t out[kStateFingerprintSize]);

// 1 on success, 0 on failure. A failed save leaves an earlier file as it was; a
// load that fails after the header was accepted resets the machine, one whose
// header is refused changes nothing.
// A trailer, when given, is written after the compressed snapshot as it is, in
// the same replacement: the loader stops reading at the end of the snapshot.
int SaveStateFile(const char* name, const void* trailer = nullptr, size_t trailerSize = 0);
int LoadStateFile(const char* name);
// Why the last SaveStateFile failed (the system's error text), which it also
// printed on stderr; "" after a success.
const char* StateWriteFailure();

// How the last LoadStateFile ended.
enum : int {
  kStateLoaded = 0,
  kStateUnreadable,       // missing, unreadable or short of a header
  kStateNotSnapshot,      // no snapshot header
  kStateOtherVersion,     // a snapshot of another format version
  kStateOtherCartridge,   // check byte or fingerprint of another cartridge
  kStateDamaged,          // the image did not fit the machine: it was reset
};
extern int LastStateResult;
// The result as a short sentence for the player.
const char* StateResultText(int result);
