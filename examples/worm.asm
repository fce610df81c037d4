; WORM: steer a worm across the screen with the arrow keys; EXIT quits.
#include ti-85.h
    .org    0
    .db     "Worm v1.2 - arrows steer, EXIT quits",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Title
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    LD      IX,(PROGRAM_ADDR)   ; IX points at the worm's state
    LD      DE,State
    ADD     IX,DE
    LD      (IX+0),64           ; x
    LD      (IX+1),32           ; y
    LD      (IX+2),3            ; heading right

MainLoop:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    RET     Z
    OR      A
    JR      Z,Move
    CP      $05                 ; keys 1 to 4 are the arrows
    JR      NC,Move
    DEC     A
    LD      (IX+2),A
Move:
    LD      A,(IX+2)            ; two bytes per heading in Steps
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Steps
    ADD     HL,DE
    LD      A,(IX+0)
    ADD     A,(HL)
    AND     $7f                 ; wrap around at the edges
    LD      (IX+0),A
    INC     HL
    LD      A,(IX+1)
    ADD     A,(HL)
    AND     $3f
    LD      (IX+1),A
    CALL_(Plot)
    LD      B,$30
Delay:
    PUSH    BC
    LD      B,$00
Spin:
    DJNZ    Spin
    POP     BC
    DJNZ    Delay
    JUMP_(MainLoop)

; Sets the pixel of the worm's head.
Plot:
    LD      B,(IX+0)
    LD      C,(IX+1)
    ROM_CALL(FIND_PIXEL)        ; HL: byte offset, A: bit mask
    LD      DE,VIDEO_MEM
    ADD     HL,DE
    OR      (HL)
    LD      (HL),A
    RET

Steps:                          ; x and y step: down, left, right, up
    .db     $00,$01
    .db     $ff,$00
    .db     $01,$00
    .db     $00,$ff
State:
    .db     0,0,0,0
Title:
    .db     "WORM",0
    .end
