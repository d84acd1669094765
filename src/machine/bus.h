// The bus: 16 KB page tables, wait cycles and the access rules of each region.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/endian.h"
#include "cart/cart.h"
#include "cart/eeprom.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/scanline.h"

constexpr int kPageCount = 262144;  // 16 KB pages over the full 32-bit space

extern uint8_t* RdPage[kPageCount];
extern uint8_t* WrPage[kPageCount];
extern uint8_t WaitCycles16[16];
extern uint8_t WaitCycles32[16];
// The cartridge bus charges its first-access wait states to an access that
// does not follow on from the one before; everywhere else N and S cost the
// same. The tables above hold the sequential times (DMA and the BIOS calls
// move runs of units); these the non-sequential ones.
extern uint8_t WaitCycles16N[16];
extern uint8_t WaitCycles32N[16];
// A jump refills the pipeline: one N and one S fetch at the target, by region.
extern uint8_t RefillCycles16[16];
extern uint8_t RefillCycles32[16];

// What the CPU's data accesses and internal cycles cost while code runs from
// one region in one state, folded with what they do to the next opcode fetch:
// after a store (and, on the cartridge with the prefetch buffer off, after
// any instruction with an internal cycle) that fetch is non-sequential; with
// the buffer on, the cartridge keeps fetching opcodes while the CPU is busy
// elsewhere, and the next fetch finds its opcode (or part of the wait) done.
// Charged in place of the bus tables, so that the handlers pay one lookup.
struct CodeTiming {
  int8_t load16[16], load32[16];    // N access, 1 internal cycle, the next fetch
  int8_t store16[16], store32[16];  // N access, the next fetch
  // What a block transfer's first word (with the rest of the instruction)
  // costs beyond a sequential word: the load and store entries less S.
  int8_t blockLoad[16], blockStore[16];
  int8_t idle[8];                   // k internal cycles, the next fetch
  int8_t refill;                    // a jump within the region: N + S fetch
};
// [0] ARM, [1] THUMB, by code region; SetWaitStates fills them.
extern CodeTiming CodeTimings[2][16];
// A copy of the entry for the code the CPU runs now, made when its fetch page
// opens: at a fixed address, the handlers reach it without a pointer.
extern CodeTiming Timing;
extern uint32_t BIOSLatch;
extern uint32_t BIOSFetch;
// What BIOSFetch becomes while an interrupt is taken (the BIOS's handler is
// running) and once the CPU has left IRQ mode again.
constexpr uint32_t kBIOSFetchInIRQ = 0x13C;
constexpr uint32_t kBIOSFetchAfterIRQ = 0x144;
// ... and once a BIOS call has returned.
constexpr uint32_t kBIOSFetchAfterSWI = 0x190;

constexpr uint32_t kDefaultBIOSLatch = 0xF8007F06;

// The CPU loops keep the host pointer and wait cycles of the page they fetch
// from; this is the tag of that page (R15 >> 14). MapPages and SetWaitStates
// reset it so that a changed mapping is picked up at the next fetch.
extern uint32_t FetchPage;
constexpr uint32_t kNoFetchPage = 0xFFFFFFFF;

uint32_t RdARM(uint32_t address);
uint32_t WRdARM(uint32_t address);
uint32_t QRdARM(uint32_t address);
void WrARM(uint32_t address, uint32_t value);
void WWrARM(uint32_t address, uint32_t value);
void QWrARM(uint32_t address, uint32_t value);
// What count WWrARM calls do from address, each step bytes (within 28 bits)
// after the last and its value increment more (a cheat slide: up to 65535
// writes). Runs through plain memory skip the bus's per-write tests; in
// palette and sprite RAM only the last 1 KB's worth of a run's writes can leave
// a value, so only those are stored; registers and the cartridge go through
// the bus.
void WriteHalfRun(uint32_t address, uint32_t value, uint32_t count, uint32_t step, uint32_t increment);
uint32_t QPeekARM(uint32_t address);
uint32_t WPeekARM(uint32_t address);
void MapPages(uint8_t* buffer, uint32_t size, uint32_t base, uint32_t span, int writable);
void SetWaitStates(uint32_t wscont);
// Maps VRAM 0x18000-0x1BFFF (in every 128 KB) for a display mode: a mirror of
// 0x10000-0x13FFF in the tiled modes, nothing (reads 0, writes dropped) in the
// bitmap modes, where the background owns that bank.
void MapSpriteMirror(uint32_t displayMode);

// ---------------------------------------------------------------------------
// The read paths, shared by the bus reads above and the CPU's own data reads.
// The host is little-endian (the machine refuses to start otherwise), so the
// console's bytes are read in place (base/endian.h).

// Regions 9, 11, 13 and 15 past the end of the ROM image answer 16-bit accesses
// with the serial EEPROM. The address is already masked to 28 bits.
inline bool InEEPROMWindow(uint32_t address) {
  return (address & 0x09000000) == 0x09000000 && address >= 0x08000000 + ROMSize;
}

// BIOS memory is readable only by code running inside the BIOS.
inline bool BIOSProtected(uint32_t address) {
  return address < 0x4000 && CPU7.R[15] >= 0x4000;
}

// The timer counters are brought up to date only when they are read. Only
// 16-bit reads (the registers' width) do it: a test on the word and byte fast
// paths would cost every load of the CPU loops.
inline bool IsTimerRegister(uint32_t address) {
  return (address & 0x0FFFFFF0) == 0x04000100;
}
inline void BeforeIORead(uint32_t address) {
  if (IsTimerRegister(address)) [[unlikely]]
    SyncTimers();
}

// Charges wait cycles to the budget. BIOS calls with 32-bit counts can charge
// more than 2^31 cycles in one go, so the budget wraps instead of overflowing.
inline void Charge(uint32_t cycles) {
  CPU7.ICOUNT = static_cast<int32_t>(static_cast<uint32_t>(CPU7.ICOUNT) - cycles);
}

// Report selects the unaligned-access messages, which only the bus reads print.
// The accesses charge costs[region]: the bus's own tables by default, the CPU's
// handlers their code's CodeTiming.
template <bool Report, typename Cost = uint8_t>
[[gnu::always_inline]] inline uint32_t ReadWordAt(uint32_t address, const Cost* costs = WaitCycles32) {
  address &= 0x0FFFFFFF;
  Charge(costs[address >> 24]);
  // Aligned and past the BIOS (page 0): plain memory, whatever the region. The
  // page number serves both the BIOS test and the lookup.
  uint32_t page = address >> 14;
  if (!(address & 3) && page != 0) [[likely]]
    return LoadWord(RdPage[page] + (address & 0x3FFC));
  if constexpr (Report) {
    if ((address & 3) && Logging(kVerboseMemory))
      Print("MEM: Unaligned QRdARM(%08X) (PC=%08X)\n", address, CPU7.R[15]);
  }
  uint32_t word;
  if (BIOSProtected(address)) [[unlikely]]
    word = BIOSLatch;
  else
    word = LoadWord(RdPage[page] + (address & 0x3FFC));
  return std::rotr(word, (address & 3) * 8);
}

// Work RAM (regions 2 and 3) at an address aligned to the mask: plain memory.
// One test covers the region and the alignment.
template <uint32_t AlignMask>
inline bool PlainWorkRAM(uint32_t address) {
  return (address & (0x0E000000 | AlignMask)) == 0x02000000;
}

template <bool Report, typename Cost = uint8_t>
[[gnu::always_inline]] inline uint32_t ReadHalfAt(uint32_t address, const Cost* costs = WaitCycles16) {
  address &= 0x0FFFFFFF;
  Charge(costs[address >> 24]);
  if (PlainWorkRAM<1>(address)) [[likely]]
    return LoadHalf(RdPage[address >> 14] + (address & 0x3FFE));
  if constexpr (Report) {
    if ((address & 1) && Logging(kVerboseMemory))
      Print("MEM: Unaligned WRdARM(%08X) (PC=%08X)\n", address, CPU7.R[15]);
  }
  if (InEEPROMWindow(address)) [[unlikely]]
    return RdEEPROM(EEPROM) & 0xFF;
  BeforeIORead(address);
  if (BIOSProtected(address)) [[unlikely]] {
    uint32_t latch = std::rotr(BIOSLatch, (address & 3) * 8);
    return latch & ((address & 1) ? 0xFF0000FF : 0x0000FFFF);
  }
  uint32_t half = LoadHalf(RdPage[address >> 14] + (address & 0x3FFE));
  return (address & 1) ? (half >> 8) | (half << 24) : half;
}

template <typename Cost = uint8_t>
[[gnu::always_inline]] inline uint32_t ReadByteAt(uint32_t address, const Cost* costs = WaitCycles16) {
  address &= 0x0FFFFFFF;
  Charge(costs[address >> 24]);
  if (BIOSProtected(address)) [[unlikely]]
    return (BIOSLatch >> ((address & 3) * 8)) & 0xFF;
  return RdPage[address >> 14][address & 0x3FFF];
}

// ---------------------------------------------------------------------------
// The write paths: plain memory is stored in place, everything else (and every
// access that must be reported) goes to the out-of-line rules of bus.cpp,
// which get the masked address after the wait cycles were charged.

void WriteWordSpecial(uint32_t address, uint32_t value);
void WriteHalfSpecial(uint32_t address, uint32_t value);
void WriteByteSpecial(uint32_t address, uint32_t value);

// I/O (4), palette (5) and sprite RAM (7) are never plain for 16/32-bit writes.
constexpr uint32_t kSpecialWriteRegions = 1u << 4 | 1u << 5 | 1u << 7;

template <typename Cost = uint8_t>
[[gnu::always_inline]] inline void WriteWordAt(uint32_t address, uint32_t value, const Cost* costs = WaitCycles32) {
  address &= 0x0FFFFFFF;
  uint32_t region = address >> 24;
  Charge(costs[region]);
  if (PlainWorkRAM<3>(address)) [[likely]] {
    StoreWord(WrPage[address >> 14] + (address & 0x3FFC), value);
    return;
  }
  if (((kSpecialWriteRegions >> region) & 1) || ((address & 3) && Logging(kVerboseMemory))) [[unlikely]] {
    WriteWordSpecial(address, value);
    return;
  }
  StoreWord(WrPage[address >> 14] + (address & 0x3FFC), value);
}

template <typename Cost = uint8_t>
[[gnu::always_inline]] inline void WriteHalfAt(uint32_t address, uint32_t value, const Cost* costs = WaitCycles16) {
  address &= 0x0FFFFFFF;
  uint32_t region = address >> 24;
  Charge(costs[region]);
  if (PlainWorkRAM<1>(address)) [[likely]] {
    StoreHalf(WrPage[address >> 14] + (address & 0x3FFE), value);
    return;
  }
  if (((kSpecialWriteRegions >> region) & 1) || InEEPROMWindow(address) ||
      (address & 0x0FFFFFF0) == 0x080000C0 || ((address & 1) && Logging(kVerboseMemory))) [[unlikely]] {
    WriteHalfSpecial(address, value);
    return;
  }
  StoreHalf(WrPage[address >> 14] + (address & 0x3FFE), value);
}

// Only work RAM takes bytes as they are.
template <typename Cost = uint8_t>
[[gnu::always_inline]] inline void WriteByteAt(uint32_t address, uint32_t value, const Cost* costs = WaitCycles16) {
  address &= 0x0FFFFFFF;
  Charge(costs[address >> 24]);
  if ((address & 0x0E000000) != 0x02000000) [[unlikely]] {
    WriteByteSpecial(address, value);
    return;
  }
  WrPage[address >> 14][address & 0x3FFF] = static_cast<uint8_t>(value);
}
