// The ARM CPU record and its run loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The record is stored byte for byte in snapshots, so its layout is a file format.
struct CpuState {
  uint32_t CPSR;
  uint32_t R[16];
  // The interrupts (IE bits) that end a HALTCNT wait; 0 while the CPU runs.
  // Older snapshots leave this word zero.
  uint32_t Halted;
  uint32_t R13_usr, R14_usr;
  uint32_t SPSR_svc, R13_svc, R14_svc;
  uint32_t SPSR_abt, R13_abt, R14_abt;
  uint32_t SPSR_irq, R13_irq, R14_irq;
  uint32_t SPSR_und, R13_und, R14_und;
  uint32_t SPSR_fiq;
  // FIQ mode has its own R8-R14. R8_fiq..R14_fiq are kept here while another
  // mode is current, and the other modes' R8-R12 in R8_other while FIQ is.
  // Both sit in words that older snapshots leave zero.
  uint32_t R8_fiq[7];
  uint32_t R8_other[5];
  uint32_t ReservedC[11];
  uint32_t CP15[16];
  uint32_t IRequest;
  int32_t IPeriod;
  int32_t ICOUNT;
  int32_t ISaved;
  uint8_t ForcedExit;
  uint8_t ARM9;
  uint8_t Trace;
  uint8_t Padding1;
  uint32_t Trap;
  uint8_t LogIllegal;
  uint8_t Padding2[3];
};

static_assert(sizeof(CpuState) == 316);
static_assert(offsetof(CpuState, CPSR) == 0);
static_assert(offsetof(CpuState, R) == 4);
static_assert(offsetof(CpuState, Halted) == 68);
static_assert(offsetof(CpuState, R13_usr) == 72);
static_assert(offsetof(CpuState, R14_usr) == 76);
static_assert(offsetof(CpuState, SPSR_svc) == 80);
static_assert(offsetof(CpuState, R13_svc) == 84);
static_assert(offsetof(CpuState, R14_svc) == 88);
static_assert(offsetof(CpuState, SPSR_abt) == 92);
static_assert(offsetof(CpuState, R13_abt) == 96);
static_assert(offsetof(CpuState, R14_abt) == 100);
static_assert(offsetof(CpuState, SPSR_irq) == 104);
static_assert(offsetof(CpuState, R13_irq) == 108);
static_assert(offsetof(CpuState, R14_irq) == 112);
static_assert(offsetof(CpuState, SPSR_und) == 116);
static_assert(offsetof(CpuState, R13_und) == 120);
static_assert(offsetof(CpuState, R14_und) == 124);
static_assert(offsetof(CpuState, SPSR_fiq) == 128);
static_assert(offsetof(CpuState, R8_fiq) == 132);
static_assert(offsetof(CpuState, R8_other) == 160);
static_assert(offsetof(CpuState, ReservedC) == 180);
static_assert(offsetof(CpuState, CP15) == 224);
static_assert(offsetof(CpuState, IRequest) == 288);
static_assert(offsetof(CpuState, IPeriod) == 292);
static_assert(offsetof(CpuState, ICOUNT) == 296);
static_assert(offsetof(CpuState, ISaved) == 300);
static_assert(offsetof(CpuState, ForcedExit) == 304);
static_assert(offsetof(CpuState, ARM9) == 305);
static_assert(offsetof(CpuState, Trace) == 306);
static_assert(offsetof(CpuState, Trap) == 308);
static_assert(offsetof(CpuState, LogIllegal) == 312);

extern CpuState CPU7;  // the console's ARM7TDMI
extern CpuState CPU9;  // reset as an ARM9; run only in Nintendo DS mode

// CPSR bits.
constexpr uint32_t kFlagN = 1u << 31;
constexpr uint32_t kFlagZ = 1u << 30;
constexpr uint32_t kFlagC = 1u << 29;
constexpr uint32_t kFlagV = 1u << 28;
constexpr uint32_t kFlagI = 1u << 7;  // IRQ disabled
constexpr uint32_t kFlagF = 1u << 6;
constexpr uint32_t kFlagT = 1u << 5;  // THUMB state
constexpr uint32_t kModeBits = 0x1F;

// Processor modes (CPSR bits 4..0).
enum : uint32_t {
  kCpuUser = 0x10,
  kCpuFIQ = 0x11,
  kCpuIRQ = 0x12,
  kCpuSVC = 0x13,
  kCpuAbort = 0x17,
  kCpuUndef = 0x1B,
  kCpuSystem = 0x1F,
};

void ResetCoreARM(CpuState& cpu, uint8_t arm9);
uint32_t ExecuteARM(CpuState& cpu);
void WrCPSR(CpuState& cpu, uint32_t value);
void RaiseIntARM(CpuState& cpu, uint32_t request);
void BadOpARM(CpuState& cpu, uint32_t opcode);

// The CPU block of a snapshot (kSnapCPUSize bytes): CPU7 as it lies in memory.
// An image is checked before anything is taken from it; a load keeps this
// session's debugger trap and trace.
void SaveCpuBlock(uint8_t* block);
bool CpuBlockPlausible(const uint8_t* block);
void LoadCpuBlock(const uint8_t* block);

// The cycles left in the running slice, counting what a forced exit parked in
// ISaved: the slice's time does not jump when something asks the loop to stop.
inline int64_t BudgetLeft(const CpuState& cpu) {
  return int64_t{cpu.ICOUNT} + (cpu.ForcedExit ? cpu.ISaved : 0);
}

// The ARM handler table, indexed by ARMIndex(opcode). Every handler is
// specialised for the bits its index fixes.
using ARMHandler = void (*)(CpuState& cpu, uint32_t opcode);
extern const std::array<ARMHandler, 4096> ARMOps;
constexpr uint32_t ARMIndex(uint32_t opcode) {
  return ((opcode >> 4) & 0xF) << 8 | ((opcode >> 20) & 0xFF);
}

// Coprocessor 15 of an ARM9 record: MRC and MCR in SYSTEM mode. Returns 1 when
// the instruction was carried out, 0 when it was reported as unrecognized.
uint32_t CP15ARM(CpuState& cpu, uint32_t opcode);
