/* HALTCNT and the BIOS Halt call: the CPU sleeps until an interrupt enabled in
   IE is flagged in IF (whatever IME says), then goes on after the write; with
   one flagged already it does not sleep at all. Timer 2 (64 cycles a tick)
   measures each sleep. POSTFLG stays set once set. */
#include "irq_counts.h"

#define REG_POSTFLG_BYTE (*(volatile uint8_t *)0x04000300)
#define REG_HALT_WORD REG16(0x04000300)

#define TICK_CYCLES 64
#define LINE_CYCLES 1232
/* Interrupts are seen at the end of the half line they happen in. */
#define LATE_TICKS (LINE_CYCLES / TICK_CYCLES)

static uint16_t now(void) {
  return REG_TM2CNT_L;
}

static uint32_t since(uint16_t start) {
  return (uint16_t)(REG_TM2CNT_L - start);
}

/* Waits for the start of the line, then clears every flag. */
static void at_line(uint32_t line) {
  while (REG_VCOUNT == line) {
  }
  while (REG_VCOUNT != line) {
  }
  REG_IF = 0xFFFF;
}

/* Waits for the VBlank flag (enabled in DISPSTAT) and leaves it set. */
static void vblank_flagged(void) {
  REG_DISPSTAT = 0x0008;
  at_line(100);
  while (!(REG_IF & IRQ_VBLANK)) {
  }
}

static void bios_halt(void) {
  __asm__ volatile("swi 0x02" ::: "r0", "r1", "r2", "r3", "memory");
}

/* From line 100 the next VBlank is 60 lines away: the flag rises as line 160
   begins. */
static int vblank_sleep(uint32_t test_case, int through_bios) {
  REG_IME = 0;
  REG_DISPSTAT = 0x0008;
  REG_IE = IRQ_VBLANK;
  at_line(100);
  uint16_t start = now();
  if (through_bios)
    bios_halt();
  else
    REG_HALTCNT_BYTE = 0;
  uint32_t line = REG_VCOUNT;
  uint32_t ticks = since(start);
  return check(test_case, line, 160) &
         check_range(test_case + 1, ticks, 60 * LINE_CYCLES / TICK_CYCLES - LATE_TICKS,
                     60 * LINE_CYCLES / TICK_CYCLES + LATE_TICKS);
}

/* The VBlank flag stays set and enabled: no write sleeps. */
static int no_sleep_when_flagged(uint32_t test_case, int through_bios) {
  REG_IME = 0;
  REG_IE = IRQ_VBLANK;
  vblank_flagged();
  uint16_t start = now();
  for (int i = 0; i < 20; ++i) {
    if (through_bios)
      bios_halt();
    else
      REG_HALTCNT_BYTE = 0;
  }
  return check_range(test_case, since(start), 0, 40);
}

int main(void) {
  report_start();
  REG_TM2CNT_L = 0;
  REG_TM2CNT_H = 0x0081;

  int ok = vblank_sleep(1, 0);
  ok &= vblank_sleep(3, 1);
  ok &= no_sleep_when_flagged(5, 0);
  ok &= no_sleep_when_flagged(6, 1);

  /* Timer 1 alone wakes the CPU, 200 ticks of 64 cycles after it starts. */
  REG_IME = 0;
  REG_DISPSTAT = 0;
  REG_IE = IRQ_TIMER1;
  at_line(20);
  REG_TM1CNT_L = (uint16_t)(0x10000 - 200);
  REG_TM1CNT_H = 0x00C1;
  uint16_t start = now();
  REG_HALTCNT_BYTE = 0;
  ok &= check_range(7, since(start), 200, 200 + LATE_TICKS + 2);
  REG_TM1CNT_H = 0;

  /* With IME on the handler runs once, then the program goes on after the
     write (run again, the write would sleep to the next VBlank). */
  irq_enable(IRQ_VBLANK);
  at_line(100);
  uint32_t before = irq_count[0];
  REG_HALTCNT_BYTE = 0;
  ok &= check(8, irq_count[0] - before, 1);
  ok &= check(9, irq_line[0], 160);

  /* POSTFLG alone is no HALTCNT write: no sleep with nothing flagged. */
  REG_IME = 0;
  REG_IE = IRQ_VBLANK;
  at_line(50);
  start = now();
  REG_POSTFLG_BYTE = 1;
  ok &= check_range(10, since(start), 0, 4);
  /* A halfword write is one (it passes: VBlank is flagged), and keeps POSTFLG. */
  vblank_flagged();
  REG_HALT_WORD = 0x0000;
  ok &= check(11, REG_POSTFLG_BYTE, 1);

  if (ok) report_pass();
  for (;;) {
  }
}
