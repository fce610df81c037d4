; TUNE: plays a tune on the link port and writes each note's name as it
; sounds. ENTER plays, EXIT stops or quits. The tune is a table of three
; bytes a note: its name, its half period (in loops of 51 cycles at 6 MHz)
; and its length in waves.
#include ti-85.h
    .org    0
    .db     "Tune player - ENTER plays",0

Start:
    ROM_CALL(CLEARLCD)
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Title
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    LD      HL,$0007            ; bottom row
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Keys
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
Idle:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    RET     Z
    CP      $09                 ; ENTER
    JR      NZ,Idle
    CALL_(Play)
    JUMP_(Idle)

Play:
    LD      HL,$0002            ; the names go on row 2
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Song
    ADD     HL,DE
NextNote:
    LD      A,(HL)              ; a zero name ends the tune
    OR      A
    RET     Z
    PUSH    HL
    ROM_CALL(TX_CHARPUT)
    POP     HL
    INC     HL
    LD      D,(HL)
    INC     HL
    LD      E,(HL)
    INC     HL
    PUSH    HL
    DI                          ; no interrupts: an even tone
    CALL_(Tone)
    EI
    HALT                        ; a short gap between notes
    HALT
    CALL    GET_KEY
    POP     HL
    CP      $37                 ; EXIT stops the tune
    RET     Z
    JR      NextNote

; A square wave on both link lines: D the half period, E the waves.
Tone:
    LD      A,$c0
    OUT     ($07),A
    LD      B,D
High:
    EX      (SP),HL
    EX      (SP),HL
    DJNZ    High
    LD      A,$fc
    OUT     ($07),A
    LD      B,D
Low:
    EX      (SP),HL
    EX      (SP),HL
    DJNZ    Low
    DEC     E
    JR      NZ,Tone
    LD      A,$c0               ; leave the lines at rest
    OUT     ($07),A
    RET

Song:
    .db     "E",178,82, "E",178,82, "F",169,87, "G",150,98
    .db     "G",150,98, "F",169,87, "E",178,82, "D",200,73
    .db     "C",224,65, "C",224,65, "D",200,73, "E",178,82
    .db     "E",178,123, "D",200,37, "D",200,147
    .db     0
Title:
    .db     "  Ode to a Z80",0
Keys:
    .db     "ENTER:play EXIT:quit",0
    .end
