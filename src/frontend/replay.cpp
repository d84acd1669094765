// The recorder keeps a ring of 16 one-second slots. A replay loads the oldest
// slot's snapshot and feeds the recorded words back; live input stops it, and
// the record is cut where the replay stood so that recording carries on from
// the replayed state.
#include "frontend/replay.h"

#include <cstdlib>
#include <cstring>

#include "cart/snapshot.h"
#include "machine/machine.h"

ReplaySlot ReplaySlots[kReplaySlots];
int32_t RecFrame = -1;
int RecSlot = 0;
int RecEntry = 0;
int32_t PlayLeft = -1;
int PlaySlot = 0;
int PlayEntry = -1;

namespace {

void FreeSnapshots() {
  for (ReplaySlot& slot : ReplaySlots) {
    std::free(slot.Snapshot);
    slot = ReplaySlot{};
  }
}

bool Replaying() {
  return PlayLeft >= 0;
}

// A slot begins with a snapshot of the machine as it is before this frame's
// input takes effect.
void OpenSlot(uint32_t word) {
  ReplaySlot& current = ReplaySlots[RecSlot];
  if (current.Counts[0] != 0) RecSlot = (RecSlot + 1) % kReplaySlots;  // the oldest slot is overwritten
  ReplaySlot& slot = ReplaySlots[RecSlot];
  // The running state, not only the snapshot image: direct sound's pending
  // samples and the timers' partial step decide the wait cycles of the frames
  // replayed, which must be the frames recorded.
  constexpr uint32_t kSlotBytes = kSnapBufferSize + kRunningStateExtra;
  if (!slot.Snapshot) slot.Snapshot = static_cast<uint8_t*>(std::malloc(kSlotBytes));
  slot.Length = slot.Snapshot ? SaveRunningState(slot.Snapshot, kSlotBytes) : 0;
  RecEntry = 0;
  slot.Words[0] = word;
  slot.Counts[0] = 1;
  slot.Counts[1] = 0;
  RecFrame = 0;
}

// Stores a new entry; the entry after it ends the list.
void Store(ReplaySlot& slot, int entry, uint32_t word) {
  slot.Words[entry] = word;
  slot.Counts[entry] = 1;
  if (entry < kReplayEntries - 1) slot.Counts[entry + 1] = 0;
}

int StartReplay() {
  for (int i = (RecSlot + 1) % kReplaySlots; i != RecSlot; i = (i + 1) % kReplaySlots) {
    const ReplaySlot& slot = ReplaySlots[i];
    if (slot.Snapshot && slot.Length && slot.Counts[0]) {
      PlaySlot = i;
      PlayEntry = -1;
      PlayLeft = 0;
      return 1;
    }
  }
  return 0;
}

int StopReplay() {
  if (!Replaying()) return 0;
  // Before its snapshot is loaded a replay has changed nothing, so nothing is cut.
  if (RecFrame >= 0 && PlayEntry >= 0) {
    // The slots after the replay point hold a future that no longer happens: a
    // later replay must neither start in them nor run into them.
    for (int i = PlaySlot; i != RecSlot;) {
      i = (i + 1) % kReplaySlots;
      ReplaySlots[i].Length = 0;
      ReplaySlots[i].Counts[0] = 0;
    }
    ReplaySlot& slot = ReplaySlots[PlaySlot];
    RecSlot = PlaySlot;
    RecEntry = PlayEntry;
    slot.Counts[PlayEntry] -= static_cast<uint32_t>(PlayLeft);
    if (PlayEntry < kReplayEntries - 1) slot.Counts[PlayEntry + 1] = 0;
  }
  PlayLeft = -1;
  return 1;
}

int EndReplay() {
  StopReplay();
  return -1;
}

// A snapshot made with other backup sizes would be read with the wrong layout.
bool Loadable(const ReplaySlot& slot) {
  return slot.Snapshot && slot.Length == SnapshotLength(SRAMBits, PROMBits) + kRunningStateExtra;
}

int NextWord() {
  if (!Replaying()) return 0;
  if (PlayLeft == 0) {
    if (PlaySlot == RecSlot && PlayEntry == RecEntry) return EndReplay();  // the record is exhausted
    const ReplaySlot* slot = &ReplaySlots[PlaySlot];
    if (PlayEntry < 0 || PlayEntry == kReplayEntries - 1 || slot->Counts[PlayEntry + 1] == 0) {
      const bool first = PlayEntry < 0;
      const int next = first ? PlaySlot : (PlaySlot + 1) % kReplaySlots;
      slot = &ReplaySlots[next];
      if (slot->Counts[0] == 0) return EndReplay();
      if (first && slot->Length && (!Loadable(*slot) || !LoadRunningState(slot->Snapshot, slot->Length)))
        return EndReplay();
      PlaySlot = next;
      PlayEntry = 0;
    } else {
      ++PlayEntry;
    }
    PlayLeft = static_cast<int32_t>(slot->Counts[PlayEntry]);
    if (PlayLeft == 0) return EndReplay();
  }
  --PlayLeft;
  return static_cast<int>(ReplaySlots[PlaySlot].Words[PlayEntry]);
}

}  // namespace

void RecordInput(uint32_t word) {
  if (word == kRecordReset || word == kRecordStop) {
    FreeSnapshots();
    RecSlot = RecEntry = 0;
    PlayLeft = -1;
    PlayEntry = -1;
    RecFrame = word == kRecordReset ? 0 : -1;
    return;
  }
  if (RecFrame < 0 || Replaying()) return;
  ReplaySlot& slot = ReplaySlots[RecSlot];
  const int32_t f = RecFrame++;
  // A fresh record has no slot yet: its first frame opens one, snapshot included.
  if (f < kSlotFrames - 1 && slot.Counts[0] != 0) {
    if (word == slot.Words[RecEntry] && slot.Counts[RecEntry] != 0) {
      ++slot.Counts[RecEntry];
      return;
    }
    if (slot.Counts[RecEntry] == 0) {
      Store(slot, RecEntry, word);
      return;
    }
    if (RecEntry < kReplayEntries - 1) {
      Store(slot, ++RecEntry, word);
      return;
    }
  }
  OpenSlot(word);
}

int ReplayInput(int request) {
  switch (request) {
    case kReplayNext: return NextWord();
    case kReplayRestart: StopReplay(); return StartReplay();
    case kReplayStop: return StopReplay();
    case kReplayQuery: return Replaying() ? 1 : 0;
    default: return 0;
  }
}

uint32_t InputForFrame(uint32_t live) {
  const int replayed = ReplayInput(kReplayNext);
  uint32_t used = static_cast<uint32_t>(replayed);
  if (live != 0 || replayed == -1) {
    used = live;
    // This frame's recorded word goes unused: the record is cut before it, so
    // that the live word takes its frame and a later replay stays in step.
    if (live && Replaying()) {
      ++PlayLeft;
      ReplayInput(kReplayStop);
    }
  }
  RecordInput(used);
  return used;
}
