; IPX test program: broadcasts the first four characters of its tail ("HOST", "JOIN") on socket
; 4545h until the other player's packet arrives (its own broadcasts come back and are ignored),
; sends a few more so the other one hears it too, and writes the other's four characters to
; IPXOUT.TXT. After about 20 seconds without one it writes NONE (exit code 1); without an IPX
; driver NOIPX (exit code 2).
        org     100h
LIMIT   equ     364             ; BIOS ticks, about 20 seconds
        cld
        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        dec     si
        push    si
        mov     di, mine
        movsw
        movsw
        pop     si
        mov     di, mine_out
        movsw
        movsw
        mov     ax, 7A00h
        int     2Fh
        cmp     al, 0FFh
        jne     no_ipx
        mov     [entry], di
        mov     [entry + 2], es
        push    cs
        pop     es
        mov     [send_frag + 2], cs
        mov     [recv_frag + 2], cs
        xor     al, al
        xor     bx, bx
        mov     dx, 4545h
        call    far [entry]
        call    listen
        call    ticks
        mov     [start], ax
        mov     [last], ax
        sti
main:   cmp     byte [recv_ecb + 8], 0
        jne     .sendtime
        mov     si, recv_data
        mov     di, mine
        mov     cx, 4
        repe    cmpsb
        je      .again
        mov     si, recv_data
        mov     di, got
        movsw
        movsw
        mov     byte [have], 1
.again: call    listen
.sendtime:
        call    ticks
        mov     bx, ax
        sub     bx, [last]
        cmp     bx, 3
        jb      .idle
        mov     [last], ax
        call    send
        cmp     byte [have], 0
        je      .limit
        dec     byte [more]
        jz      received
.limit: call    ticks
        sub     ax, [start]
        cmp     ax, LIMIT
        jae     timed_out
.idle:  mov     bx, 0Ah
        call    far [entry]
        ; Sleep only while the listen is posted: a packet that came in the meantime (our own
        ; broadcast comes back at once) is taken and the listen posted again first.
        cli
        cmp     byte [recv_ecb + 8], 0
        je      .awake
        sti
        hlt
.awake: sti
        jmp     main

received:
        mov     dx, got
        mov     cx, 4
        mov     bl, 0
        jmp     finish
timed_out:
        mov     dx, none
        mov     cx, 4
        mov     bl, 1
        jmp     finish
no_ipx: mov     dx, noipx
        mov     cx, 5
        mov     bl, 2
; Writes CX bytes at DX to IPXOUT.TXT and ends with exit code BL.
finish: push    bx
        push    cx
        push    dx
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, out_name
        int     21h
        pop     dx
        pop     cx
        jc      .end
        mov     bx, ax
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.end:   pop     ax
        mov     ah, 4Ch
        int     21h

listen: mov     si, recv_ecb
        mov     bx, 4
        call    far [entry]
        ret

send:   cmp     byte [send_ecb + 8], 0
        jne     .busy
        mov     si, send_ecb
        mov     bx, 3
        call    far [entry]
.busy:  ret

ticks:  push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     ax, [6Ch]
        pop     ds
        ret

entry:  dd      0
start:  dw      0
last:   dw      0
have:   db      0
more:   db      5
mine:   db      '????'
got:    db      '????'
none:   db      'NONE'
noipx:  db      'NOIPX'
out_name: db    'IPXOUT.TXT', 0

send_ecb:
        dd      0               ; link
        dd      0               ; no ESR
        db      0, 0            ; in use, completion
        db      45h, 45h        ; socket
        times 16 db 0           ; workspaces
        times 6 db 0FFh         ; immediate address: broadcast
        dw      1
send_frag:
        dw      send_pkt, 0
        dw      send_end - send_pkt
send_pkt:
        dw      0FFFFh, 0       ; checksum, length
        db      0, 4            ; transport control, packet type
        dd      0               ; destination network
        times 6 db 0FFh         ; destination node: everyone
        db      45h, 45h        ; destination socket
        times 12 db 0           ; source: filled in by the driver
mine_out:
        db      '????'
send_end:

recv_ecb:
        dd      0
        dd      0
        db      0, 0
        db      45h, 45h
        times 16 db 0
        times 6 db 0
        dw      1
recv_frag:
        dw      recv_pkt, 0
        dw      94
recv_pkt:
        times 30 db 0
recv_data:
        times 64 db 0
