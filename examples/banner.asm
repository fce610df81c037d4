; BANNER: shows a title in inverse text and a menu of three lines; F1 to F3
; pick a line, which is shown inverse, ENTER shows the choice and CLEAR
; or EXIT quits. The keys come through a routine of its own that waits for
; one; the text flags are the calculator's, set and reset through IY.
#include ti-85.h
choice    = TEXT_MEM+160
    .org    0
    .db     "Banner 1.0 by the VELKOR team",0

Start:
    ROM_CALL(CLEARLCD)
    RES     appAutoScroll,(IY+appFlags)
    SET     textInverse,(IY+textFlags)
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,Title
    CALL_(Show)
    RES     textInverse,(IY+textFlags)
    XOR     A
    LD      (choice),A
    CALL_(DrawMenu)

Keys:
    CALL_(WaitKey)
    CP      K_EXIT
    JR      Z,Done
    CP      K_CLEAR
    JR      Z,Done
    CP      K_ENTER
    JR      Z,Pick
    CP      K_F1
    JR      Z,First
    CP      K_F2
    JR      Z,Second
    CP      K_F3
    JR      NZ,Keys
    LD      A,2
    JR      Chosen
First:
    XOR     A
    JR      Chosen
Second:
    LD      A,1
Chosen:
    LD      (choice),A
    CALL_(DrawMenu)
    JR      Keys

Pick:
    LD      HL,$0007
    LD      (CURSOR_ROW),HL
    LD      A,(choice)
    ADD     A,'1'
    ROM_CALL(TX_CHARPUT)
    JR      Keys

Done:
    BIT     textInverse,(IY+textFlags)
    JR      Z,Plain
    RES     textInverse,(IY+textFlags)
Plain:
    SET     appAutoScroll,(IY+appFlags)
    ROM_CALL(CLEARLCD)
    RET

; Waits for a key and returns its code in A.
WaitKey:
    HALT
    CALL    GET_KEY
    OR      A
    JR      Z,WaitKey
    RET

; The three lines of the menu, the chosen one inverse.
DrawMenu:
    LD      B,0
    LD      HL,Lines
NextLine:
    PUSH    HL
    LD      A,B
    ADD     A,2
    LD      H,0
    LD      L,A
    LD      (CURSOR_ROW),HL
    LD      A,(choice)
    CP      B
    JR      NZ,NotChosen
    SET     textInverse,(IY+textFlags)
NotChosen:
    POP     HL
    PUSH    HL
    PUSH    BC
    CALL_(Show)
    POP     BC
    RES     textInverse,(IY+textFlags)
    POP     HL
    LD      DE,8
    ADD     HL,DE
    INC     B
    LD      A,B
    CP      3
    JR      NZ,NextLine
    RET

; Shows the zero-terminated text at program offset HL.
Show:
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    RET

Title:
    .db     " BANNER ",0
Lines:
    .db     "Red    ",0
    .db     "Green  ",0
    .db     "Blue   ",0
