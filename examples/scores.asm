; SCORES: a reaction test with a table of the five best. Press ENTER when
; "NOW!" shows; the sooner, the more points. A score good enough for the
; table asks for three initials (UP/DOWN pick a letter, ENTER takes it).
; The table is five records of eight bytes reached through IX: the initials
; and a zero, the score word, the games played and a flag byte. It lives in
; the program itself, so ZShell keeps it from one run to the next.
#include ti-85.h
Entries    = 5
EntrySize  = 8
    .org    0
    .db     "Reaction 1.0 + high scores",0

Start:
    ROM_CALL(BUSY_OFF)
Round:
    CALL_(ShowTable)
    LD      A,MsgReady
    CALL_(ShowMessage)
    CALL_(WaitKey)
    CP      $37                 ; EXIT
    JR      Z,Quit
    ROM_CALL(CLEARLCD)
    LD      A,MsgWait
    CALL_(ShowMessage)
    LD      A,R                 ; wait 64 to 127 interrupts
    AND     $3f
    ADD     A,64
    LD      B,A
Pause:
    HALT
    PUSH    BC
    CALL    GET_KEY
    POP     BC
    CP      $09                 ; ENTER too soon
    JR      Z,TooSoon
    DJNZ    Pause
    LD      A,MsgNow
    CALL_(ShowMessage)
    LD      HL,$0000            ; HL: loops until ENTER
Measure:
    INC     HL
    LD      A,H
    CP      $40
    JR      NC,Slow
    PUSH    HL
    CALL    GET_KEY
    POP     HL
    CP      $09
    JR      NZ,Measure
    EX      DE,HL               ; score: $4000 less the loops
    LD      HL,$4000
    OR      A
    SBC     HL,DE
    JR      Scored
Slow:
    LD      HL,$0000
Scored:
    PUSH    HL
    LD      DE,$0003
    LD      (CURSOR_ROW),DE
    ROM_CALL(D_HL_DECI)
    POP     HL
    CALL_(Enter)
    JUMP_(Round)

TooSoon:
    LD      A,MsgSoon
    CALL_(ShowMessage)
    CALL_(WaitKey)
    JUMP_(Round)

Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

; HL: the program offset in DE made into an address.
AbsoluteDE:
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    RET

; Waits for a key and gives its code in A.
WaitKey:
    CALL    GET_KEY
    OR      A
    JR      Z,WaitKey
    RET

; Shows message A of the table below on row 7.
ShowMessage:
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Messages
    ADD     HL,DE
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    CALL_(AbsoluteDE)
    LD      DE,$0007
    LD      (CURSOR_ROW),DE
    ROM_CALL(D_ZT_STR)
    RET

MsgReady = 0
MsgWait  = 1
MsgNow   = 2
MsgSoon  = 3
MsgName  = 4
Messages:
    .dw     ReadyText,WaitText,NowText,SoonText,NameText
ReadyText:
    .db     "ENTER: go  EXIT: quit",0
WaitText:
    .db     "Wait for it...",0
NowText:
    .db     "     NOW!     ",0
SoonText:
    .db     "Too soon!",0
NameText:
    .db     "Initials, then ENTER",0

; The table: one line per record, its place, initials, score and games.
ShowTable:
    ROM_CALL(CLEARLCD)
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      DE,TableTitle
    CALL_(AbsoluteDE)
    ROM_CALL(D_ZT_STR)
    LD      DE,Table
    CALL_(AbsoluteDE)
    PUSH    HL
    POP     IX
    LD      B,1
ShowEntry:
    PUSH    BC
    LD      L,B                 ; row B, column 0
    LD      H,$00
    LD      (CURSOR_ROW),HL
    LD      A,'0'
    ADD     A,B
    ROM_CALL(TX_CHARPUT)
    LD      A,' '
    ROM_CALL(TX_CHARPUT)
    PUSH    IX
    POP     HL
    ROM_CALL(D_ZT_STR)
    LD      A,6
    LD      (CURSOR_COL),A
    LD      L,(IX+4)
    LD      H,(IX+5)
    ROM_CALL(D_HL_DECI)
    LD      A,(IX+7)
    BIT     0,A                 ; the newest one gets a mark
    JR      Z,ShowPlain
    LD      A,'*'
    ROM_CALL(TX_CHARPUT)
ShowPlain:
    LD      DE,EntrySize
    ADD     IX,DE
    POP     BC
    INC     B
    LD      A,B
    CP      Entries+1
    JR      C,ShowEntry
    RET

TableTitle:
    .db     "# Who  Score",0

; Puts score HL into the table if it beats a record there.
Enter:
    LD      (TEXT_MEM2),HL      ; the new score
    LD      DE,Table
    CALL_(AbsoluteDE)
    PUSH    HL
    POP     IX
    PUSH    HL
    LD      B,Entries
    LD      DE,EntrySize
EnterClear:
    RES     0,(IX+7)            ; the old mark goes
    ADD     IX,DE
    DJNZ    EnterClear
    POP     IX
    LD      B,Entries
EnterFind:
    LD      E,(IX+4)
    LD      D,(IX+5)
    LD      HL,(TEXT_MEM2)
    OR      A
    SBC     HL,DE
    JR      Z,EnterNext
    JR      NC,EnterHere        ; better than this record
EnterNext:
    LD      DE,EntrySize
    ADD     IX,DE
    DJNZ    EnterFind
    RET
EnterHere:
    LD      A,B                 ; move the B-1 records from here down one
    DEC     A
    JR      Z,EnterWrite
    ADD     A,A
    ADD     A,A
    ADD     A,A
    LD      C,A
    LD      B,$00               ; BC: their bytes
    LD      DE,Table+Entries*EntrySize-1
    CALL_(AbsoluteDE)
    LD      D,H
    LD      E,L
    LD      HL,-EntrySize
    ADD     HL,DE
    LDDR
EnterWrite:
    LD      HL,(TEXT_MEM2)
    LD      (IX+4),L
    LD      (IX+5),H
    INC     (IX+6)
    SET     0,(IX+7)
    LD      A,MsgName
    CALL_(ShowMessage)
    PUSH    IX
    POP     HL
    LD      B,3
EnterLetter:
    LD      A,B                 ; row 5, column 6 to 8
    NEG
    ADD     A,9
    LD      (CURSOR_COL),A
    LD      A,5
    LD      (CURSOR_ROW),A
    LD      C,'A'
EnterShow:
    PUSH    HL
    LD      A,C
    ROM_CALL(TX_CHARPUT)
    LD      HL,CURSOR_COL       ; back on the letter
    DEC     (HL)
    POP     HL
EnterKey:
    CALL_(WaitKey)
    CP      $09                 ; ENTER takes the letter
    JR      Z,EnterTake
    CP      $04                 ; UP
    JR      NZ,EnterDown
    LD      A,C
    CP      'Z'
    JR      Z,EnterKey
    INC     C
    JR      EnterShow
EnterDown:
    CP      $01                 ; DOWN
    JR      NZ,EnterKey
    LD      A,C
    CP      'A'
    JR      Z,EnterKey
    DEC     C
    JR      EnterShow
EnterTake:
    LD      (HL),C
    INC     HL
    LD      A,(CURSOR_COL)
    INC     A
    LD      (CURSOR_COL),A
    DJNZ    EnterLetter
    LD      (HL),$00
    RET

Table:
    .db     "ZED",0
    .dw     12000
    .db     3,0
    .db     "ACE",0
    .dw     9000
    .db     1,0
    .db     "BOB",0
    .dw     5000
    .db     2,0
    .db     "---",0
    .dw     0
    .db     0,0
    .db     "---",0
    .dw     0
    .db     0,0
    .end
