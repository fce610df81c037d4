; SKETCH: draws a dotted rule across the top of the screen and a title,
; then waits for EXIT. Its spare drawing routines are never called: a box
; drawn through a pixel routine that nothing calls either, and a cross
; drawn through the box's corners, so that each spare routine reaches the
; next one and only the whole chain shows that they are code.
; Build it with: velkor-asm --85s sketch.asm -o SKETCH.85S
#include ti-85.h
Style = TEXT_MEM
    .org    0
    .db     "Sketch",0

    ROM_CALL(CLEARLCD)
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Title
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    CALL_(DrawRule)
WaitKey:
    CALL    GET_KEY
    CP      K_EXIT
    JR      NZ,WaitKey
    RET

; Spare: a cross through the box's corners (never called).
DrawCross:
    LD      B,15
    LD      C,15
    CALL_(PlotPixel)
    CALL_(DrawBox)
    RET

; Spare: four dots at the corners of a box (never called).
DrawBox:
    LD      B,10
    LD      C,10
    CALL_(PlotPixel)
    LD      B,20
    CALL_(PlotPixel)
    LD      C,20
    CALL_(PlotPixel)
    LD      B,10
    CALL_(PlotPixel)
    RET

; The rule: sixteen bytes of dots across the top row, in the pattern that
; the table gives for the rule's style (the index first, the program's
; address added, then the table's offset).
DrawRule:
    LD      A,(Style)
    LD      L,A
    LD      H,0
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Patterns
    ADD     HL,DE
    LD      C,(HL)
    LD      HL,VIDEO_MEM
    LD      B,16
RuleLoop:
    LD      (HL),C
    INC     HL
    DJNZ    RuleLoop
    RET

; Spare: sets the pixel at column B, row C (never called).
PlotPixel:
    PUSH    BC
    LD      A,B
    LD      E,C
    ROM_CALL(FIND_PIXEL)
    LD      DE,VIDEO_MEM
    ADD     HL,DE
    OR      (HL)
    LD      (HL),A
    POP     BC
    RET

Title:
    .db     "Sketch",0
Patterns:
    .db     $AA,$FF,$88,$CC
    .end
