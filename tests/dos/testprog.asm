; Test program: writes its command tail and the keys waiting in the BIOS keyboard buffer to
; TESTOUT.TXT in the current directory, shows a marker on the screen and ends with the exit code
; given by the leading decimal number of its tail (0 without one).
        org     100h
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, out_name
        int     21h
        jc      .marker
        mov     bx, ax
        mov     dx, tail_open
        mov     cx, 5
        call    write
        mov     dx, 81h
        xor     ch, ch
        mov     cl, [80h]
        call    write
        mov     dx, tail_close
        mov     cx, 8
        call    write
.key:   mov     ah, 01h
        int     16h
        jz      .keys_done
        xor     ah, ah
        int     16h
        call    write_hex
        jmp     .key
.keys_done:
        mov     dx, crlf
        mov     cx, 2
        call    write
        mov     ah, 3Eh
        int     21h
.marker:
        mov     ah, 09h
        mov     dx, marker
        int     21h
        ; exit code: the leading number of the tail
        mov     si, 81h
        xor     bl, bl
.blank: lodsb
        cmp     al, ' '
        je      .blank
.digit: sub     al, '0'
        cmp     al, 9
        ja      .exit
        mov     cl, al
        mov     al, bl
        mov     ah, 10
        mul     ah
        add     al, cl
        mov     bl, al
        lodsb
        jmp     .digit
.exit:  mov     al, bl
        mov     ah, 4Ch
        int     21h

; Writes CX bytes at DX to handle BX.
write:  mov     ah, 40h
        int     21h
        ret

; Writes AX as four hex digits and a blank.
write_hex:
        mov     di, hex_buf
        mov     cx, 4
.nib:   rol     ax, 4
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     [di], al
        inc     di
        pop     ax
        loop    .nib
        mov     dx, hex_buf
        mov     cx, 5
        jmp     write

out_name:   db 'TESTOUT.TXT', 0
tail_open:  db 'TAIL['
tail_close: db ']', 13, 10, 'KEYS:'
crlf:       db 13, 10
hex_buf:    db '0000 '
marker:     db 'MUVO TEST MARKER', 13, 10, '$'
