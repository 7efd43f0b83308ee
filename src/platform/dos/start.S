/* Start-up and the few routines that must be written in assembly: DOS enters
 * with DS = ES = PSP and CS:IP, SS:SP from the header; the core wants
 * DS = ES = SS = its data segment, ESP's upper half zero and DF clear. */
        .code16
        .section .start, "ax"
        .globl _start
/* The CPU test comes first and uses 8086 instructions only: FLAGS bits 12
 * to 15 cannot be cleared on an 8086 or 8088 and cannot be set on a 286 in
 * real mode; a 386 lets both through. */
_start:
        pushfw                          /* given back once the test is done */
        pushfw
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      notA386
        pushfw
        popw    %ax
        orw     $0xF000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
#ifdef BOOTPAD_PRETEND_286
        xorw    %ax, %ax                /* test build: behave as a 286 */
#endif
        testw   $0xF000, %ax
        jnz     a386
notA386:
        pushw   %cs
        popw    %ds
        movw    $cpuMessage, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
cpuMessage:
        .ascii  "BOOTPAD needs an 80386 or later.\r\n$"

/* The data segment runs to the end of the memory DOS gave (PSP:2, the
 * header's minimum up to a whole 64 KB): the stack goes at its top, the
 * heap between .bss and the stack. */
a386:
        popfw
        cli
        movw    %ds, %bx
        movw    %cs, %ax
        addw    $dataParagraph, %ax
        movw    2, %cx
        subw    %ax, %cx
        movzwl  %cx, %edx
        shll    $4, %edx
        cmpl    $0x10000, %edx
        jbe     1f
        movl    $0x10000, %edx
1:      movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        leal    -4(%edx), %esp
        sti
        cld
        movw    $bssStart, %di
        movw    $bssEnd, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, pspSegment
        movl    %edx, dataTop
        xorl    %ebp, %ebp
        calll   dosStart
        movw    $0x4C01, %ax
        int     $0x21

/* Ctrl-C and Ctrl-Break are ignored (the exit sequence must run at every
 * way out), and a critical error fails the call instead of asking "Abort,
 * Retry, Fail?", which could end the process behind the core's back. */
breakHandler:
        iretw
criticalHandler:
        movb    $3, %al
        iretw

/* void installHandlers(void): points INT 23h and 24h at the two above; DOS
 * puts the old vectors back from the PSP when the process ends. */
        .globl  installHandlers
installHandlers:
        pushl   %edx
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $0x2523, %ax
        movw    $breakHandler, %dx
        int     $0x21
        movw    $0x2524, %ax
        movw    $criticalHandler, %dx
        int     $0x21
        popw    %ds
        popl    %edx
        retl

/* void interruptCall(int vector, Registers *r): loads the general registers
 * and ES from r, calls the interrupt, stores them and the flags back.
 * Layout of Registers: eax ebx ecx edx esi edi (4 bytes each), es, flags;
 * dos.h checks these offsets. */
        .globl  interruptCall
interruptCall:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %eax
        movl    24(%esp), %ebp
        cmpb    $0x21, %al
        je      1f
        cmpb    $0x10, %al
        je      2f
        cmpb    $0x16, %al
        je      3f
        cmpb    $0x28, %al
        je      4f
        cmpb    $0x2F, %al
        je      5f
        jmp     9f

.macro  LOADREGS
        pushl   %ebp
        movw    24(%ebp), %es
        movl    (%ebp), %eax
        movl    4(%ebp), %ebx
        movl    8(%ebp), %ecx
        movl    12(%ebp), %edx
        movl    16(%ebp), %esi
        movl    20(%ebp), %edi
.endm

1:      LOADREGS
        int     $0x21
        jmp     8f
2:      LOADREGS
        int     $0x10
        jmp     8f
3:      LOADREGS
        int     $0x16
        jmp     8f
4:      LOADREGS
        int     $0x28
        jmp     8f
5:      LOADREGS
        int     $0x2F
8:      pushfw
        popw    %bp
        pushl   %ebp
        movl    4(%esp), %ebp
        movl    %eax, (%ebp)
        popl    %eax
        movw    %ax, 26(%ebp)
        movl    %ebx, 4(%ebp)
        movl    %ecx, 8(%ebp)
        movl    %edx, 12(%ebp)
        movl    %esi, 16(%ebp)
        movl    %edi, 20(%ebp)
        movw    %es, 24(%ebp)
        popl    %ebp
        pushw   %ds
        popw    %es
9:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .section .note.GNU-stack,"",@progbits
