; SIGNS: a board of notices. F1-F4 show one notice in the large font, centred
; over two or three rows by the spaces it starts with (the text wraps at the
; end of a row); EXIT leaves. The notices are zero-terminated strings found
; through a table of program offsets, indexed by the key.
#include ti-85.h
    .org    0
    .db     "Signs 1.1",6,"notice board",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Title
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    LD      HL,$0002            ; row 2, column 0
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Help
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
Choose:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    RET     Z
    SUB     $32                 ; F4 $32, F3 $33, F2 $34, F1 $35
    CP      4
    JR      NC,Choose
    LD      B,A
    LD      A,3
    SUB     B                   ; 0 for F1 up to 3 for F4
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE               ; the notice's word in the table
    LD      DE,Notices
    ADD     HL,DE
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    CALL_(ShowNotice)
    JR      Choose

; Shows the notice at program offset DE until a key is pressed.
ShowNotice:
    PUSH    DE
    ROM_CALL(CLEARLCD)
    POP     DE
    LD      HL,$0002
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
WaitKey:
    CALL    GET_KEY
    OR      A
    JR      Z,WaitKey
    JUMP_(Start)

Title:
    .db     "     Notice board    ",0
Help:
    .db     "F1-F4 read a notice, EXIT leaves the board again.",0
Notices:
    .dw     Opening,Closed,Sale,Thanks
Opening:
    .db     "   Open daily from    nine to six.",0
Closed:
    .db     "                                Closed on Sunday",0
Sale:
    .db     "   Half price on all  hats and gloves in  the last week of May.",0
Thanks:
    .db     "      Thank you!      Please come again.",0
    .end
