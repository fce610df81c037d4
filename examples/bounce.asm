; BOUNCE: three sprites bounce round the screen. Each is a record of five
; bytes reached through IX: x, y, x step, y step and its bitmap number.
; UP and DOWN change the speed, EXIT quits.
#include ti-85.h
    .org    0
    .db     "Bounce 1.1: UP/DOWN speed",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      HL,$3a04            ; small font: x 4, y 58
    LD      (CURSOR_X),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Help
    ADD     HL,DE
    ROM_CALL(D_ZM_STR)
    CALL_(DrawAll)
MainLoop:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    JR      Z,Quit
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Delay
    ADD     HL,DE               ; HL: the delay in interrupts
    CP      $04                 ; UP: faster
    JR      NZ,NotUp
    LD      A,(HL)
    DEC     A
    JR      Z,Step
    LD      (HL),A
    JR      Step
NotUp:
    CP      $01                 ; DOWN: slower
    JR      NZ,Step
    LD      A,(HL)
    CP      $20
    JR      NC,Step
    INC     (HL)
Step:
    CALL_(DrawAll)              ; the sprites are XORed: this erases them
    CALL_(MoveAll)
    CALL_(DrawAll)
    LD      B,(HL)
Pause:
    HALT
    DJNZ    Pause
    JUMP_(MainLoop)
Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

; Points IX at the first record, B at the number of records.
FirstRecord:
    LD      IX,(PROGRAM_ADDR)
    LD      DE,Objects
    ADD     IX,DE
    LD      B,$03
    RET

DrawAll:
    PUSH    HL
    CALL_(FirstRecord)
DrawNext:
    PUSH    BC
    CALL_(DrawSprite)
    POP     BC
    LD      DE,$0005
    ADD     IX,DE
    DJNZ    DrawNext
    POP     HL
    RET

MoveAll:
    CALL_(FirstRecord)
MoveNext:
    LD      A,(IX+0)            ; x: 0 to 119
    ADD     A,(IX+2)
    CP      120
    JR      C,StoreX
    LD      A,(IX+2)            ; off the edge: turn round
    NEG
    LD      (IX+2),A
    ADD     A,(IX+0)
StoreX:
    LD      (IX+0),A
    LD      A,(IX+1)            ; y: 0 to 48, above the help line
    ADD     A,(IX+3)
    CP      49
    JR      C,StoreY
    LD      A,(IX+3)
    NEG
    LD      (IX+3),A
    ADD     A,(IX+1)
StoreY:
    LD      (IX+1),A
    LD      DE,$0005
    ADD     IX,DE
    DJNZ    MoveNext
    RET

; XORs the 8x8 bitmap of the record at IX into the video memory.
DrawSprite:
    LD      B,(IX+0)
    LD      C,(IX+1)
    ROM_CALL(FIND_PIXEL)        ; HL: offset of the byte holding (x,y)
    LD      DE,VIDEO_MEM
    ADD     HL,DE
    EX      DE,HL               ; DE: the screen byte
    LD      A,(IX+4)            ; eight bytes per bitmap
    ADD     A,A
    ADD     A,A
    ADD     A,A
    LD      C,A
    LD      B,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,BC
    LD      BC,Sprites
    ADD     HL,BC               ; HL: the bitmap
    LD      A,(IX+0)
    AND     $07
    LD      C,A                 ; C: the bit position within the byte
    LD      B,$08
DrawRow:
    PUSH    BC
    PUSH    HL
    LD      H,(HL)              ; HL: the row, shifted right C times
    LD      L,$00
    LD      B,C
    INC     B
    JR      ShiftDone
Shift:
    SRL     H
    RR      L
ShiftDone:
    DJNZ    Shift
    LD      A,(DE)
    XOR     H
    LD      (DE),A
    INC     DE
    LD      A,(DE)
    XOR     L
    LD      (DE),A
    LD      HL,$000f            ; the next row is 16 bytes on
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    INC     HL
    POP     BC
    DJNZ    DrawRow
    RET

Sprites:
    .db     $3c,$7e,$ff,$ff,$ff,$ff,$7e,$3c     ; ball
    .db     $18,$3c,$7e,$ff,$ff,$7e,$3c,$18     ; diamond
    .db     $3c,$42,$a5,$81,$a5,$99,$42,$3c     ; face
Objects:                        ; x, y, x step, y step, bitmap
    .db     10,5,2,1,0
    .db     60,30,$fd,2,1
    .db     100,12,1,$ff,2
Delay:
    .db     4
Help:
    .db     "UP faster  DOWN slower  EXIT",0
    .end
