; KEYS file: puts the key words (scan code high, character low) of a file into the BIOS keyboard
; buffer, as the program about to run would find them typed ahead.
        org     100h
        call    tail_name
        mov     ax, 3D00h
        int     21h
        jc      quit
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 64
        mov     dx, key_buf
        int     21h
        jc      .close
        shr     ax, 1
        mov     di, ax
        mov     si, key_buf
.next:  test    di, di
        jz      .close
        mov     cx, [si]
        add     si, 2
        push    bx
        mov     ah, 05h
        int     16h
        pop     bx
        dec     di
        jmp     .next
.close: mov     ah, 3Eh
        int     21h
        jmp     quit

%include "tail.inc"
key_buf:  times 64 db 0
name_buf: times 80 db 0
