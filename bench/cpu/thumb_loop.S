@ THUMB benchmark loop: the same kind of mix as the ARM one. Built twice,
@ running from cartridge ROM or (with IN_IWRAM) from internal work RAM. Reports
@ the number of loop instructions it executed through the mailbox, then waits.
#ifdef IN_IWRAM
    .section .iwram, "ax"
#else
    .text
#endif
    .thumb
    .align 2

    .equ ITERATIONS, 200000

    .global main
    .thumb_func
main:
    push    {r4-r7, lr}
    ldr     r4, =data
    ldr     r0, =ITERATIONS
    mov     r2, #3
    mov     r3, #0
    mov     r6, #1
    b       loop

    .thumb_func
leaf:
    add     r3, r3, r2
    bx      lr
leaf_end:

loop:
    ldr     r5, [r4]
    add     r6, r6, r5
    str     r6, [r4, #4]
    ldrb    r7, [r4, #9]
    lsl     r7, r7, #3
    eor     r7, r6
    ror     r7, r2
    strh    r7, [r4, #12]
    mov     r1, r4
    ldmia   r1!, {r5, r7}
    orr     r5, r7
    lsr     r5, r5, #2
    add     r1, r5, r6
    sub     r1, #1
    bl      leaf
    cmp     r1, r6
    beq     1f
1:  ldrh    r5, [r4, #12]
    mul     r5, r2
    sub     r0, #1
    bne     loop
loop_end:

    ldr     r1, =0x0203FFF0
    ldr     r0, =ITERATIONS * ((loop_end - loop) + (leaf_end - leaf)) / 2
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
