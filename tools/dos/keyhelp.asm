; KEYHELP.COM: bootpad's test helper for DOSBox.  Stays resident and
;  - answers INT 16h functions 00h/01h/10h/11h from the key script D:\KEYS.BIN
;    (16-bit words: a BIOS key; 0000h = dump the screen; FFFFh = end),
;  - dumps the 4,000 bytes of the active page of the text screen (B800h, or
;    B000h in mode 7) and then the page's number, one byte, to D:\SCRnn.BIN
;    (nn from 00) when a dump word is reached, at the program's next
;    keyboard poll, so that the screen shows everything done
;    for the keys before it,
;  - logs the INT 21h calls bootpad's file safety rests on (create, open,
;    delete, attributes, rename, time stamps) to D:\CALLS.LOG, one line each:
;      AX=4301 BX=.... CX=0002 DX=.... CF=0 R=0000 P=C:\ED~0.TMP Q=
;    (registers on entry, carry and AX on return, DS:DX and ES:DI names),
;    written out whenever a program ends (4Ch, logged too) and at every dump,
;  - dumps the screen a program leaves behind to D:\EXIT.BIN when it ends,
;  - for benchmarks ("KEYHELP T"), logs the time as "MARK=" lines at each
;    FFFEh word of the script and as "EXEC=" lines at each program start
;    (4Bh): the time-stamp counter, which in DOSBox counts the emulated
;    cycles (milliseconds times the cycles setting), as four words.
; Once the script is used up, reads pass to the BIOS and polls find no key.
        org     100h
        cpu     386

SCRIPT_WORDS    equ     2048
LOG_BYTES       equ     16384

start:  jmp     install

old16   dd      0
old21   dd      0
keyAt   dw      0                       ; index of the next script word
keyEnd  dw      0
dumpNo  db      0
busy    db      0
pageNo  db      0
logUsed dw      0
dumpName db     'D:\SCR00.BIN', 0
logName  db     'D:\CALLS.LOG', 0
exitName db     'D:\EXIT.BIN', 0
keyName  db     'D:\KEYS.BIN', 0
noName   db     0
noScript db     'KEYHELP: cannot read D:\KEYS.BIN', 13, 10, '$'

; ---- keyboard -------------------------------------------------------------

int16:  cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
        cmp     ah, 01h
        je      .poll
        cmp     ah, 11h
        je      .poll
        jmp     far [cs:old16]
.poll:  call    nextKey                 ; AX = key, or CF when none
        push    bp
        mov     bp, sp
        jc      .none
        and     word [bp+6], 0FFBFh     ; ZF clear: a key waits
        pop     bp
        iret
.none:  or      word [bp+6], 0040h
        pop     bp
        iret
.read:  push    ax
        call    nextKey
        jc      .bios
        add     sp, 2
        inc     word [cs:keyAt]
        iret
.bios:  pop     ax
        jmp     far [cs:old16]

; Handles dump words at the script position; then AX = the key there, or
; CF set at the end of the script.
nextKey:
        push    ds
        push    bx
        push    cs
        pop     ds
.again: mov     bx, [keyAt]
        cmp     bx, [keyEnd]
        jae     .end
        shl     bx, 1
        mov     ax, [script+bx]
        cmp     ax, 0FFFFh
        je      .end
        test    ax, ax
        jz      .dump
        cmp     ax, 0FFFEh
        jne     .key
        push    si
        mov     si, tagMark
        call    logTime
        pop     si
        inc     word [keyAt]
        jmp     .again
.dump:  call    dumpScreen
        inc     word [keyAt]
        jmp     .again
.key:   clc
        jmp     .out
.end:   stc
.out:   pop     bx
        pop     ds
        ret

; Writes the screen to D:\SCRnn.BIN and the log so far.  DS = CS.
dumpScreen:
        pusha
        mov     al, [dumpNo]
        aam                             ; AH = tens, AL = units
        add     ax, 3030h
        mov     [dumpName+6], ah
        mov     [dumpName+7], al
        inc     byte [dumpNo]
        mov     dx, dumpName
        call    writeScreen
        popa
        ret

; Writes the 4,000 bytes of the screen to the file named at DS:DX, then the
; log.  DS = CS.
writeScreen:
        pusha
        mov     byte [busy], 1
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .done
        mov     bx, ax
        push    ds
        mov     ax, 40h                 ; mode 7 (monochrome) has its cells
        mov     ds, ax                  ; at B000h, the colour modes at B800h
        mov     dx, [4Eh]               ; the active page's cells
        mov     al, [62h]
        mov     [cs:pageNo], al
        mov     ax, 0B800h
        cmp     byte [49h], 7
        jne     .colour
        mov     ax, 0B000h
.colour:
        mov     ds, ax
        mov     cx, 4000
        mov     ah, 40h
        int     21h
        pop     ds
        mov     dx, pageNo              ; then the active page's number
        mov     cx, 1
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  call    writeLog
        mov     byte [busy], 0
        popa
        ret

; Writes the whole log buffer to D:\CALLS.LOG.  DS = CS.
writeLog:
        pusha
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, logName
        int     21h
        jc      .done
        mov     bx, ax
        mov     cx, [logUsed]
        mov     dx, logText
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  popa
        ret

; ---- DOS calls --------------------------------------------------------------

int21:  cmp     byte [cs:busy], 0
        jne     .pass
        cmp     ah, 4Ch
        je      .exit
        cmp     ah, 4Bh
        jne     .file
        push    si
        mov     si, tagExec
        call    logTime
        pop     si
        jmp     .pass
.file:  cmp     ah, 3Ch
        je      .log
        cmp     ah, 3Dh
        je      .log
        cmp     ah, 41h
        je      .log
        cmp     ah, 43h
        je      .log
        cmp     ah, 56h
        je      .log
        cmp     ah, 57h
        je      .log
        cmp     ah, 5Bh
        je      .log
.pass:  jmp     far [cs:old21]
.exit:  mov     [cs:inAX], ax
        mov     [cs:inBX], bx
        mov     [cs:inCX], cx
        mov     [cs:inDX], dx
        mov     word [cs:inDS], cs
        mov     word [cs:inDX], noName
        mov     word [cs:outAX], 0
        mov     word [cs:outFL], 0
        call    logCall
        push    ds
        push    dx
        push    cs
        pop     ds
        mov     dx, exitName
        call    writeScreen
        pop     dx
        pop     ds
        jmp     far [cs:old21]

; Calls DOS, then logs the call with what came back, and returns its
; result and carry to the caller.
.log:   mov     [cs:inAX], ax
        mov     [cs:inBX], bx
        mov     [cs:inCX], cx
        mov     [cs:inDX], dx
        mov     [cs:inDS], ds
        mov     [cs:inES], es
        mov     [cs:inDI], di
        pushf
        call    far [cs:old21]
        pushf
        mov     [cs:outAX], ax
        pop     word [cs:outFL]
        call    logCall
        push    bp
        mov     bp, sp
        push    ax
        mov     ax, [cs:outFL]
        and     ax, 1
        and     word [bp+6], 0FFFEh
        or      [bp+6], ax
        pop     ax
        pop     bp
        iret

inAX    dw      0
inBX    dw      0
inCX    dw      0
inDX    dw      0
inDS    dw      0
inES    dw      0
inDI    dw      0
outAX   dw      0
outFL   dw      0

; Appends one line for the call just made, if it fits.
logCall:
        pusha
        push    ds
        push    es
        push    cs
        pop     es
        push    cs
        pop     ds
        mov     di, [logUsed]
        ; Room for one more line of any length is kept for the program's
        ; end (4Ch), so a run of many calls still shows how it ended.
        cmp     di, LOG_BYTES - 600
        jbe     .fits
        cmp     byte [inAX+1], 4Ch
        jne     .full
        cmp     di, LOG_BYTES - 300
        ja      .full
.fits:  add     di, logText
        mov     si, tagAX
        mov     ax, [inAX]
        call    putField
        mov     si, tagBX
        mov     ax, [inBX]
        call    putField
        mov     si, tagCX
        mov     ax, [inCX]
        call    putField
        mov     si, tagDX
        mov     ax, [inDX]
        call    putField
        mov     si, tagCF
        call    putTag
        mov     al, [outFL]
        and     al, 1
        add     al, '0'
        stosb
        mov     si, tagR
        mov     ax, [outAX]
        call    putField
        mov     si, tagP
        call    putTag
        mov     ds, [cs:inDS]
        mov     si, [cs:inDX]
        call    putName
        push    cs
        pop     ds
        mov     si, tagQ
        call    putTag
        cmp     byte [inAX+1], 56h
        jne     .eol
        mov     ds, [cs:inES]
        mov     si, [cs:inDI]
        call    putName
        push    cs
        pop     ds
.eol:   mov     ax, 0A0Dh
        stosw
        sub     di, logText
        mov     [logUsed], di
.full:  pop     es
        pop     ds
        popa
        ret

tagMark db      'MARK=', 0
tagExec db      'EXEC=', 0
tagSep  db      ' ', 0
timed   db      0                       ; "T" given: the CPU has RDTSC

; Appends "tag hhhh hhhh hhhh hhhh": the time-stamp counter, high word
; first (zero unless timed).  SI = the tag (in CS); all registers kept.
logTime:
        pushad
        push    ds
        push    es
        push    cs
        pop     ds
        push    cs
        pop     es
        xor     eax, eax
        xor     edx, edx
        cmp     byte [timed], 0
        je      .read
        cpu     586
        rdtsc
        cpu     386
.read:  mov     ebx, eax
        mov     di, [logUsed]
        cmp     di, LOG_BYTES - 300
        ja      .full
        add     di, logText
        mov     ebp, edx                ; putField takes CX
        shr     edx, 16
        mov     ax, dx
        call    putField
        mov     si, tagSep
        mov     ax, bp
        call    putField
        mov     si, tagSep
        mov     eax, ebx
        shr     eax, 16
        call    putField
        mov     si, tagSep
        mov     ax, bx
        call    putField
        mov     ax, 0A0Dh
        stosw
        sub     di, logText
        mov     [logUsed], di
.full:  pop     es
        pop     ds
        popad
        ret

tagAX   db      'AX=', 0
tagBX   db      ' BX=', 0
tagCX   db      ' CX=', 0
tagDX   db      ' DX=', 0
tagCF   db      ' CF=', 0
tagR    db      ' R=', 0
tagP    db      ' P=', 0
tagQ    db      ' Q=', 0

putTag: lodsb
        test    al, al
        jz      .done
        stosb
        jmp     putTag
.done:  ret

; Tag at DS:SI, then AX as four hex digits.
putField:
        push    ax
        call    putTag
        pop     ax
        mov     cx, 4
.digit: rol     ax, 4
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 7
.put:   stosb
        pop     ax
        loop    .digit
        ret

; The NUL-terminated name at DS:SI, at most 100 characters.
putName:
        mov     cx, 100
.next:  lodsb
        test    al, al
        jz      .done
        stosb
        loop    .next
.done:  ret

script  times SCRIPT_WORDS dw 0FFFFh
logText:
resident_end    equ     logText + LOG_BYTES

; ---- installation (not kept) -------------------------------------------------

install:
        mov     si, 81h
.blank: lodsb
        cmp     al, ' '
        je      .blank
        cmp     al, 'T'
        jne     .open
        mov     byte [timed], 1
.open:  mov     ax, 3D00h
        mov     dx, keyName
        int     21h
        jc      .fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, SCRIPT_WORDS * 2
        mov     dx, script
        int     21h
        jc      .fail
        shr     ax, 1
        mov     [keyEnd], ax
        mov     ah, 3Eh
        int     21h
        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16+2], es
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21+2], es
        mov     ax, 2516h
        mov     dx, int16
        int     21h
        mov     ax, 2521h
        mov     dx, int21
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
.fail:  mov     ah, 09h
        mov     dx, noScript
        int     21h
        mov     ax, 4C01h
        int     21h
