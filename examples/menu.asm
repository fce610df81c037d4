; MENU: a title in the large font, a menu bar in the small font, and the
; F keys sent through a jump table of program offsets. EXIT quits.
#include ti-85.h
    .org    0
    .db     "Menu demo v1.0 - F1-F5 pick, EXIT quits",0

Start:
    ROM_CALL(BUSY_OFF)
Redraw:
    ROM_CALL(CLEARLCD)
    LD      HL,$0000            ; row 0, column 0
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Title            ; a length byte, then the text
    ADD     HL,DE
    ROM_CALL(D_LT_STR)
    LD      HL,$3900            ; small font: x 0, y 57
    LD      (CURSOR_X),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,MenuBar
    ADD     HL,DE
    ROM_CALL(D_ZM_STR)
WaitKey:
    CALL    GET_KEY
    OR      A
    JR      Z,WaitKey
    CP      $37                 ; EXIT
    JR      Z,Quit
    SUB     $31                 ; F5 is $31 up to F1 at $35
    JR      C,WaitKey
    CP      $05
    JR      NC,WaitKey
    ADD     A,A                 ; Actions holds one word per key
    LD      E,A
    LD      D,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Actions
    ADD     HL,DE
    CALL    LD_HL_MHL           ; HL: the action's offset in the program
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    JP      (HL)

; F1: a few lines of text below the title.
About:
    LD      HL,$0002            ; row 2, column 0
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,AboutText
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    JUMP_(WaitKey)

; F2: counts the presses in the program's own word and shows the sum.
Count:
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Counter
    ADD     HL,DE
    PUSH    HL
    CALL    LD_HL_MHL
    INC     HL
    EX      DE,HL
    POP     HL
    LD      (HL),E
    INC     HL
    LD      (HL),D
    EX      DE,HL
    LD      DE,$0005            ; row 5, column 0
    LD      (CURSOR_ROW),DE
    ROM_CALL(D_HL_DECI)
    JUMP_(WaitKey)

; F3: inverts the screen above the menu bar (56 rows of 16 bytes).
Invert:
    LD      HL,VIDEO_MEM
    LD      BC,$0380
InvertByte:
    LD      A,(HL)
    CPL
    LD      (HL),A
    INC     HL
    DEC     BC
    LD      A,B
    OR      C
    JR      NZ,InvertByte
    JUMP_(WaitKey)

; F4: one step darker, wrapping round to the lightest.
Darker:
    LD      A,(CONTRAST)
    INC     A
    AND     $1f
    LD      (CONTRAST),A
    OUT     ($02),A
    JUMP_(WaitKey)

; F5 and EXIT.
Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

Actions:                        ; F5, F4, F3, F2, F1
    .dw     Quit,Darker,Invert,Count,About
Title:
    .db     13,"VELKOR  MENUS"
MenuBar:
    .db     "About Count Invert Dark Quit",0
AboutText:
    .db     "F2 counts, F3 turns",0
Counter:
    .dw     0
    .end
