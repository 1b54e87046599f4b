; SCRSAVE file: writes the 80 x 25 text screen (character and attribute pairs) and then the
; cursor column and row to a file.
        org     100h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        mov     [cursor], dl
        mov     [cursor + 1], dh
        mov     ah, 0Fh
        int     10h
        mov     word [text_seg], 0B800h
        cmp     al, 7
        jne     .colour
        mov     word [text_seg], 0B000h
.colour:
        call    create_named
        jc      quit
        push    ds
        mov     ds, [text_seg]
        xor     dx, dx
        mov     cx, 4000
        mov     ah, 40h
        int     21h
        pop     ds
        mov     ah, 40h
        mov     cx, 2
        mov     dx, cursor
        int     21h
        mov     ah, 3Eh
        int     21h
        jmp     quit

%include "tail.inc"
text_seg:  dw 0
cursor:   db 0, 0
name_buf: times 80 db 0
