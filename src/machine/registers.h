// The I/O registers by offset in the register block: the one list every unit
// and test uses. Names are the program's own labels where it has them
// (DISPCONT, ISWITCH, ...), the hardware's otherwise.
#pragma once

#include <cstdint>

enum : uint32_t {
  // Display (the video unit)
  DISPCONT = 0x000,
  DISPSTAT = 0x004,
  VCOUNT = 0x006,
  BG0CONT = 0x008,
  BG1CONT = 0x00A,
  BG2CONT = 0x00C,
  BG3CONT = 0x00E,
  BG0HOFS = 0x010,  // HOFS, VOFS per background, 4 bytes apart
  BG0VOFS = 0x012,
  BG2PA = 0x020,
  BG2PB = 0x022,
  BG2PC = 0x024,
  BG2PD = 0x026,
  BG2X_L = 0x028,  // BG2X_L/H, BG2Y_L/H
  BG2Y_H = 0x02E,
  BG3PA = 0x030,
  BG3PD = 0x036,
  BG3X_L = 0x038,
  BG3Y_H = 0x03E,
  WIN0H = 0x040,
  WIN1H = 0x042,
  WIN0V = 0x044,
  WIN1V = 0x046,
  WININ = 0x048,
  WINOUT = 0x04A,
  MOSAIC = 0x04C,
  BLDCONT = 0x050,
  BLDALPHA = 0x052,
  BLDY = 0x054,

  // Sound (the sound unit); the tone chip sees them from SOUND1CNT_L on
  SOUND1CNT_L = 0x060,
  SOUND1CNT_H = 0x062,
  SOUND1CNT_X = 0x064,
  SOUND2CNT_L = 0x068,
  SOUND2CNT_H = 0x06C,
  SOUND3CNT_L = 0x070,
  SOUND3CNT_H = 0x072,
  SOUND3CNT_X = 0x074,
  SOUND4CNT_L = 0x078,
  SOUND4CNT_H = 0x07C,
  SOUNDCNT_L = 0x080,
  SOUNDCNT_H = 0x082,
  SOUNDCNT_X = 0x084,
  SOUNDBIAS = 0x088,
  WAVE_RAM = 0x090,
  WAVE_RAM_END = 0x09E,
  FIFO_A = 0x0A0,  // FIFO_A_L/H, then FIFO_B_L/H
  FIFO_B_H = 0x0A6,

  // DMA, 12 bytes a channel: SAD, DAD, CNT_L, CNT_H
  DMA0SAD = 0x0B0,
  DMA0CNT_L = 0x0B8,
  DMA0CNT_H = 0x0BA,
  DMA1CNT_H = 0x0C6,
  DMA2CNT_H = 0x0D2,
  DMA3CNT_H = 0x0DE,

  // Timers, 4 bytes a timer: CNT_L (reload / counter), CNT_H (control)
  TM0CNT_L = 0x100,
  TM0CNT_H = 0x102,
  TM3CNT_H = 0x10E,

  SIOCNT = 0x128,
  KEYSTAT = 0x130,
  KEYCONT = 0x132,
  RCNT = 0x134,
  EXTKEYIN = 0x136,  // Nintendo DS: X, Y, pen and hinge

  ISWITCH = 0x200,
  IFLAGS = 0x202,
  WSCONT = 0x204,
  IMASTER = 0x208,
  POSTFLG = 0x300,  // POSTFLG in the low byte, HALTCNT in the high byte

  // Nintendo DS only
  IPCSYNC = 0x180,
  DIVCNT = 0x280,
  DIV_NUMER = 0x290,
  DIV_DENOM = 0x298,
  DIV_RESULT = 0x2A0,
  DIVREM_RESULT = 0x2A8,
  SQRTCNT = 0x2B0,
  SQRT_RESULT = 0x2B4,
  SQRT_PARAM = 0x2B8,
};

// Where the register block lies in the address space.
constexpr uint32_t kIOBase = 0x04000000;

// Bytes between the register groups of consecutive channels.
constexpr uint32_t kDMARegsStride = 12;
constexpr uint32_t kTimerRegsStride = 4;

// DMA channel x's registers start at DMA0SAD + 12 x.
constexpr uint32_t DMARegs(int channel) {
  return DMA0SAD + kDMARegsStride * static_cast<uint32_t>(channel);
}
constexpr uint32_t DMAControlReg(int channel) {
  return DMARegs(channel) + (DMA0CNT_H - DMA0SAD);
}
constexpr uint32_t TimerReg(int timer) {
  return TM0CNT_L + kTimerRegsStride * static_cast<uint32_t>(timer);
}
constexpr uint32_t TimerControlReg(int timer) {
  return TM0CNT_H + kTimerRegsStride * static_cast<uint32_t>(timer);
}
static_assert(DMAControlReg(3) == DMA3CNT_H && TimerControlReg(3) == TM3CNT_H);

// The tone chip's own register block starts at SOUND1CNT_L.
constexpr uint32_t ToneRegister(uint32_t offset) {
  return offset - SOUND1CNT_L;
}
