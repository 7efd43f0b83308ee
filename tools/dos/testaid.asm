; TESTAID.COM: sets up the machine for a DOSBox test before bootpad runs.
;   TESTAID P n     makes display page n (0 to 7) the active one.
;   TESTAID M n     stays resident holding all free memory but n KB, so the
;                   next program finds about n KB free (less its environment).
;   TESTAID B n     the same, leaving room for the next program's environment
;                   (one as large as this program's own: C:\BOOTPAD.EXE and
;                   D:\TESTAID.COM are names of one length) and a block of
;                   exactly n paragraphs for the program itself.
        org     100h
        cpu     8086

start:  mov     si, 81h
        call    skipBlanks
        mov     bl, al                  ; the letter
        inc     si
        call    skipBlanks
        call    number                  ; AX = n
        cmp     bl, 'P'
        je      page
        cmp     bl, 'M'
        je      memory
        cmp     bl, 'B'
        je      block
        mov     dx, usage
        mov     ah, 09h
        int     21h
        mov     ax, 4C02h
        int     21h

page:   and     al, 7
        mov     ah, 05h
        int     10h
        mov     ax, 4C00h
        int     21h

; Shrinks to its own size, asks DOS for the largest free block, then keeps
; as much of it as leaves n KB.
memory: mov     cl, 6
        shl     ax, cl                  ; paragraphs to leave
        jmp     hold
; The environment's paragraphs and its arena header come on top.
block:  mov     es, [2Ch]
        mov     dx, es
        dec     dx
        mov     es, dx
        add     ax, [es:3]
        inc     ax
        push    cs
        pop     es
hold:   mov     di, ax
        mov     bx, OWN_PARAGRAPHS
        mov     ah, 4Ah                 ; ES = PSP
        int     21h
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h                     ; fails: BX = largest free
        mov     dx, OWN_PARAGRAPHS
        sub     bx, di
        jbe     .keep
        add     dx, bx
.keep:  mov     ax, 3100h
        int     21h

; SI at the command tail: AL = the first non-blank character there.
skipBlanks:
        mov     al, [si]
        cmp     al, ' '
        jne     .done
        inc     si
        jmp     skipBlanks
.done:  ret

; Decimal digits at SI to AX.
number: xor     ax, ax
.next:  mov     cl, [si]
        sub     cl, '0'
        cmp     cl, 9
        ja      .done
        mov     dx, 10
        mul     dx
        xor     ch, ch
        add     ax, cx
        inc     si
        jmp     .next
.done:  ret

usage   db      'TESTAID P page | TESTAID M kilobytes | TESTAID B paragraphs', 13, 10, '$'
end_of_program:
OWN_PARAGRAPHS  equ     (end_of_program - $$ + 100h + 15) / 16
