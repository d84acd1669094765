/* Display interrupts: one VBlank and one V-counter match a frame, on the right
   lines, and an HBlank on every one of the 228 lines. Then it shows a mode-3
   picture that the screenshot test knows: pixel (x, y) has red x, green y and
   blue x + y (each modulo 32). */
#include "irq_counts.h"

int main(void) {
  report_start();
  REG_DISPSTAT = (100 << 8) | 0x0038; /* VBlank, HBlank and V-counter interrupts, line 100 */
  irq_enable(IRQ_VBLANK | IRQ_HBLANK | IRQ_VCOUNT);
  if (!check(1, wait_vblank(), 1)) return 0;

  uint32_t hblanks = irq_count[1], matches = irq_count[2];
  if (!check(2, wait_vblank(), 1)) return 0;
  int ok = check(3, irq_count[1] - hblanks, 228);
  ok &= check(4, irq_count[2] - matches, 1);
  ok &= check(5, irq_line[2], 100);
  ok &= check(6, irq_line[0], 160);

  ok &= check(7, REG_DISPSTAT >> 8, 100); /* the match line stays as written */

  /* The flags read back: VBlank on lines 160-226, not on the last blank line
     nor a visible one. Interrupts off: the handler of an HBlank a line takes
     most of the line and would hide some lines from the loop. */
  REG_IME = 0;
  static const struct {
    uint16_t line, vblank;
  } lines[] = {{159, 0}, {160, 1}, {200, 1}, {226, 1}, {227, 0}, {50, 0}};
  for (uint32_t i = 0; i < sizeof lines / sizeof lines[0]; ++i) {
    while (REG_VCOUNT != lines[i].line) {
    }
    ok &= check(8 + i, REG_DISPSTAT & 1, lines[i].vblank);
  }

  if (ok) report_pass();

  volatile uint16_t* screen = (volatile uint16_t*)0x06000000;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) screen[y * 240 + x] = (uint16_t)((x & 31) | (y & 31) << 5 | ((x + y) & 31) << 10);
  REG_DISPCNT = 0x0403; /* mode 3, BG2 on, forced blank off */
  for (;;) {
  }
}
