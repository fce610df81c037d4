; LETTERS: UP and DOWN step through the alphabet, and each letter is shown
; with a word that starts with it. The letter is number 1 to 26 in TEXT_MEM;
; the letters are found as Letters-1 plus that number, the words through a
; table of program offsets. A status line says when the alphabet wraps.
#include ti-85.h
    .org    0
    .db     "Letters - an ABC for the TI-85",0

Start:
    ROM_CALL(BUSY_OFF)
    LD      A,1
    LD      (TEXT_MEM),A
Show:
    ROM_CALL(CLEARLCD)
    LD      HL,$0303            ; row 3, column 3
    LD      (CURSOR_ROW),HL
    LD      A,(TEXT_MEM)
    LD      L,A
    LD      H,$00
    LD      DE,Letters-1        ; the letters count from 1
    ADD     HL,DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      A,(HL)
    ROM_CALL(TX_CHARPUT)
    LD      HL,$0305
    LD      (CURSOR_ROW),HL
    LD      A,(TEXT_MEM)
    DEC     A
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Words
    ADD     HL,DE               ; the word's offset in the table
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
Keys:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    RET     Z
    LD      HL,TEXT_MEM
    CP      $04                 ; UP
    JR      Z,Up
    CP      $01                 ; DOWN
    JR      NZ,Keys
    DEC     (HL)
    JR      NZ,Show
    LD      (HL),26
    LD      DE,AtStart
    JR      Status
Up:
    INC     (HL)
    LD      A,(HL)
    CP      27
    JR      C,Show
    LD      (HL),1
    LD      DE,AtEnd
Status:
    LD      HL,$3800            ; small font, bottom line
    LD      (CURSOR_X),HL
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    ROM_CALL(D_ZM_STR)
    CALL_(Pause)
    JR      Show

; Waits for about half a second.
Pause:
    LD      B,40
PauseLoop:
    HALT
    DJNZ    PauseLoop
    RET

; Draws a frame around the screen; no longer called since the letters moved
; to the large font, but kept for the next version.
Frame:
    LD      HL,VIDEO_MEM
    LD      B,16
FrameTop:
    LD      (HL),$ff
    INC     HL
    DJNZ    FrameTop
    LD      HL,VIDEO_MEM+1008   ; the bottom row
    LD      B,16
FrameBottom:
    LD      (HL),$ff
    INC     HL
    DJNZ    FrameBottom
    LD      HL,VIDEO_MEM+16
    LD      DE,15
    LD      B,62
FrameSides:
    SET     7,(HL)
    ADD     HL,DE
    SET     0,(HL)
    INC     HL
    DJNZ    FrameSides
    LD      HL,VIDEO_MEM+17     ; a second line inside
    LD      B,14
FrameInner:
    LD      (HL),$ff
    INC     HL
    DJNZ    FrameInner
    LD      HL,VIDEO_MEM+993
    LD      B,14
FrameInnerBottom:
    LD      (HL),$ff
    INC     HL
    DJNZ    FrameInnerBottom
    XOR     A
    LD      (TEXT_MEM+1),A
    RET

AtStart:
    .db     "Back to Z",0
AtEnd:
    .db     "Back to A",0
Letters:
    .db     "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
Words:
    .dw     WordA,WordB,WordC,WordD,WordE,WordF,WordG,WordH,WordI,WordJ,WordK,WordL,WordM
    .dw     WordN,WordO,WordP,WordQ,WordR,WordS,WordT,WordU,WordV,WordW,WordX,WordY,WordZ
WordA: .db "Apple",0
WordB: .db "Boat",0
WordC: .db "Cat",0
WordD: .db "Dog",0
WordE: .db "Egg",0
WordF: .db "Fish",0
WordG: .db "Goat",0
WordH: .db "Hat",0
WordI: .db "Ink",0
WordJ: .db "Jam",0
WordK: .db "Kite",0
WordL: .db "Lamp",0
WordM: .db "Moon",0
WordN: .db "Nest",0
WordO: .db "Owl",0
WordP: .db "Pig",0
WordQ: .db "Queen",0
WordR: .db "Rain",0
WordS: .db "Sun",0
WordT: .db "Tree",0
WordU: .db "Urn",0
WordV: .db "Van",0
WordW: .db "Web",0
WordX: .db "Xylophone",0
WordY: .db "Yak",0
WordZ: .db "Zebra",0
    .end
