; ROCKS: steer the ship left and right past the falling rocks. Each frame is
; drawn into GRAPH_MEM and copied to the screen at once, so nothing flickers.
; The rocks are records of four bytes reached through IX: x, y, speed and
; flags. The arrows are read straight from the keypad port; EXIT quits.
#include ti-85.h
RockCount = 5
RockSize  = 4
    .org    0
    .db     "Rocks 2.0 by the VELKOR team",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      HL,$0303
    LD      (CURSOR_ROW),HL
    LD      HL,TitleText
    CALL_(Absolute)
    ROM_CALL(D_ZT_STR)
    LD      HL,$3010            ; small font: x 16, y 48
    LD      (CURSOR_X),HL
    LD      HL,PressText
    CALL_(Absolute)
    ROM_CALL(D_ZM_STR)
WaitStart:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    RET     Z
    CP      $09                 ; ENTER
    JR      NZ,WaitStart
    CALL_(NewGame)

; One frame: read the keys, move, test for a hit, draw, wait.
Frame:
    CALL    GET_KEY
    CP      $37
    JR      Z,Quit
    LD      A,$fe               ; keypad group of the arrows
    OUT     ($01),A
    NOP                         ; the port needs a moment
    NOP
    IN      A,($01)
    LD      HL,ShipX
    CALL_(Absolute)
    BIT     1,A                 ; 0: LEFT held
    JR      NZ,NotLeft
    LD      B,A
    LD      A,(HL)
    CP      2
    JR      C,NotLeftB
    DEC     (HL)
    DEC     (HL)
NotLeftB:
    LD      A,B
NotLeft:
    BIT     2,A                 ; 0: RIGHT held
    JR      NZ,Moved
    LD      A,(HL)
    CP      120-8
    JR      NC,Moved
    INC     (HL)
    INC     (HL)
Moved:
    CALL_(MoveRocks)
    CALL_C(Crash)               ; carry: a rock hit the ship
    CALL_(DrawFrame)
    LD      B,$02
FrameWait:
    HALT
    DJNZ    FrameWait
    LD      HL,Score
    CALL_(Absolute)
    INC     (HL)                ; one point a frame
    JR      NZ,FrameDone
    INC     HL
    INC     (HL)
FrameDone:
    JUMP_(Frame)

Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

; HL: a program offset made into an address.
Absolute:
    PUSH    DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    POP     DE
    RET

; Shows the records of the rocks in hex; was used while the game was being
; written and is no longer called.
DebugRocks:
    LD      IX,(PROGRAM_ADDR)
    LD      DE,Rocks
    ADD     IX,DE
    LD      B,RockCount
DebugNext:
    LD      L,(IX+0)
    LD      H,(IX+1)
    ROM_CALL(D_HL_DECI)
    LD      DE,RockSize
    ADD     IX,DE
    DJNZ    DebugNext
    RET

; Ship and rock bitmaps, eight rows each, between the routines that use them.
ShipSprite:
    .db     $18,$18,$3c,$7e,$ff,$db,$18,$24
RockSprite:
    .db     $3c,$7a,$fd,$df,$fb,$7e,$6c,$38

; Puts the ship in the middle, the rocks at the top and the score at 0.
NewGame:
    LD      HL,ShipX
    CALL_(Absolute)
    LD      (HL),56
    LD      HL,Score
    CALL_(Absolute)
    XOR     A
    LD      (HL),A
    INC     HL
    LD      (HL),A
    LD      HL,Rocks
    CALL_(Absolute)
    PUSH    HL
    POP     IX
    LD      B,RockCount
    LD      C,4                 ; the first rock starts a little down
NewRock:
    CALL_(Random)
    AND     $7f
    CP      120-8
    JR      C,NewRockX
    SUB     64
NewRockX:
    LD      (IX+0),A
    LD      (IX+1),C
    LD      A,B
    AND     $03
    INC     A
    LD      (IX+2),A            ; speed 1 to 4
    LD      (IX+3),$01          ; falling
    LD      A,C
    ADD     A,11
    LD      C,A
    LD      DE,RockSize
    ADD     IX,DE
    DJNZ    NewRock
    RET

; A: a number from the refresh counter mixed with the last one.
Random:
    PUSH    BC
    LD      HL,Seed
    CALL_(Absolute)
    LD      A,R
    LD      B,A
    LD      A,(HL)
    RLCA
    XOR     B
    ADD     A,$35
    LD      (HL),A
    POP     BC
    RET

; Moves every rock down by its speed; one that leaves the bottom comes back
; at the top at a new place. Carry when a rock overlaps the ship.
MoveRocks:
    LD      HL,Rocks
    CALL_(Absolute)
    PUSH    HL
    POP     IX
    LD      B,RockCount
MoveNext:
    BIT     0,(IX+3)
    JR      Z,MoveSkip
    LD      A,(IX+1)
    ADD     A,(IX+2)
    CP      64-8
    JR      C,MoveStore
    CALL_(Random)
    AND     $3f
    ADD     A,24
    LD      (IX+0),A
    XOR     A
MoveStore:
    LD      (IX+1),A
    CP      64-16               ; level with the ship?
    JR      C,MoveSkip
    LD      HL,ShipX
    CALL_(Absolute)
    LD      A,(IX+0)
    SUB     (HL)
    JR      NC,MoveNear
    NEG
MoveNear:
    CP      7
    RET     C                   ; a hit
MoveSkip:
    LD      DE,RockSize
    ADD     IX,DE
    DJNZ    MoveNext
    OR      A                   ; no carry: no hit
    RET

; The ship is hit: the score and a word, then a new game after a key.
Crash:
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,CrashText
    CALL_(Absolute)
    ROM_CALL(D_ZT_STR)
    LD      HL,Score
    CALL_(Absolute)
    CALL    LD_HL_MHL
    ROM_CALL(D_HL_DECI)
CrashKey:
    CALL    GET_KEY
    OR      A
    JR      Z,CrashKey
    CALL_(NewGame)
    OR      A
    RET

; Clears GRAPH_MEM, ORs the ship and the rocks into it and copies it to the
; screen.
DrawFrame:
    LD      HL,GRAPH_MEM
    LD      DE,GRAPH_MEM+1
    LD      BC,1023
    LD      (HL),$00
    LDIR
    LD      HL,ShipX
    CALL_(Absolute)
    LD      B,(HL)
    LD      C,64-9
    LD      HL,ShipSprite
    CALL_(DrawSprite)
    LD      HL,Rocks
    CALL_(Absolute)
    PUSH    HL
    POP     IX
    LD      B,RockCount
DrawNext:
    PUSH    BC
    LD      B,(IX+0)
    LD      C,(IX+1)
    LD      HL,RockSprite
    CALL_(DrawSprite)
    LD      DE,RockSize
    ADD     IX,DE
    POP     BC
    DJNZ    DrawNext
    LD      HL,GRAPH_MEM
    LD      DE,VIDEO_MEM
    LD      BC,1024
    LDIR
    RET

; ORs the 8x8 bitmap at program offset HL into GRAPH_MEM at x B, y C.
DrawSprite:
    CALL_(Absolute)
    PUSH    HL
    ROM_CALL(FIND_PIXEL)        ; HL: offset of the byte holding (x,y)
    LD      DE,GRAPH_MEM
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    LD      A,B
    AND     $07
    LD      C,A
    LD      B,8
SpriteRow:
    PUSH    BC
    LD      A,(HL)
    INC     HL
    PUSH    HL
    LD      H,A
    LD      L,$00
    INC     C
    JR      SpriteShifted
SpriteShift:
    SRL     H
    RR      L
SpriteShifted:
    DEC     C
    JR      NZ,SpriteShift
    LD      A,(DE)
    OR      H
    LD      (DE),A
    INC     DE
    LD      A,(DE)
    OR      L
    LD      (DE),A
    LD      HL,15
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    POP     BC
    DJNZ    SpriteRow
    RET

TitleText:
    .db     "R O C K S",0
PressText:
    .db     "ENTER starts, EXIT quits",0
CrashText:
    .db     "Crash! Score:",0
ShipX:
    .db     56
Seed:
    .db     $5a
Score:
    .dw     0
Rocks:
    .db     0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0
    .end
