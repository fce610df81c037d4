; LANDER: bring the lander down gently with UP (thrust). The title and the
; help are length-prefixed strings reached through a routine that adds
; PROGRAM_ADDR to DE; the MORE key opens a menu whose handlers are reached
; through a table of program offsets and JP (HL). A routine that printed
; the fuel while the game was written is still there, called by nothing.
#include ti-85.h
    .org    0
    .db     "Lander 0.9",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      HL,$0002
    LD      (CURSOR_ROW),HL
    LD      DE,Title
    CALL_(AbsoluteDE)
    ROM_CALL(D_LT_STR)
    LD      HL,$3204
    LD      (CURSOR_X),HL
    LD      DE,Help
    CALL_(AbsoluteDE)
    ROM_CALL(D_LM_STR)
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Height
    ADD     HL,DE
    LD      (HL),0
Loop:
    CALL    GET_KEY
    CP      $37                 ; EXIT
    RET     Z
    CP      $38                 ; MORE: the menu
    JR      NZ,NoMenu
    CALL_(Menu)
    JR      Loop
NoMenu:
    CP      $04                 ; UP: thrust
    JR      Z,Thrust
    CALL_(Fall)
    JR      Loop
Thrust:
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Height
    ADD     HL,DE
    LD      A,(HL)
    OR      A
    JR      Z,Loop
    DEC     (HL)
    JR      Loop

; One step down; at the ground the lander has landed.
Fall:
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Height
    ADD     HL,DE
    INC     (HL)
    LD      A,(HL)
    CP      56
    RET     C
    LD      HL,$0006
    LD      (CURSOR_ROW),HL
    LD      DE,Landed
    CALL_(AbsoluteDE)
    ROM_CALL(D_ZT_STR)
    RET

; DE: a program offset; HL: its address.
AbsoluteDE:
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    RET

; Printed the fuel while the game was being written; nothing calls it now.
ShowFuel:
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      HL,(FuelLeft)
    ROM_CALL(D_HL_DECI)
    RET

; The menu: F1 restarts, F2 shows the help, anything else goes back.
Menu:
    CALL    GET_KEY
    OR      A
    JR      Z,Menu
    SUB     $35                 ; F1 is $35, F2 $34
    NEG
    CP      2
    RET     NC
    ADD     A,A
    LD      C,A
    LD      B,$00
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Handlers
    ADD     HL,DE
    ADD     HL,BC
    LD      A,(HL)
    INC     HL
    LD      H,(HL)
    LD      L,A
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    JP      (HL)
Handlers:
    .dw     Restart, ShowHelp

Restart:
    LD      HL,(PROGRAM_ADDR)
    LD      DE,Height
    ADD     HL,DE
    LD      (HL),0
    RET
ShowHelp:
    LD      HL,$3a04
    LD      (CURSOR_X),HL
    LD      DE,Help
    CALL_(AbsoluteDE)
    ROM_CALL(D_LM_STR)
    RET

FuelLeft = $8b1b                ; in USER_MEM
LanderSprite:
    .db     $18,$3c,$7e,$db,$ff,$24,$42,$81
Title:
    .db     6,"LANDER"
Help:
    .db     19,"UP thrust EXIT quit"
Landed:
    .db     "Landed!",0
Height:
    .db     0
    .end
