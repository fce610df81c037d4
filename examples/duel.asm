; DUEL: two knights trade blows until one falls. Each knight is a record of
; six bytes in the text buffer, reached through IX: its column and row, its
; health, the power of its blow, its flags and the character it is drawn
; with. F1 strikes, F2 rests (a resting knight heals and takes half a blow),
; EXIT quits.
#include ti-85.h
; A knight's record
xpos       = 0
ypos       = 1
health     = 2
power      = 3
flags      = 4
glyph      = 5
KnightSize = 6
; Its flags, by bit
alive      = 0
resting    = 1
shielded   = 7
MaxHealth  = 20
BarRow     = 7                  ; the health bars' row of the screen
player     = TEXT_MEM           ; the two records, one after the other
enemy      = TEXT_MEM+KnightSize
turns      = TEXT_MEM+2*KnightSize  ; a word
    .org    0
    .db     "Duel 0.3: F1 strikes, F2 rests",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      HL,(PROGRAM_ADDR)   ; both records from their first values
    LD      DE,Knights
    ADD     HL,DE
    LD      DE,player
    LD      BC,2*KnightSize
    LDIR
    LD      HL,0
    LD      (turns),HL
Round:
    LD      IX,player
    CALL_(DrawKnight)
    LD      IX,enemy
    CALL_(DrawKnight)
WaitKey:
    CALL    GET_KEY
    OR      A
    JR      Z,WaitKey
    CP      K_EXIT
    RET     Z
    CP      K_F1
    JR      Z,Strike
    CP      K_F2
    JR      NZ,WaitKey

; F2: the player rests and heals by three, up to the most a knight has.
    LD      IX,player
    SET     resting,(IX+flags)
    LD      A,(IX+health)
    ADD     A,3
    CP      MaxHealth+1
    JR      C,Rested
    LD      A,MaxHealth
Rested:
    LD      (IX+health),A
    JR      EnemyTurn
Strike:
    LD      IX,player
    RES     resting,(IX+flags)
    LD      A,(IX+power)
    LD      IX,enemy
    CALL_(Wound)

; The enemy strikes back while it stands.
EnemyTurn:
    LD      HL,(turns)
    INC     HL
    LD      (turns),HL
    LD      IX,enemy
    BIT     alive,(IX+flags)
    JR      Z,Won
    LD      A,(enemy+power)
    LD      IX,player
    BIT     resting,(IX+flags)
    JR      Z,FullBlow
    SRL     A                   ; half a blow
FullBlow:
    CALL_(Wound)
    BIT     alive,(IX+flags)
    JR      Z,Lost
    JUMP_(Round)
Won:
    LD      DE,WonText
    JR      Ending
Lost:
    LD      DE,LostText
Ending:
    LD      IX,player           ; the fallen knight's glyph shows
    CALL_(DrawKnight)
    LD      IX,enemy
    CALL_(DrawKnight)
    LD      HL,$0003            ; row 3, column 0
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    LD      HL,(turns)
    ROM_CALL(D_HL_DECI)
    LD      A,'!'
    ROM_CALL(TX_CHARPUT)
Done:
    CALL    GET_KEY
    CP      K_EXIT
    JR      NZ,Done
    ROM_CALL(CLEARLCD)
    RET

; Takes A from the health of the knight at IX; at zero it falls. A shield
; takes one point off every blow but the first.
Wound:
    LD      B,A
    LD      A,(IX+flags)
    AND     %10000001           ; shielded and alive
    CP      %10000001
    JR      NZ,Unshielded
    DEC     B
Unshielded:
    LD      A,(IX+health)
    SUB     B
    JR      NC,Standing
    XOR     A
Standing:
    LD      (IX+health),A
    OR      A
    RET     NZ
    RES     alive,(IX+flags)
    LD      (IX+glyph),'x'
    RET

; Draws the knight at IX: its glyph at its place, its health on the bottom
; row under it, as a number and as a bar of one pixel a point.
DrawKnight:
    LD      A,(IX+ypos)
    LD      (CURSOR_ROW),A
    LD      A,(IX+xpos)
    LD      (CURSOR_COL),A
    LD      A,(IX+glyph)
    ROM_CALL(TX_CHARPUT)
    LD      A,BarRow
    LD      (CURSOR_ROW),A
    LD      A,(IX+xpos)
    LD      (CURSOR_COL),A
    LD      L,(IX+health)
    LD      H,0
    ROM_CALL(D_HL_DECI)
    LD      HL,VIDEO_MEM+16*6   ; pixel row 6 of the screen
    LD      E,(IX+xpos)
    SRL     E                   ; two columns of text a byte of pixels
    LD      D,0
    ADD     HL,DE
    LD      B,(IX+health)
    LD      A,%10110000         ; an end mark of the bar
    LD      (HL),A
    INC     HL
FullBytes:
    LD      A,B
    CP      8
    JR      C,LastByte
    LD      (HL),%11111111
    INC     HL
    SUB     8
    LD      B,A
    JR      FullBytes
LastByte:
    LD      A,%00000000
    INC     B
Shift:
    DEC     B
    JR      Z,Stored
    SCF
    RRA
    JR      Shift
Stored:
    LD      (HL),A
    RET

; The first values of the two records: the player on the left, shielded.
Knights:
    .db     2,3,MaxHealth,4,%10000001,'K'
    .db     17,3,MaxHealth-2,5,%00000001,'D'
WonText:
    .db     "The dragon falls in ",0
LostText:
    .db     "You fall in ",0
    .end
