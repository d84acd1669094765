// What the run loop, the ARM handlers and the THUMB decoder share: fetches, the
// CPU's own data reads, condition tests, banks and the forced exit.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "cpu/cpu.h"
#include "machine/bus.h"
#include "machine/ports.h"

// 4 x the number of set bits: the byte size of a block transfer's list.
inline constexpr std::array<uint8_t, 256> ListBytes = [] {
  std::array<uint8_t, 256> bytes{};
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(4 * __builtin_popcount(i));
  return bytes;
}();

// Bit f of entry c is set when condition c holds for the flags f = CPSR >> 28
// (N 8, Z 4, C 2, V 1). Condition 15 never holds.
inline constexpr std::array<uint16_t, 16> kConditionPass = [] {
  std::array<uint16_t, 16> table{};
  for (uint32_t f = 0; f < 16; ++f) {
    bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
    const bool pass[16] = {z,       !z,     c,      !c,           n,           !n,   v,    !v, c && !z,
                           !c || z, n == v, n != v, !z && n == v, z || n != v, true, false};
    for (uint32_t cond = 0; cond < 16; ++cond)
      if (pass[cond]) table[cond] |= static_cast<uint16_t>(1u << f);
  }
  return table;
}();

inline bool ConditionPassed(uint32_t cond, uint32_t cpsr) {
  return (kConditionPass[cond] >> (cpsr >> 28)) & 1;
}

// Instruction fetches read the page table directly: no BIOS protection, no
// side effects, only the wait cycles. The loops keep the current code page's
// host address and wait cycles, and look them up again only when R15 leaves
// the page (or is not aligned) or the bus resets FetchPage.
struct FetchCache {
  uintptr_t base = 0;  // host address of the page minus the page's console address
  int32_t wait = 0;
  const uint8_t* At(uint32_t pc) const { return reinterpret_cast<const uint8_t*>(base + pc); }
};

// Looks up the page of pc, whose fetches cost the given wait cycles, and
// returns its host memory; the data accesses of the code there are charged by
// its state's row of CodeTimings from now on. Pages that hold the debugger's
// trap address, and every page while tracing, are left untagged, so that the
// loops' fast path needs no debugger check.
inline const uint8_t* OpenFetchPage(const CpuState& cpu, uint32_t pc, FetchCache& cache,
                                    const uint8_t* waitCycles, const CodeTiming* timings) {
  uint32_t address = pc & 0x0FFFFFFF;
  const uint8_t* page = RdPage[address >> 14];
  cache.base = reinterpret_cast<uintptr_t>(page) - (pc & 0xFFFFC000);
  cache.wait = waitCycles[address >> 24];
  Timing = timings[address >> 24];
  bool watched = cpu.Trace || (cpu.Trap >> 14) == (pc >> 14);
  FetchPage = watched ? kNoFetchPage : pc & 0xFFFFC000;
  return page;
}

// The CPU's single loads: the bus reads without the unaligned-access
// messages, charged as a whole load instruction's data side (its N access, its
// internal cycle and what it does to the next fetch; see CodeTiming).
[[gnu::always_inline]] inline uint32_t CpuLoadWord(uint32_t address) {
  return ReadWordAt<false>(address, Timing.load32);
}
[[gnu::always_inline]] inline uint32_t CpuLoadHalf(uint32_t address) {
  return ReadHalfAt<false>(address, Timing.load16);
}
[[gnu::always_inline]] inline uint32_t CpuLoadByte(uint32_t address) {
  return ReadByteAt(address, Timing.load16);
}

// Single stores are the bus writes themselves, with their plain-memory case
// inline, charged as a store instruction's data side.
[[gnu::always_inline]] inline void CpuStoreWord(uint32_t address, uint32_t value) {
  WriteWordAt(address, value, Timing.store32);
}
[[gnu::always_inline]] inline void CpuStoreHalf(uint32_t address, uint32_t value) {
  WriteHalfAt(address, value, Timing.store16);
}
[[gnu::always_inline]] inline void CpuStoreByte(uint32_t address, uint32_t value) {
  WriteByteAt(address, value, Timing.store16);
}

// k internal cycles of an instruction that leaves R15 alone (k below 8).
// These charge the running record itself, as fetches do: through the
// handler's own reference the loops keep their registers.
inline void ChargeInternal(CpuState& cpu, uint32_t k) {
  cpu.ICOUNT -= Timing.idle[k];
}

// A jump's pipeline refill at its target; relative branches stay in their
// code's region.
inline void ChargeRefill(CpuState& cpu) {
  cpu.ICOUNT -= Timing.refill;
}
inline void ChargeRefillAt(CpuState& cpu, uint32_t target, const uint8_t* refill) {
  cpu.ICOUNT -= refill[(target >> 24) & 15];
}

// The multiplier's internal cycles: 1 to 4 by how many of Rs's top three
// bytes hold more than sign bits (Signed) or zeros.
template <bool Signed>
inline uint32_t MultiplySteps(uint32_t rs) {
  uint32_t bits = Signed ? rs ^ static_cast<uint32_t>(static_cast<int32_t>(rs) >> 31) : rs;
  return (39 - static_cast<uint32_t>(std::countl_zero(bits | 1))) >> 3;
}

// A block transfer's first word is non-sequential, and the instruction's
// internal cycle (loads) and next fetch go with it: what that costs beyond the
// sequential time of the word at address.
inline uint32_t BlockStartExtra(uint32_t address, bool reading) {
  uint32_t region = (address >> 24) & 15;
  return static_cast<uint32_t>(reading ? Timing.blockLoad[region] : Timing.blockStore[region]);
}

// Block transfers move whole words at ascending word addresses. When the
// block lies in one page of plain memory the page is looked up once (and the
// wait cycles of all its words charged at once); otherwise each word takes the
// general path. value(i) gives register i's word; store(i, word) takes it.
inline uint8_t* PlainRun(uint32_t address, uint32_t bytes, uint8_t* const* pages, bool reading) {
  uint32_t first = address & 0x0FFFFFFF;
  // An empty list (bytes 0) moves nothing on either path, so it needs no test
  // of its own; the last word's address may leave the masked space, which
  // counts as leaving the page.
  if (((first ^ (first + bytes - 4)) >> 14) != 0) return nullptr;
  uint32_t region = first >> 24;
  if (reading ? BIOSProtected(first) : ((kSpecialWriteRegions >> region) & 1) != 0) return nullptr;
  Charge(bytes / 4 * WaitCycles32[region] + BlockStartExtra(first, reading));
  return pages[first >> 14] + (first & 0x3FFC);
}

// The general path of a block transfer, word by word through the bus; kept out
// of line so that the plain-memory path stays small.
template <typename Value>
[[gnu::noinline]] void StoreWordsGeneral(uint32_t address, uint32_t list, Value value) {
  Charge(BlockStartExtra(address, false));
  for (; list; list &= list - 1, address += 4)
    WriteWordAt(address, value(static_cast<uint32_t>(std::countr_zero(list))));
}

template <typename Store>
[[gnu::noinline]] void LoadWordsGeneral(uint32_t address, uint32_t list, Store store) {
  Charge(BlockStartExtra(address, true));
  for (; list; list &= list - 1, address += 4)
    store(static_cast<uint32_t>(std::countr_zero(list)), ReadWordAt<false>(address));
}

template <typename Value>
[[gnu::always_inline]] inline void StoreWords(uint32_t address, uint32_t list, uint32_t bytes, Value value) {
  if (uint8_t* host = PlainRun(address, bytes, WrPage, false)) [[likely]] {
    for (; list; list &= list - 1, host += 4)
      StoreWord(host, value(static_cast<uint32_t>(std::countr_zero(list))));
  } else {
    StoreWordsGeneral(address, list, value);
  }
}

template <typename Store>
[[gnu::always_inline]] inline void LoadWords(uint32_t address, uint32_t list, uint32_t bytes, Store store) {
  if (const uint8_t* host = PlainRun(address, bytes, RdPage, true)) [[likely]] {
    for (; list; list &= list - 1, host += 4)
      store(static_cast<uint32_t>(std::countr_zero(list)), LoadWord(host));
  } else {
    LoadWordsGeneral(address, list, store);
  }
}

// Leaves the inner loop after the current instruction without losing cycles:
// the budget is parked and given back by the loop. A second request while one
// is pending must not overwrite the parked budget.
inline void ForceExit(CpuState& cpu) {
  if (cpu.ForcedExit) return;
  cpu.ForcedExit = 1;
  cpu.ISaved = cpu.ICOUNT;
  cpu.ICOUNT = 0;
}

// The current mode's SPSR, or null in modes that have none.
inline uint32_t* CurrentSPSR(CpuState& cpu) {
  switch (cpu.CPSR & kModeBits) {
    case kCpuFIQ: return &cpu.SPSR_fiq;
    case kCpuIRQ: return &cpu.SPSR_irq;
    case kCpuSVC: return &cpu.SPSR_svc;
    case kCpuAbort: return &cpu.SPSR_abt;
    case kCpuUndef: return &cpu.SPSR_und;
    default: return nullptr;
  }
}

// USER and SYSTEM mode run on the user registers themselves.
inline bool InUserBank(const CpuState& cpu) {
  uint32_t mode = cpu.CPSR & kModeBits;
  return mode == kCpuUser || mode == kCpuSystem;
}

// Where register i of USER mode is kept while a mode with its own banks is
// current: R13 and R14 in their bank, and in FIQ mode R8-R12 as well.
inline uint32_t& UserRegister(CpuState& cpu, uint32_t i) {
  if (i == 13) return cpu.R13_usr;
  if (i == 14) return cpu.R14_usr;
  if (i >= 8 && i <= 12 && (cpu.CPSR & kModeBits) == kCpuFIQ) return cpu.R8_other[i - 8];
  return cpu.R[i];
}

// The debugger check before an instruction. Returns true when the debugger
// asks to stop the emulation.
inline bool DebugStop(CpuState& cpu) {
  if (cpu.R[15] == cpu.Trap)
    cpu.Trace = 1;
  else if (!cpu.Trace)
    return false;
  return Ports.enterDebugger(cpu) == 0;
}

// A zero result has no sign bit, so N and Z are one choice (a conditional move).
inline uint32_t NZFlags(uint32_t result) {
  return result == 0 ? kFlagZ : result & kFlagN;
}

// The arithmetic operations with N, Z, C and V as the ARM sets them: C is the
// carry out of an addition and NOT borrow of a subtraction, V the signed
// overflow. The host's carry and overflow detection does the bit work; C and V
// are joined into two bits before the one shift into place.
inline uint32_t NZCV(uint32_t result, bool carry, bool overflow) {
  return NZFlags(result) | (static_cast<uint32_t>(carry) * 2 + static_cast<uint32_t>(overflow)) << 28;
}

inline uint32_t Add(uint32_t a, uint32_t b, uint32_t& flags) {
  uint32_t r;
  int32_t signedResult;
  bool carry = __builtin_add_overflow(a, b, &r);
  bool overflow = __builtin_add_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &signedResult);
  flags = NZCV(r, carry, overflow);
  return r;
}

inline uint32_t Sub(uint32_t a, uint32_t b, uint32_t& flags) {
  uint32_t r;
  int32_t signedResult;
  bool borrow = __builtin_sub_overflow(a, b, &r);
  bool overflow = __builtin_sub_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &signedResult);
  flags = NZCV(r, !borrow, overflow);
  return r;
}

// a + b + carry (carry 0 or 1).
inline uint32_t AddCarry(uint32_t a, uint32_t b, uint32_t carry, uint32_t& flags) {
  uint32_t sum, r;
  int32_t signedSum, signedResult;
  bool carry1 = __builtin_add_overflow(a, b, &sum);
  bool carry2 = __builtin_add_overflow(sum, carry, &r);
  bool overflow1 = __builtin_add_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &signedSum);
  bool overflow2 = __builtin_add_overflow(signedSum, static_cast<int32_t>(carry), &signedResult);
  flags = NZCV(r, carry1 | carry2, overflow1 ^ overflow2);
  return r;
}

// a - b - NOT carry, which is a + NOT b + carry.
inline uint32_t SubCarry(uint32_t a, uint32_t b, uint32_t carry, uint32_t& flags) {
  return AddCarry(a, ~b, carry, flags);
}

// The budget that instruction fetches charge: the running record's. The
// console CPU's loops name CPU7 itself, whose fixed address they handle better
// than a reference (another record, the DS mode's ARM9, runs the other form).
template <bool Console>
[[gnu::always_inline]] inline int32_t& FetchBudget(CpuState& cpu) {
  if constexpr (Console)
    return CPU7.ICOUNT;
  else
    return cpu.ICOUNT;
}

// Inner loops of the two instruction sets, for the console CPU or another
// record; both return false when the debugger stops the emulation.
template <bool Console>
bool RunARM(CpuState& cpu);
template <bool Console>
bool RunTHUMB(CpuState& cpu);
