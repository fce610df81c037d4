; GARDEN: draws two hill lines from tables of heights (one y a column, up to
; a zero) and plants flowers on them from a list of (column, row, kind)
; records; the flower bitmaps are eight rows each, chosen by the kind. ENTER
; redraws with the other hills, EXIT quits.
#include ti-85.h
    .org    0
    .db     "Garden 1.0 - hills and flowers",0

Start:
    ROM_CALL(BUSY_OFF)
Redraw:
    LD      HL,GRAPH_MEM        ; clear the picture
    LD      DE,GRAPH_MEM+1
    LD      BC,1023
    LD      (HL),$00
    LDIR
    LD      DE,Hills
    LD      A,(TEXT_MEM)        ; which hills: 0 or 1
    OR      A
    JR      Z,Drawn
    LD      DE,Plain
Drawn:
    CALL_(DrawHeights)
    CALL_(PlantFlowers)
    LD      HL,GRAPH_MEM
    LD      DE,VIDEO_MEM
    LD      BC,1024
    LDIR
WaitKey:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    RET     Z
    CP      $09                 ; ENTER
    JR      NZ,WaitKey
    LD      HL,TEXT_MEM
    LD      A,(HL)
    XOR     1
    LD      (HL),A
    JR      Redraw

; Sets one pixel a column for the heights at program offset DE.
DrawHeights:
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      B,0                 ; x
HeightLoop:
    LD      A,(HL)
    OR      A
    RET     Z
    LD      C,A                 ; y
    PUSH    HL
    PUSH    BC
    ROM_CALL(FIND_PIXEL)        ; HL: offset of the byte, A: its bit
    LD      DE,GRAPH_MEM
    ADD     HL,DE
    OR      (HL)
    LD      (HL),A
    POP     BC
    POP     HL
    INC     HL
    INC     B
    JR      HeightLoop

; Copies the bitmap of each flower into GRAPH_MEM at its byte column.
PlantFlowers:
    LD      HL,Flowers
    CALL_(Absolute)
FlowerLoop:
    LD      A,(HL)              ; the column, $ff after the last
    CP      $ff
    RET     Z
    INC     HL
    PUSH    HL
    LD      C,(HL)              ; the row
    INC     HL
    LD      E,(HL)              ; the kind: eight bytes a bitmap
    LD      D,$00
    EX      DE,HL
    ADD     HL,HL
    ADD     HL,HL
    ADD     HL,HL
    LD      DE,Bitmaps
    ADD     HL,DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    PUSH    HL
    LD      L,C                 ; GRAPH_MEM + 16 * row + column
    LD      H,$00
    ADD     HL,HL
    ADD     HL,HL
    ADD     HL,HL
    ADD     HL,HL
    LD      E,A
    LD      D,$00
    ADD     HL,DE
    LD      DE,GRAPH_MEM
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    LD      B,8
FlowerRow:
    LD      A,(HL)
    LD      (DE),A
    INC     HL
    PUSH    HL
    LD      HL,16
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    DJNZ    FlowerRow
    POP     HL
    INC     HL
    INC     HL
    JR      FlowerLoop

; Adds PROGRAM_ADDR to HL.
Absolute:
    PUSH    DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    POP     DE
    RET

Hills:
    .db     52,52,51,50,48,46,44,42,41,40,40,41,42,44,46,48
    .db     50,52,54,56,56,56,56,55,53,50,47,45,44,44,44,44,0
Plain:
    .db     48,48,48,48,48,48,48,48,48,48,48,48,48,48,48,48,0
Flowers:
    .db     2,40,0, 5,32,1, 9,40,2, 13,44,1, $ff
Bitmaps:
    .db     $00,$18,$3c,$7e,$3c,$18,$18,$3c   ; tulip
    .db     $00,$3c,$66,$42,$42,$66,$3c,$00   ; daisy
    .db     $00,$7e,$42,$42,$42,$42,$7e,$00   ; box hedge
    .end
