// Snapshot files of any content loaded over a running cartridge, plain or
// gzip-compressed. Most inputs are a real snapshot with bytes changed and its
// end cut off somewhere, so that every block of the image is reached. A file
// refused by its header must leave the machine untouched; any other failure
// must leave it reset; a loaded machine must have its pointers in place and run
// a frame; nothing may stay allocated.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cart/cart.h"
#include "cart_header.h"
#include "fuzz_memory.h"
#include "cart/eeprom.h"
#include "cart/flash.h"
#include "cart/sensors.h"
#include "cart/snapshot.h"
#include "cpu/cpu.h"
#include "machine/bus.h"
#include "machine/io.h"
#include "machine/machine.h"

namespace {

const std::string StateFile = fuzzmemory::RunFile("snapshot", ".sta");
const std::string CartFile = fuzzmemory::RunFile("snapshot-cart", ".gba");
// The cartridge's save beside it, which the machine writes when it is freed at
// exit (before the run's files are removed).
const std::string SaveFile = fuzzmemory::RunFile("snapshot-cart", ".sav");
const char* const StatePath = StateFile.c_str();
const char* const CartPath = CartFile.c_str();
std::vector<uint8_t> Base;      // the image of the running machine
std::vector<uint8_t> Reloaded;  // the image of the machine after Base is loaded

// A header's cartridge fingerprint passes when it is absent (all zero, as in
// files written before there was one) or names the running cartridge; any
// other is another cartridge's snapshot, refused before the machine is touched.
bool FingerprintFits(const uint8_t* header) {
  uint8_t running[kStateFingerprintSize];
  CartFingerprint(running);
  const uint8_t* stored = header + kStateFingerprint;
  static constexpr uint8_t kAbsent[kStateFingerprintSize] = {};
  return std::memcmp(stored, kAbsent, kStateFingerprintSize) == 0 ||
         std::memcmp(stored, running, kStateFingerprintSize) == 0;
}

uint32_t StartMode = 0;

void Check(bool holds, const char* what) {
  fuzzmemory::Check(holds, "snapshot", what);
}

// A small cartridge whose program counts in work RAM and writes the count to
// a few registers, so that the base image is not all zeros. It halts after
// each count, with no interrupt enabled to wake it (unless an input enables
// one): a busy loop made running the frame the largest cost of an input. The loop sets its addresses anew each
// time round: with R1 changed by a snapshot its stores could land on
// WAITCNT with a new count each time, and rebuilding the wait tables for
// every store took half the time.
void WriteCartridge() {
  std::vector<uint8_t> image(0x4000, 0);
  const uint32_t program[] = {
      0xEA00002E,  // B 0x080000C0
  };
  std::memcpy(image.data(), program, sizeof program);
  std::memcpy(&image[0xA0], "SNAPFUZZ", 8);
  std::memcpy(&image[0xAC], "ASFE01", 6);
  image[0xB2] = 0x96;
  image[0xBD] = cart_header::ComplementCheck(image.data());
  const uint32_t loop[] = {
      0xE3A00402,  // 0xC0: MOV R0,#0x02000000
      0xE3A01301,  // 0xC4: MOV R1,#0x04000000
      0xE2822001,  // 0xC8: ADD R2,R2,#1
      0xE5802000,  // 0xCC: STR R2,[R0]
      0xE1C120B4,  // 0xD0: STRH R2,[R1,#4]  (DISPSTAT)
      0xE202303F,  // 0xD4: AND R3,R2,#0x3F
      0xE5C13301,  // 0xD8: STRB R3,[R1,#0x301]  (HALTCNT)
      0xEAFFFFF7,  // 0xDC: B 0xC0
  };
  std::memcpy(&image[0xC0], loop, sizeof loop);
  fuzzmemory::WriteFile(CartPath, image.data(), image.size());
}

void RunFrame() {
  QuitFlag = 0;
  MachineRunFrame();
  QuitFlag = 0;
}

// The machine's snapshot into image, whose memory is kept from input to input.
void Snapshot(std::vector<uint8_t>& image) {
  image.resize(kSnapBufferSize);
  image.resize(SaveState(image.data(), kSnapBufferSize));
}

bool Setup() {
  Verbose = 0;
  UseSound = 0;
  CPU7.Trap = 0xFFFFFFFF;
  CPU7.Trace = 0;
  std::atexit([] { FreeMachine(); });
  Check(InitMachine(), "machine start-up");
  WriteCartridge();
  Check(LoadCartridge(CartPath) != 0, "the cartridge must load");
  for (int i = 0; i < 3; ++i) RunFrame();
  StartMode = Mode;
  Snapshot(Base);
  Check(!Base.empty(), "base image");
  // The machine as every input finds it: the base image just loaded (a load
  // leaves some derived state of its own, so this is not Base byte for byte).
  Check(LoadState(Base.data(), static_cast<uint32_t>(Base.size()), 0, 0) == Base.size(), "base image loads");
  Snapshot(Reloaded);
  std::vector<uint8_t> again;
  Check(LoadState(Base.data(), static_cast<uint32_t>(Base.size()), 0, 0) == Base.size(), "base image loads");
  Snapshot(again);
  Check(again == Reloaded, "the base image reloads to the same machine");
  return true;
}

}  // namespace

// First byte: bit 0 the rest is the whole file as it stands; otherwise a valid
// header and the base image, changed by the rest read as (3-byte offset, value)
// pairs. Bit 1 cuts the image at an offset from the first pair; bit 2 writes
// gzip; bit 3 takes the header's chip sizes from the second byte; bit 4 a wrong
// version, bit 5 another cartridge's check byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t control = data[0];
  ++data;
  --size;

  // Buffers of a snapshot's size, kept: allocating them anew for every input
  // cost more than loading the snapshot.
  static std::vector<uint8_t> file, after;
  bool headerGood = false;
  bool headerKnown = true;
  if (control & 1) {
    file.assign(data, data + size);
    headerGood = file.size() >= 16 && std::memcmp(file.data(), "STD\x1A\x07", 5) == 0 &&
                 file[5] == RdPage[0x08000000 >> 14][0xBD] && FingerprintFits(file.data());
    // The reader inflates a plain file that is itself gzip data.
    headerKnown = (control & 4) || file.size() < 2 || file[0] != 0x1F || file[1] != 0x8B;
  } else {
    uint8_t header[16] = {'S', 'T', 'D', 0x1A, kStateVersion};
    header[5] = RdPage[0x08000000 >> 14][0xBD];
    header[6] = static_cast<uint8_t>(SRAMBits);
    header[7] = static_cast<uint8_t>(PROMBits);
    if ((control & 8) && size >= 1) {
      header[6] = static_cast<uint8_t>(14 + (data[0] & 15));
      header[7] = static_cast<uint8_t>(4 + (data[0] >> 4));
    }
    if (control & 16) header[4] = 0x06;
    if (control & 32) header[5] ^= 0x5A;
    headerGood = !(control & 48);
    file.assign(header, header + 16);
    file.insert(file.end(), Base.begin(), Base.end());
    uint8_t* image = file.data() + 16;
    for (size_t i = 1; i + 4 <= size; i += 4) {
      const uint32_t offset = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % Base.size();
      image[offset] = data[i + 3];
    }
    if ((control & 2) && size >= 4) file.resize(16 + (data[1] | data[2] << 8 | data[3] << 16) % Base.size());
  }

  // Stored, not compressed: deflating 700 KB cost more than the rest of an
  // input, and the reader's gzip path is the same for any stream.
  fuzzmemory::WriteFile(StatePath, file.data(), file.size(), control & 4, 0);

  const bool refused = headerKnown && !headerGood;
  const int live = LiveAllocations();
  const int loaded = LoadStateFile(StatePath);
  Check(LiveAllocations() == live, "the load left memory allocated");
  if (!headerKnown) {
    // Either outcome is fine; what it left is checked below when it loaded.
  } else if (refused) {
    Check(!loaded, "a refused header loaded");
    // Every input starts from the machine Base reloads to: taking a snapshot
    // before each input cost as much as the load.
    Snapshot(after);
    Check(after == Reloaded, "a refused file changed the machine");
  } else if (!loaded) {
    Check(IOHalf(VCOUNT) == 105 && CPU7.R[15] == 0x08000000, "a failed load must reset the machine");
  }
  if (loaded) {
    Check(Flash.Base == SRAMBuf, "Flash buffer");
    Check(Flash.Bank >= SRAMBuf && Flash.Bank + 0x10000 <= SRAMBuf + (size_t{1} << SRAMBits), "Flash bank");
    Check(EEPROM.Data == PROMBuf && EEPROM.Echo == DummyRAM, "EEPROM buffers");
    Check(RTC.Port == ROMImage + 0xC4, "clock port");
    Check(CPU7.Trap == 0xFFFFFFFF && !CPU7.Trace, "debugger settings");
    RunFrame();
  }
  // The next input starts from the same machine; a refused file has just been
  // shown to have left it so.
  Mode = StartMode;
  if (refused) return 0;
  Check(LoadState(Base.data(), static_cast<uint32_t>(Base.size()), 0, 0) == Base.size(),
        "base image reloads");
  return 0;
}
