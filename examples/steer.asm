; STEER: moves a dot along the top row with LEFT and RIGHT until EXIT.
; The key travels the ways a game's keys do: kept in a variable and read
; back, saved on the stack across a ROM call, and handed in A to the one
; routine that steers.
; Build it with: velkor-asm --85s steer.asm -o STEER.85S
#include ti-85.h
LastKey = TEXT_MEM2
Column  = TEXT_MEM2+1
    .org    0
    .db     "Steer",0

    ROM_CALL(CLEARLCD)
    XOR     A
    LD      (Column),A
Loop:
    CALL    GET_KEY
    LD      (LastKey),A         ; kept for the test at the end of the loop
    PUSH    AF
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      A,(Column)
    ADD     A,'0'
    ROM_CALL(TR_CHARPUT)
    POP     AF
    CP      K_ENTER             ; ENTER puts the dot back at the start
    JR      NZ,NoReset
    XOR     A
    LD      (Column),A
NoReset:
    LD      A,(LastKey)
    CALL_(Steer)
    LD      A,(LastKey)
    CP      K_EXIT
    JR      NZ,Loop
    RET

; Steers by the key in A: LEFT and RIGHT move the column, within 0 to 9.
Steer:
    CP      K_LEFT
    JR      Z,SteerLeft
    CP      K_RIGHT
    RET     NZ
    LD      A,(Column)
    CP      9
    RET     Z
    INC     A
    LD      (Column),A
    RET
SteerLeft:
    LD      A,(Column)
    OR      A
    RET     Z
    DEC     A
    LD      (Column),A
    RET
    .end
