; CHIMES: the quarter chimes of a clock tower on the link port. F1-F4 ring
; the first to the fourth quarter, EXIT quits. A chime is a list of note
; bytes: the note's number in the low nibble (1 to 8, 0 a rest) and its
; length in the high one; a zero byte ends it. The notes' half periods are a
; table of words, their names a row of characters.
#include ti-85.h
; The half periods of the scale, in loops of 26 cycles at 6 MHz
NoteE      = 379
NoteFs     = 338
NoteGs     = 301
NoteA      = 284
NoteB      = 253
NoteCs     = 225
NoteDs     = 200
NoteE2     = 189
; A note byte: its number, or'ed with its length
Quarter    = $10
Half       = $20
Whole      = $40
LinkPort   = 7
LinesLow   = %11000000          ; both link lines pulled low
LinesHigh  = %11111100          ; both lines let go
NoteMask   = %00001111
ChimeCount = 4
    .org    0
    .db     "Chimes: F1-F4 ring a quarter",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      HL,$0001            ; row 1, column 0
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Banner
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
Choose:
    CALL    GET_KEY
    CP      K_EXIT
    RET     Z
    CP      K_F1-ChimeCount+1   ; F4 to F1 are $32 to $35
    JR      C,Choose
    CP      K_F1+1
    JR      NC,Choose
    LD      B,A
    LD      A,K_F1
    SUB     B                   ; 0 for F1
    ADD     A,A
    LD      E,A
    LD      D,0
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Chimes
    ADD     HL,DE
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      A,$04               ; the names on row 4
    LD      (CURSOR_ROW),A
    XOR     A
    LD      (CURSOR_COL),A
    CALL_(Ring)
    JR      Choose

; Rings the chime at HL.
Ring:
    LD      A,(HL)
    OR      A
    RET     Z
    PUSH    HL
    LD      C,A
    AND     NoteMask
    JR      Z,Pause
    PUSH    AF
    LD      E,A                 ; the note's name
    LD      D,0
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Names-1          ; note 1 is the first name
    ADD     HL,DE
    LD      A,(HL)
    ROM_CALL(TX_CHARPUT)
    POP     AF
    ADD     A,A                 ; its half period
    LD      E,A
    LD      D,0
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Periods-2        ; two bytes a note, from note 1
    ADD     HL,DE
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    LD      A,C
    AND     255-NoteMask
    RRCA
    RRCA
    LD      C,A                 ; the waves: the length times four
    DI
    CALL_(Tone)
    EI
    JR      Next
Pause:
    LD      A,C
    RRCA
    RRCA
    RRCA
    RRCA
    LD      B,A
Wait:
    HALT
    DJNZ    Wait
Next:
    POP     HL
    INC     HL
    JR      Ring

; C waves of a square wave of half period DE on both link lines.
Tone:
    LD      A,LinesLow
    OUT     (LinkPort),A
    CALL_(Delay)
    LD      A,LinesHigh
    OUT     (LinkPort),A
    CALL_(Delay)
    DEC     C
    JR      NZ,Tone
    LD      A,LinesHigh         ; the lines at rest
    OUT     (LinkPort),A
    RET

; DE loops of 26 cycles.
Delay:
    PUSH    DE
Loop:
    DEC     DE
    LD      A,D
    OR      E
    JR      NZ,Loop
    POP     DE
    RET

Chimes:
    .dw     First, Second, Third, Fourth
Periods:
    .dw     NoteE, NoteFs, NoteGs, NoteA, NoteB, NoteCs, NoteDs, NoteE2
Names:
    .db     'E','f','g','A','B','c','d','e'
First:
    .db     Quarter|3, Quarter|2, Quarter|1, Half|5, 0
Second:
    .db     Quarter|1, Quarter|3, Quarter|2, Half|5
    .db     Whole|0, Quarter|1, Quarter|2, Quarter|3, Half|1, 0
Third:
    .db     Quarter|3, Quarter|1, Quarter|2, Half|5
    .db     Whole|0, Quarter|5, Quarter|2, Quarter|3, Half|1
    .db     Whole|0, Quarter|3, Quarter|2, Quarter|1, Half|5, 0
Fourth:
    .db     Quarter|1, Quarter|3, Quarter|2, Half|5
    .db     Whole|0, Quarter|1, Quarter|2, Quarter|3, Half|1
    .db     Whole|0, Quarter|3, Quarter|1, Quarter|2, Half|5
    .db     Whole|0, Quarter|5, Quarter|2, Quarter|3, Half|1, 0
Banner:
    .db     "The tower clock",0
    .end
