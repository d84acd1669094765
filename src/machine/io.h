// The I/O register block and its one write routine. WrIO routes each register
// to the unit that owns it (video, sound, DMA, timers); the unit stores the
// value and keeps its derived state beside it. Interrupts, wait states, halt
// and the serial and keypad registers are the machine's own.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/registers.h"

// 16-bit register write; address in region 4, only bits 1..11 used.
void WrIO(uint32_t address, uint32_t value);
// A byte write: merged with the other byte of its register as stored now.
void WrIOByte(uint32_t address, uint32_t byte);

// HALTCNT (the byte after POSTFLG): bit 7 asks for Stop instead of Halt. A
// halted CPU wakes up on any interrupt enabled in IE; a stopped one only on the
// keypad, the cartridge or the serial port (the clocks keep running here).
constexpr uint32_t kHaltStopBit = 0x8000;
constexpr uint32_t kHaltWakeUp = 0x3FFF;                    // every interrupt source
constexpr uint32_t kStopWakeUp = 0x1000 | 0x2000 | 0x0080;  // keypad, cartridge, serial

// At the start of a slice of a halted CPU: false (and the halt over) when an
// interrupt it waits for is flagged in IE and IF, so that the slice runs;
// otherwise the slice's budget is spent without running anything, and true.
bool HaltedSlice(CpuState& cpu);

// Little-endian halfword access to the register block by offset.
inline uint16_t IOHalf(uint32_t offset) {
  return static_cast<uint16_t>(IO[offset] | IO[offset + 1] << 8);
}
inline void SetIOHalf(uint32_t offset, uint32_t value) {
  IO[offset] = static_cast<uint8_t>(value);
  IO[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The interrupt request the CPU sees: ISWITCH AND IFLAGS while IMASTER bit 0 is set.
uint32_t PendingInterrupts();
