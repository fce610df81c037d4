; ORGAN: a music box. F1-F3 play one of three tunes, F4 and F5 change the
; tempo, EXIT quits. The F keys go through a table of program offsets and
; JP (HL). A tune is a table of notes of two bytes, a pitch number and a
; length in sixteenths, ended by $ff; pitch 0 is a rest. The pitch numbers
; index a table of half periods.
#include ti-85.h
    .org    0
    .db     "Organ 1.3: F1-F3 play, F4/F5 tempo",0

Start:
    ROM_CALL(BUSY_OFF)
    LD      IY,TEXT_MEM2        ; the tempo lives at (IY+0)
    LD      (IY+0),6
Menu:
    ROM_CALL(CLEARLCD)
    LD      HL,$0100            ; row 0, column 1
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Banner
    ADD     HL,DE
    ROM_CALL(D_LT_STR)
    LD      HL,$3900            ; small font: x 0, y 57
    LD      (CURSOR_X),HL
    LD      DE,(PROGRAM_ADDR)
    LD      HL,MenuBar
    ADD     HL,DE
    ROM_CALL(D_ZM_STR)
    CALL_(ShowTempo)
Choose:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    JR      Z,Quit
    CP      $31                 ; F5 to F1: $31 to $35
    JR      C,Choose
    CP      $36
    JR      NC,Choose
    SUB     $31
    ADD     A,A
    LD      C,A
    LD      B,$00
    LD      HL,(PROGRAM_ADDR)
    LD      DE,KeyTable
    ADD     HL,DE
    ADD     HL,BC
    LD      E,(HL)              ; the handler's offset
    INC     HL
    LD      D,(HL)
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    JP      (HL)

Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

; Handlers of F5 to F1.
KeyTable:
    .dw     Faster,Slower,PlayWaltz,PlayMarch,PlayScale

PlayScale:
    LD      DE,Scale
    JR      PlayTune
PlayMarch:
    LD      DE,March
    JR      PlayTune
PlayWaltz:
    LD      DE,Waltz
PlayTune:
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    CALL_(Play)
    JUMP_(Choose)

Slower:
    LD      A,(IY+0)
    CP      15
    JR      NC,TempoDone
    INC     (IY+0)
    JR      TempoDone
Faster:
    LD      A,(IY+0)
    CP      2
    JR      C,TempoDone
    DEC     (IY+0)
TempoDone:
    CALL_(ShowTempo)
    JUMP_(Choose)

; The tempo in the large font on row 3.
ShowTempo:
    LD      HL,$0003
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,TempoText
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    LD      L,(IY+0)
    LD      H,$00
    ROM_CALL(D_HL_DECI)
    RET

; A short click, kept for a key sound that was taken out again.
Click:
    LD      A,$c0
    OUT     ($07),A
    LD      B,$20
ClickWait:
    DJNZ    ClickWait
    LD      A,$fc
    OUT     ($07),A
    RET

Banner:
    .db     9,"Music Box"
TempoText:
    .db     "Tempo:",0

; Plays the tune at HL until its $ff or until EXIT is held.
Play:
    LD      A,(HL)
    CP      $ff
    RET     Z
    INC     HL
    LD      C,(HL)              ; C: the length in sixteenths
    INC     HL
    PUSH    HL
    LD      E,A                 ; the half period from the pitch table
    LD      D,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Pitches
    ADD     HL,DE
    LD      D,(HL)              ; D: the half period, 0 for a rest
    LD      A,C
    LD      B,(IY+0)
PlayLength:                     ; A sixteenths of the tempo each
    ADD     A,C
    DJNZ    PlayLength
    LD      E,A                 ; E: the waves, about the note's length
    DI
    CALL_(Tone)
    EI
    LD      A,$bf               ; keypad group of EXIT
    OUT     ($01),A
    NOP
    NOP
    IN      A,($01)
    POP     HL
    BIT     6,A                 ; 0: EXIT held
    JR      NZ,Play
    RET

; A square wave on the link port: D the half period (0: silence of the
; same length), E the waves.
Tone:
    LD      A,D
    OR      A
    JR      Z,Rest
ToneWave:
    LD      A,$c0
    OUT     ($07),A
    LD      B,D
ToneHigh:
    DJNZ    ToneHigh
    LD      A,$fc
    OUT     ($07),A
    LD      B,D
ToneLow:
    DJNZ    ToneLow
    DEC     E
    JR      NZ,ToneWave
    RET
Rest:
    LD      B,$80
RestWait:
    EX      (SP),HL
    EX      (SP),HL
    DJNZ    RestWait
    DEC     E
    JR      NZ,Rest
    RET

; Half periods of C4 to C6 in loops of the tone routine, 0 for a rest.
Pitches:
    .db     0
    .db     239,225,213,201,190,179,169,159,150,142,134,127
    .db     119,113,106,100,95,89,84,80,75,71,67,63
    .db     60

; Scale: up one octave and down again.
Scale:
    .db     1,2, 3,2, 5,2, 6,2, 8,2, 10,2, 12,2, 13,4
    .db     12,2, 10,2, 8,2, 6,2, 5,2, 3,2, 1,4
    .db     $ff
; March: a bar of four, with rests.
March:
    .db     8,3, 8,1, 8,2, 0,2, 13,3, 13,1, 13,2, 0,2
    .db     10,2, 12,2, 13,2, 15,2, 17,6, 0,2
    .db     17,3, 15,1, 13,2, 12,2, 10,4, 8,4
    .db     $ff
; Waltz: three beats to the bar.
Waltz:
    .db     13,4, 17,2, 17,2, 20,4, 20,4, 17,4, 17,2, 15,2
    .db     13,4, 12,4, 10,8, 0,4
    .db     8,4, 10,2, 12,2, 13,4, 15,4, 17,4, 13,8
    .db     $ff
MenuBar:
    .db     "Scale March Waltz Slow Fast",0
    .end
