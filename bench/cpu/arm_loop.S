@ ARM benchmark loop: an arithmetic, load/store and branch mix. Built twice,
@ running from cartridge ROM or (with IN_IWRAM) from internal work RAM. Reports
@ the number of loop instructions it executed through the mailbox, then waits.
#ifdef IN_IWRAM
    .section .iwram, "ax"
#else
    .text
#endif
    .arm
    .align 2

    .equ ITERATIONS, 200000

    .global main
main:
    push    {r4-r11, lr}
    ldr     r4, =data
    ldr     r0, =ITERATIONS
    mov     r2, #3
    mov     r3, #0
    mov     r6, #1
    mov     r8, #0x55
    b       loop

leaf:
    add     r3, r3, r2
    bx      lr
leaf_end:

loop:
    ldr     r5, [r4]
    add     r6, r6, r5
    str     r6, [r4, #4]
    ldrb    r7, [r4, #9]
    eor     r8, r8, r7, lsl #3
    subs    r9, r6, r8, ror #5
    strh    r9, [r4, #12]
    ldmia   r4, {r10, r11}
    orr     r10, r10, r11, lsr #2
    movs    r12, r10, lsl #1
    addcs   r6, r6, #1
    bl      leaf
    and     r1, r3, r2, lsl r2
    cmp     r9, r6
    mvneq   r8, r8
    stmia   r4, {r5, r6}
    subs    r0, r0, #1
    bne     loop
loop_end:

    ldr     r1, =0x0203FFF0
    ldr     r0, =ITERATIONS * ((loop_end - loop) + (leaf_end - leaf)) / 4
    str     r0, [r1, #12]
    mov     r0, #1
    str     r0, [r1, #4]
    ldr     r0, =0x4C52494D
    str     r0, [r1]

    @ Wait for the end of the run in HALT: with no interrupt enabled the CPU
    @ sleeps from here on, and the frames cost only the machine's clock.
    ldr     r1, =0x04000301
    mov     r2, #0
1:  strb    r2, [r1]
    b       1b
    .pool

    .data
    .align 2
data:
    .word   0x12345678, 0x9ABCDEF0, 0x0F0F0F0F, 0
