; IPXCHK file: whether DOSBox's IPX tunnel is up after IPXNET, which prints its failure but sets
; no exit code. Without an IPX driver it writes "0" to the file, with a driver that has no address
; from a tunnel server (the connection or the server failed) "1"; both end with exit code 1.
; A tunnel that is up leaves no file and ends with 0.
        org     100h
        mov     ax, 7A00h
        int     2Fh
        cmp     al, 0FFh
        jne     failed
        mov     [entry], di
        mov     [entry + 2], es
        push    cs
        pop     es
        mov     byte [what], '1'
        ; Get internetwork address: the node stays zero until a server has given one.
        mov     si, address
        mov     bx, 9
        call    far [entry]
        mov     si, address + 4
        mov     cx, 6
        xor     al, al
.node:  or      al, [si]
        inc     si
        loop    .node
        or      al, al
        jz      failed
        jmp     quit
failed: push    cs
        pop     es
        call    create_named
        jc      .end
        mov     ah, 40h
        mov     cx, 1
        mov     dx, what
        int     21h
        mov     ah, 3Eh
        int     21h
.end:   mov     ax, 4C01h
        int     21h

%include "tail.inc"
entry:    dd 0
what:     db '0'
address:  times 10 db 0
name_buf: times 80 db 0
