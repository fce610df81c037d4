; HELLO: clears the screen, greets the world and waits for EXIT.
; Build it with: velkor-asm --85s hello.asm -o HELLO.85S
#include ti-85.h
    .org    0
    .db     "Hello from VELKOR",0

    ROM_CALL(CLEARLCD)
    LD      HL,$0303            ; row 3, column 3
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)   ; ZShell programs are relocated:
    LD      DE,Greeting         ; text lies at PROGRAM_ADDR + offset
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
WaitKey:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    JR      NZ,WaitKey
    RET

Greeting:
    .db     "Hello, world!",0
    .end
