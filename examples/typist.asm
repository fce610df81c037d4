; TYPIST: a typing pad. The letter keys type their letters at the cursor
; (the keys' letters are found in a table by the key's group and line of the
; keypad, a row of six letters and a zero for each group), DEL counts the
; letters typed so far into a line that is shown whole, EXIT leaves with the
; count on the screen, and "Done" in TEXT_MEM behind the count.
#include ti-85.h
    .org    0
    .db     "Typist 1.0 - type away",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    XOR     A
    LD      (TEXT_MEM),A        ; the letters typed
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Help
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    LD      A,'>'
    ROM_CALL(TR_CHARPUT)
Typing:
    CALL    GET_KEY
    OR      A
    JR      Z,Typing
    CP      $37                 ; EXIT
    JR      Z,Leave
    CP      $20                 ; DEL
    JR      Z,Tally
    CALL_(Letter)
    OR      A
    JR      Z,Typing
    ROM_CALL(TR_CHARPUT)
    LD      HL,TEXT_MEM
    INC     (HL)
    JR      Typing

; The count, as three digits into the line, and the line shown whole.
Tally:
    CALL_(Count)
    LD      HL,$0007
    LD      (CURSOR_ROW),HL
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Result
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    JR      Typing

Leave:
    CALL_(Count)
    ROM_CALL(CLEARLCD)
    LD      HL,$0003
    LD      (CURSOR_ROW),HL
    LD      A,(TEXT_MEM)
    LD      B,'0'-1
Tens:
    INC     B
    SUB     10
    JR      NC,Tens
    ADD     A,10
    LD      C,A
    LD      A,B
    ROM_CALL(TR_CHARPUT)
    LD      A,C
    ADD     A,'0'
    ROM_CALL(TR_CHARPUT)
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Empty
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    LD      HL,(PROGRAM_ADDR)   ; the word for the shell's status line
    LD      DE,Mark
    ADD     HL,DE
    LD      DE,TEXT_MEM+1
    LD      BC,4
    LDIR
    RET

; The letter of the key in A, or 0 for a key without one: groups 1 to 5,
; lines 2 to 7 of the keypad.
Letter:
    CP      $0A
    JR      C,NoLetter
    CP      $30
    JR      NC,NoLetter
    LD      B,A
    AND     7
    SUB     2
    JR      C,NoLetter
    LD      C,A                 ; the line, from 0
    LD      A,B
    RRCA
    RRCA
    RRCA
    AND     31
    DEC     A                   ; the group, from 0
    LD      D,A
    ADD     A,A
    ADD     A,A
    ADD     A,A
    SUB     D                   ; seven bytes a group
    ADD     A,C
    LD      L,A
    LD      H,0
    LD      DE,KeyLetters
    ADD     HL,DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      A,(HL)
    RET
NoLetter:
    XOR     A
    RET
    .db     "Typist was written for the VELKOR examples"

; The count of letters typed into the digits of the result line.
Count:
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Result+10
    ADD     HL,DE
    LD      A,(TEXT_MEM)
    LD      B,'0'-1
Hundreds:
    INC     B
    SUB     100
    JR      NC,Hundreds
    ADD     A,100
    LD      (HL),B
    INC     HL
    LD      B,'0'-1
Dozens:
    INC     B
    SUB     10
    JR      NC,Dozens
    ADD     A,10
    LD      (HL),B
    INC     HL
    ADD     A,'0'
    LD      (HL),A
    RET

Help:
    .db     "Type on the keys.    "
    .db     "DEL counts, EXIT     "
    .db     "leaves the pad.",0
; The letters of lines 2 to 7 of a group, in ASCII; the zero ends a row.
KeyLetters:
    .db     $5A,$55,$50,$4B,$46,$41,0   ; Z U P K F A
    .db     $59,$54,$4F,$4A,$45,$42,0   ; Y T O J E B
    .db     $58,$53,$4E,$49,$44,$43,0   ; X S N I D C
    .db     $57,$52,$4D,$48,$47,$20,0   ; W R M H G space
    .db     $56,$51,$4C,$3D,$2D,$2B,0   ; V Q L = - +
Result:
    .db     "You typed 000 letters",0
Mark:
    .db     "Done"
Empty:
    .db     0
    .end
