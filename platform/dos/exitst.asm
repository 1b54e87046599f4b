; EXITST file: writes the exit code of the program that ran last (one byte) to a file.
        org     100h
        mov     ah, 4Dh
        int     21h
        mov     [code], al
        call    create_named
        jc      quit
        mov     ah, 40h
        mov     cx, 1
        mov     dx, code
        int     21h
        mov     ah, 3Eh
        int     21h
        jmp     quit

%include "tail.inc"
code:     db 0
name_buf: times 80 db 0
