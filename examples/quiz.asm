; QUIZ: five questions, three answers each, picked with F1-F3. The questions
; are length-prefixed strings in the large font (D_LT_STR), the answers
; zero-terminated ones in the small font (D_ZM_STR), the verdicts large and
; zero-terminated (D_ZT_STR). Each question is a record of five words of
; program offsets: the question, its three answers and the verdict text of
; the right answer, which is marked by the top bit of its first character.
#include ti-85.h
Questions = 5
    .org    0
    .db     "Z80 Quiz - 5 questions",0

Start:
    ROM_CALL(BUSY_OFF)
    XOR     A
    LD      (TEXT_MEM2),A       ; the score
    LD      (TEXT_MEM2+1),A     ; the question
NextQuestion:
    ROM_CALL(CLEARLCD)
    LD      A,(TEXT_MEM2+1)
    CP      Questions
    JUMP_Z(Finished)
    LD      L,A                 ; ten bytes a record
    LD      H,$00
    ADD     HL,HL
    LD      D,H
    LD      E,L
    ADD     HL,HL
    ADD     HL,HL
    ADD     HL,DE
    LD      DE,Records
    ADD     HL,DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    PUSH    HL
    POP     IX                  ; IX: the record
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      L,(IX+0)
    LD      H,(IX+1)
    CALL_(ProgramAddress)
    ROM_CALL(D_LT_STR)
    LD      C,24                ; three answer lines from y 24
    LD      B,$00               ; the answer's number, 0 to 2
AnswerLine:
    PUSH    BC
    LD      A,C
    LD      (CURSOR_Y),A
    XOR     A
    LD      (CURSOR_X),A
    LD      A,B                 ; four bytes a mark
    ADD     A,A
    ADD     A,A
    LD      L,A
    LD      H,$00
    LD      DE,AnswerMarks      ; "F1:", "F2:" or "F3:" first
    ADD     HL,DE
    CALL_(ProgramAddress)
    ROM_CALL(D_ZM_STR)
    POP     BC
    PUSH    BC
    LD      A,B                 ; the answer's word: 2 + 2 x its number
    INC     A
    ADD     A,A
    LD      E,A
    LD      D,$00
    PUSH    IX
    POP     HL
    ADD     HL,DE
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    EX      DE,HL
    CALL_(ProgramAddress)
    CALL_(SmallText)
    POP     BC
    LD      A,C
    ADD     A,8
    LD      C,A
    INC     B
    LD      A,B
    CP      3
    JR      C,AnswerLine
WaitAnswer:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    JUMP_Z(Quit)
    SUB     $33                 ; F3 $33, F2 $34, F1 $35
    JR      C,WaitAnswer
    CP      $03
    JR      NC,WaitAnswer
    LD      B,A                 ; B: 2 - the answer's number
    LD      A,2
    SUB     B
    ADD     A,A
    LD      E,A
    LD      D,$00
    PUSH    IX
    POP     HL
    ADD     HL,DE
    INC     HL
    INC     HL
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    EX      DE,HL
    CALL_(ProgramAddress)
    BIT     7,(HL)              ; the right answer?
    LD      HL,Wrong
    JR      Z,Verdict
    LD      HL,TEXT_MEM2
    INC     (HL)
    LD      L,(IX+8)
    LD      H,(IX+9)
Verdict:
    CALL_(ProgramAddress)
    LD      DE,$0006            ; row 6, column 0
    LD      (CURSOR_ROW),DE
    ROM_CALL(D_ZT_STR)
    CALL_(AnyKey)
    LD      HL,TEXT_MEM2+1
    INC     (HL)
    JUMP_(NextQuestion)

Finished:
    LD      HL,$0002
    LD      (CURSOR_ROW),HL
    LD      HL,ScoreText
    CALL_(ProgramAddress)
    ROM_CALL(D_ZT_STR)
    LD      A,(TEXT_MEM2)
    LD      L,A
    LD      H,$00
    ROM_CALL(D_HL_DECI)
    LD      HL,$0004
    LD      (CURSOR_ROW),HL
    LD      HL,OutOf
    CALL_(ProgramAddress)
    ROM_CALL(D_ZT_STR)
    CALL_(AnyKey)
Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

; The marks before the answers, four bytes each.
AnswerMarks:
    .db     "F1:",0
    .db     "F2:",0
    .db     "F3:",0

; HL: the program offset in HL made into an address.
ProgramAddress:
    PUSH    DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    POP     DE
    RET

; Writes the zero-terminated text at HL in the small font with its top bits
; cleared, so that the mark of the right answer does not show.
SmallText:
    LD      A,(HL)
    OR      A
    RET     Z
    AND     $7f
    PUSH    HL
    ROM_CALL(M_CHARPUT)
    POP     HL
    INC     HL
    JR      SmallText

AnyKey:
    CALL    GET_KEY
    OR      A
    JR      Z,AnyKey
    RET

Records:
    .dw     Q1,A11,A12,A13,V1
    .dw     Q2,A21,A22,A23,V2
    .dw     Q3,A31,A32,A33,V3
    .dw     Q4,A41,A42,A43,V4
    .dw     Q5,A51,A52,A53,V5

Q1: .db     13,"What is ",34,"HL",34,"?"
A11:.db     $80+'a'," register pair",0
A12:.db     "a word register",0
A13:.db     "a hill",0
V1: .db     "H and L, 16 bits",0
Q2: .db     15,"LD A,$FF: A = ?"
A21:.db     "15",0
A22:.db     $80+'2',"55",0
A23:.db     "-255",0
V2: .db     "255 = 2^8-1",0
Q3: .db     13,"RST 38H goes:"
A31:.db     $80+'t',"o $0038",0
A32:.db     "to $3800",0
A33:.db     "nowhere",0
V3: .db     "$0038, 8 x 7",0
Q4: .db     15,"6 MHz ",$1e," cycle ="
A41:.db     "6 ns",0
A42:.db     "1.6 ",$b5,"s",0
A43:.db     $80+'1',"67 ns",0
V4: .db     "1/6 ",$b5,"s",0
Q5: .db     12,"Who's ",34,"Z",34,"80?"
A51:.db     $80+'Z',"ilog's",0
A52:.db     "Intel's",0
A53:.db     "Motorola's",0
V5: .db     "Z for Zilog",0
Wrong:
    .db     "No, not that",0
ScoreText:
    .db     "Right answers: ",0
OutOf:
    .db     "of 5 ",$ce,$cf,0
    .end
