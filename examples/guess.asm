; GUESS: find the secret number from 0 to 63. UP and DOWN change the
; guess, ENTER tries it, EXIT quits.
#include ti-85.h
    .org    0
    .db     "Guess the Number v1.0",0

NewGame:
    ROM_CALL(CLEARLCD)
    LD      IY,TEXT_MEM2        ; the game's variables, read through IX too
    PUSH    IY
    POP     IX
    LD      A,R                 ; the refresh counter serves as dice
    AND     $3f
    LD      (IY+$01),A          ; the secret
    LD      (IY+$00),$20        ; the guess
    LD      (IY+$02),$00        ; tries
    RES     0,(IY+$03)          ; not found yet
Show:
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      L,(IX+$00)
    LD      H,$00
    ROM_CALL(D_HL_DECI)
WaitKey:
    CALL    GET_KEY
    OR      A
    JR      Z,WaitKey
    CP      $37                 ; EXIT
    RET     Z
    CP      $04                 ; UP
    JR      Z,Up
    CP      $01                 ; DOWN
    JR      Z,Down
    CP      $09                 ; ENTER
    JR      NZ,WaitKey

    LD      A,(IX+$02)
    INC     A
    LD      (IX+$02),A
    LD      B,(IX+$01)
    LD      A,(IX+$00)
    CP      B
    LD      C,$00               ; message 0: too low
    JR      C,Tell
    LD      C,$02               ; message 2: found
    JR      Z,Found
    LD      C,$01               ; message 1: too high
    JR      Tell
Found:
    SET     0,(IY+$03)
Tell:
    LD      A,C                 ; Messages holds one word per message
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Messages
    ADD     HL,DE
    CALL    LD_HL_MHL           ; HL: the message's offset
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,$0002            ; row 2, column 0
    LD      (CURSOR_ROW),DE
    ROM_CALL(D_ZT_STR)
    BIT     0,(IX+$03)
    JR      Z,Show
AnyKey:
    CALL    GET_KEY
    OR      A
    JR      Z,AnyKey
    JUMP_(NewGame)

Up:
    LD      A,(IX+$00)
    CP      $3f
    JR      Z,Back
    INC     A
    JR      Store
Down:
    LD      A,(IX+$00)
    OR      A
    JR      Z,Back
    DEC     A
Store:
    LD      (IX+$00),A
Back:
    JUMP_(Show)

Messages:
    .dw     TooLow,TooHigh,Right
TooLow:
    .db     "Too low ",0
TooHigh:
    .db     "Too high",0
Right:
    .db     "Right! ",34,"ENTER",34," plays again",0
    .end
