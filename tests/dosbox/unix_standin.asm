; A stand-in for dosemu2's UNIX command, for DOSBox: it runs nothing, but
; appends its command tail, exactly as DOS passed it, and CR LF to
; C:\UNIX.LOG, so that a test can run each tail on the host as dosemu2
; would. Assemble with: nasm -f bin -o UNIX.COM unix_standin.asm
        org 0x100

        mov dx, log_name
        mov ax, 0x3d01          ; open for writing
        int 0x21
        jnc opened
        mov dx, log_name
        mov ah, 0x3c            ; create
        xor cx, cx
        int 0x21
        jc failed
opened:
        mov bx, ax
        mov ax, 0x4202          ; to the end
        xor cx, cx
        xor dx, dx
        int 0x21
        jc failed
        xor ch, ch
        mov cl, [0x80]          ; the tail's length, its bytes from 0x81
        mov dx, 0x81
        mov ah, 0x40
        int 0x21
        jc failed
        mov dx, line_end
        mov cx, 2
        mov ah, 0x40
        int 0x21
        jc failed
        mov ah, 0x3e
        int 0x21
        mov ax, 0x4c00
        int 0x21
failed:
        mov ax, 0x4c01
        int 0x21

log_name db "C:\UNIX.LOG", 0
line_end db 13, 10
