; DELVE: walk through four rooms of a dungeon, pick up every gem and reach
; the stairs. Keys open doors, spikes cost a life and the ghosts follow the
; player around. The rooms are maps of 16 x 8 tiles in the program, copied
; into TEXT_MEM2 before play so that the gems picked up can be cleared; the
; game's variables live in TEXT_MEM. The title menu and the tiles that the
; player steps on are dispatched through tables of program offsets and
; JP (HL). The help is zero-terminated lines stepped over with CPIR, the
; room names and the status labels are length-prefixed. A routine that
; printed the room as digits while the maps were drawn is no longer called.
#include ti-85.h
MapWidth       = 16
MapHeight      = 8
MapSize        = 128
LevelCount     = 4
GhostCount     = 4
GhostSize      = 4
ScoreEntries   = 5
ScoreEntrySize = 5
HelpLineCount  = 9
TileFloor      = 0
TileWall       = 1
TileGem        = 2
TileDoor       = 4
TileStart      = 7
TileCount      = 7
KeyDown        = $01
KeyUp          = $04
KeyEnter       = $09
KeyF5          = $31
KeyExit        = $37
KeyMore        = $38
PlayerX        = $80df          ; the game's variables, in TEXT_MEM
PlayerY        = $80e0
Level          = $80e1
Lives          = $80e2
Score          = $80e3          ; a word
KeysHeld       = $80e5
GemsLeft       = $80e6
Frame          = $80e7
Seed           = $80e8
LevelDone      = $80e9          ; 1: the stairs reached, 2: no lives left
Moves          = $80ea          ; a word
TargetX        = $80ec          ; the tile a step goes to: column, row
TargetY        = $80ed
Ghosts         = $80f0          ; GhostCount records: x, y, direction, awake
WorkMap        = $8a6b          ; TEXT_MEM2: the room being played
    .org    0
    .db     "Delve 1.3 - four rooms deep",0

Start:
    ROM_CALL(BUSY_OFF)
    LD      A,R
    LD      (Seed),A
TitleScreen:
    ROM_CALL(CLEARLCD)
    LD      HL,$0500            ; row 0, column 5
    LD      (CURSOR_ROW),HL
    LD      DE,TitleText
    CALL_(AbsoluteDE)
    ROM_CALL(D_LT_STR)
    LD      HL,MenuLines
    CALL_(Absolute)
    LD      B,5
    LD      C,14                ; y of the first line
MenuLine:
    PUSH    BC
    LD      A,C
    LD      (CURSOR_Y),A
    LD      A,16
    LD      (CURSOR_X),A
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    INC     HL
    PUSH    HL
    EX      DE,HL
    CALL_(Absolute)
    ROM_CALL(D_ZM_STR)
    POP     HL
    POP     BC
    LD      A,C
    ADD     A,8
    LD      C,A
    DJNZ    MenuLine
MenuKey:
    CALL    GET_KEY
    CP      KeyExit
    JUMP_Z(Quit)
    SUB     KeyF5               ; F5 is $31, up to F1 $35
    JR      C,MenuKey
    CP      5
    JR      NC,MenuKey
    LD      B,A                 ; the entry: 4 - A
    LD      A,4
    SUB     B
    ADD     A,A
    LD      C,A
    LD      B,$00
    LD      HL,(PROGRAM_ADDR)
    LD      DE,MenuHandlers
    ADD     HL,DE
    ADD     HL,BC
    LD      A,(HL)
    INC     HL
    LD      H,(HL)
    LD      L,A
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    JP      (HL)
MenuHandlers:
    .dw     NewGame, ShowHelp, ShowScores, ShowAbout, Quit

Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

; HL: a program offset made into an address.
Absolute:
    PUSH    DE
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    POP     DE
    RET

; HL: the program offset DE made into an address, for the text calls.
AbsoluteDE:
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    RET

; Waits for a key and returns it in A.
WaitKey:
    CALL    GET_KEY
    OR      A
    JR      Z,WaitKey
    RET

; The help: lines of small text one below the other, zero-terminated and
; back to back; CPIR steps over each one to the next.
ShowHelp:
    ROM_CALL(CLEARLCD)
    LD      HL,HelpLines
    CALL_(Absolute)
    LD      B,HelpLineCount
    LD      C,1
HelpLine:
    PUSH    BC
    PUSH    HL
    LD      A,C
    LD      (CURSOR_Y),A
    XOR     A
    LD      (CURSOR_X),A
    ROM_CALL(D_ZM_STR)
    POP     HL
    XOR     A
    LD      BC,$0100            ; no line is that long
    CPIR
    POP     BC
    LD      A,C
    ADD     A,7
    LD      C,A
    DJNZ    HelpLine
    CALL_(WaitKey)
    JUMP_(TitleScreen)

; Who wrote it, in both fonts.
ShowAbout:
    ROM_CALL(CLEARLCD)
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      DE,AboutTitle
    CALL_(AbsoluteDE)
    ROM_CALL(D_LT_STR)
    LD      HL,$0002
    LD      (CURSOR_ROW),HL
    LD      DE,AboutAuthor
    CALL_(AbsoluteDE)
    ROM_CALL(D_LT_STR)
    LD      HL,$3000            ; x 0, y 48
    LD      (CURSOR_X),HL
    LD      DE,AboutVersion
    CALL_(AbsoluteDE)
    ROM_CALL(D_LM_STR)
    CALL_(WaitKey)
    JUMP_(TitleScreen)

; The best scores: three letters and a word each, kept in the program so
; that they stay when it ends.
ShowScores:
    ROM_CALL(CLEARLCD)
    LD      HL,$0400
    LD      (CURSOR_ROW),HL
    LD      DE,ScoresTitle
    CALL_(AbsoluteDE)
    ROM_CALL(D_ZT_STR)
    LD      IX,(PROGRAM_ADDR)
    LD      DE,HighScores
    ADD     IX,DE
    LD      B,ScoreEntries
    LD      C,2                 ; the text row
ScoreLine:
    PUSH    BC
    LD      L,C
    LD      H,4
    LD      (CURSOR_ROW),HL
    LD      A,(IX+0)
    ROM_CALL(TX_CHARPUT)
    LD      A,(IX+1)
    ROM_CALL(TX_CHARPUT)
    LD      A,(IX+2)
    ROM_CALL(TX_CHARPUT)
    LD      L,(IX+3)
    LD      H,(IX+4)
    ROM_CALL(D_HL_DECI)
    LD      DE,ScoreEntrySize
    ADD     IX,DE
    POP     BC
    INC     C
    DJNZ    ScoreLine
    CALL_(WaitKey)
    JUMP_(TitleScreen)

; A new game from the first room with three lives.
NewGame:
    XOR     A
    LD      (Level),A
    LD      (Frame),A
    LD      HL,$0000
    LD      (Score),HL
    LD      (Moves),HL
    LD      A,3
    LD      (Lives),A
StartLevel:
    CALL_(LoadLevel)
    CALL_(PlaceGhosts)
    CALL_(LevelBanner)
GameLoop:
    CALL_(DrawScreen)
    CALL_(ReadMove)
    JUMP_C(TitleScreen)         ; EXIT: back to the menu
    OR      A
    JR      Z,GameIdle
    CALL_(MovePlayer)
    LD      A,(LevelDone)
    OR      A
    JR      NZ,LevelEnded
GameIdle:
    CALL_(MoveGhosts)
    CALL_(CheckCaught)
    JR      NC,GameWait
    CALL_(LoseLife)
    JUMP_Z(GameOver)
    CALL_(PlaceGhosts)
GameWait:
    LD      HL,Frame
    INC     (HL)
    LD      B,3
GameHalt:
    HALT
    DJNZ    GameHalt
    JUMP_(GameLoop)
LevelEnded:
    CP      2
    JUMP_Z(GameOver)
    LD      HL,(Score)
    LD      DE,100
    ADD     HL,DE
    LD      (Score),HL
    LD      A,(Level)
    INC     A
    LD      (Level),A
    CP      LevelCount
    JUMP_C(StartLevel)
    JUMP_(GameWon)

; Copies room Level into WorkMap, finds the start tile (the player's place)
; and counts the gems.
LoadLevel:
    LD      A,(Level)
    RRCA                        ; 128 bytes a room: HL = Level x 128
    LD      H,A
    AND     $80
    LD      L,A
    LD      A,H
    AND     $7f
    LD      H,A
    LD      DE,Rooms
    ADD     HL,DE
    CALL_(Absolute)
    LD      DE,WorkMap
    LD      BC,MapSize
    LDIR
    XOR     A
    LD      (GemsLeft),A
    LD      (KeysHeld),A
    LD      (LevelDone),A
    LD      HL,WorkMap
    LD      C,$00               ; the cell number
LoadScan:
    LD      A,(HL)
    CP      TileGem
    JR      NZ,LoadNotGem
    LD      A,(GemsLeft)
    INC     A
    LD      (GemsLeft),A
    JR      LoadNext
LoadNotGem:
    CP      TileStart
    JR      NZ,LoadNext
    LD      (HL),TileFloor
    LD      A,C
    AND     $0f
    LD      (PlayerX),A
    LD      A,C
    RRCA
    RRCA
    RRCA
    RRCA
    AND     $0f
    LD      (PlayerY),A
LoadNext:
    INC     HL
    INC     C
    BIT     7,C
    JR      Z,LoadScan
    RET

; Puts the ghosts of the room at their places: four x, y pairs a room, an
; x of $ff for a slot left empty.
PlaceGhosts:
    LD      A,(Level)
    ADD     A,A
    ADD     A,A
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,GhostStarts
    ADD     HL,DE
    CALL_(Absolute)
    LD      IX,Ghosts
    LD      B,GhostCount
PlaceNext:
    LD      A,(HL)
    LD      (IX+0),A
    INC     HL
    LD      A,(HL)
    LD      (IX+1),A
    INC     HL
    LD      A,B
    AND     $03
    LD      (IX+2),A            ; the first direction
    LD      (IX+3),$01          ; awake
    LD      A,(IX+0)
    CP      $ff
    JR      NZ,PlaceAwake
    LD      (IX+3),$00
PlaceAwake:
    LD      DE,GhostSize
    ADD     IX,DE
    DJNZ    PlaceNext
    RET

; "Room" and its number in the large font, the room's name below.
LevelBanner:
    ROM_CALL(CLEARLCD)
    LD      HL,$0603
    LD      (CURSOR_ROW),HL
    LD      HL,LevelText
    CALL_(Absolute)
    ROM_CALL(D_ZT_STR)
    LD      A,(Level)
    INC     A
    LD      L,A
    LD      H,$00
    ROM_CALL(D_HL_DECI)
    LD      A,(Level)
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,RoomNames
    ADD     HL,DE
    CALL_(Absolute)
    LD      E,(HL)
    INC     HL
    LD      D,(HL)
    LD      HL,$0005
    LD      (CURSOR_ROW),HL
    CALL_(AbsoluteDE)
    ROM_CALL(D_LT_STR)
    CALL_(WaitKey)
    RET

; Draws the room, the ghosts and the player into GRAPH_MEM and copies it
; to the screen at once.
DrawScreen:
    LD      HL,WorkMap
    LD      C,$00               ; the cell number
DrawCell:
    PUSH    HL
    PUSH    BC
    LD      A,(HL)
    ADD     A,A
    ADD     A,A
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,TileSprites
    ADD     HL,DE
    CALL_(Absolute)
    LD      A,C
    CALL_(CellAddress)
    CALL_(CopyTile)
    POP     BC
    POP     HL
    INC     HL
    INC     C
    BIT     7,C
    JR      Z,DrawCell
    LD      IX,Ghosts
    LD      B,GhostCount
DrawGhost:
    PUSH    BC
    LD      A,(IX+3)
    OR      A
    JR      Z,DrawGhostNext
    LD      A,(IX+1)
    RLCA
    RLCA
    RLCA
    RLCA
    OR      (IX+0)
    CALL_(CellAddress)
    LD      HL,GhostSprite
    LD      A,(Frame)
    AND     $04                 ; the two pictures take turns
    JR      Z,DrawGhostFrame
    LD      HL,GhostSprite2
DrawGhostFrame:
    CALL_(Absolute)
    CALL_(OrTile)
DrawGhostNext:
    LD      DE,GhostSize
    ADD     IX,DE
    POP     BC
    DJNZ    DrawGhost
    LD      A,(PlayerY)
    RLCA
    RLCA
    RLCA
    RLCA
    LD      B,A
    LD      A,(PlayerX)
    OR      B
    CALL_(CellAddress)
    LD      HL,PlayerSprite
    CALL_(Absolute)
    CALL_(OrTile)
    LD      HL,GRAPH_MEM
    LD      DE,VIDEO_MEM
    LD      BC,1024
    LDIR
    RET

; A: a cell number (row x 16 + column). DE: the cell's first byte in
; GRAPH_MEM, a tile row being 128 bytes.
CellAddress:
    PUSH    HL
    LD      L,A
    AND     $0f
    LD      E,A                 ; the column
    LD      A,L
    AND     $f0
    LD      L,A
    LD      H,$00
    ADD     HL,HL
    ADD     HL,HL
    ADD     HL,HL
    LD      D,$00
    ADD     HL,DE
    LD      DE,GRAPH_MEM
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    RET

; Copies the 8 bytes at HL into the tile at DE.
CopyTile:
    LD      B,8
CopyRow:
    LD      A,(HL)
    LD      (DE),A
    INC     HL
    PUSH    HL
    LD      HL,16
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    DJNZ    CopyRow
    RET

; ORs the 8 bytes at HL into the tile at DE.
OrTile:
    LD      B,8
OrRow:
    LD      A,(DE)
    OR      (HL)
    LD      (DE),A
    INC     HL
    PUSH    HL
    LD      HL,16
    ADD     HL,DE
    EX      DE,HL
    POP     HL
    DJNZ    OrRow
    RET

; A: an arrow (1 to 4) or 0. Carry: EXIT. MORE shows the status, ENTER
; pauses.
ReadMove:
    CALL    GET_KEY
    CP      KeyExit
    SCF
    RET     Z
    CP      KeyMore
    JR      Z,ReadStatus
    CP      KeyEnter
    JR      Z,ReadPause
    CP      KeyUp+1
    JR      NC,ReadNone
    OR      A                   ; no carry
    RET
ReadStatus:
    CALL_(ShowStatus)
    JR      ReadNone
ReadPause:
    CALL_(Pause)
ReadNone:
    XOR     A
    RET

; Steps the player one tile in direction A (1 down, 2 left, 3 right, 4 up)
; and lets the tile stepped on decide what happens.
MovePlayer:
    DEC     A
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,Directions
    ADD     HL,DE
    CALL_(Absolute)
    LD      A,(PlayerX)
    ADD     A,(HL)
    CP      MapWidth
    RET     NC                  ; off the side, or below 0
    LD      C,A
    INC     HL
    LD      A,(PlayerY)
    ADD     A,(HL)
    CP      MapHeight
    RET     NC
    LD      B,A
    LD      (TargetX),BC
    CALL_(TileAt)
    CP      TileCount
    RET     NC
    ADD     A,A
    LD      C,A
    LD      B,$00
    PUSH    HL                  ; the cell
    LD      HL,(PROGRAM_ADDR)
    LD      DE,TileHandlers
    ADD     HL,DE
    ADD     HL,BC
    LD      A,(HL)
    INC     HL
    LD      H,(HL)
    LD      L,A
    LD      DE,(PROGRAM_ADDR)
    ADD     HL,DE
    POP     DE                  ; DE: the cell
    JP      (HL)
TileHandlers:
    .dw     StepFloor, StepWall, StepGem, StepKey, StepDoor, StepExit, StepTrap

; B row, C column: HL the cell in WorkMap, A its tile.
TileAt:
    LD      A,B
    RLCA
    RLCA
    RLCA
    RLCA
    OR      C
    LD      L,A
    LD      H,$00
    LD      DE,WorkMap
    ADD     HL,DE
    LD      A,(HL)
    RET

; The tiles' handlers, DE the cell stepped on.
StepFloor:
    LD      BC,(TargetX)
    LD      A,C
    LD      (PlayerX),A
    LD      A,B
    LD      (PlayerY),A
    LD      HL,(Moves)
    INC     HL
    LD      (Moves),HL
StepWall:
    RET
StepGem:
    XOR     A
    LD      (DE),A              ; the gem is gone
    LD      HL,GemsLeft
    DEC     (HL)
    LD      HL,(Score)
    LD      DE,10
    ADD     HL,DE
    LD      (Score),HL
    LD      HL,GemText
    CALL_(Flash)
    JR      StepFloor
StepKey:
    XOR     A
    LD      (DE),A
    LD      HL,KeysHeld
    INC     (HL)
    LD      HL,KeyText
    CALL_(Flash)
    JR      StepFloor
StepDoor:
    LD      A,(KeysHeld)
    OR      A
    JR      Z,StepLocked
    DEC     A
    LD      (KeysHeld),A
    XOR     A
    LD      (DE),A              ; the door stays open
    JR      StepFloor
StepLocked:
    LD      HL,LockedText
    JUMP_(Flash)
StepExit:
    LD      A,(GemsLeft)
    OR      A
    JR      NZ,StepNotYet
    LD      A,1
    LD      (LevelDone),A
    JR      StepFloor
StepNotYet:
    LD      HL,GemsText
    JUMP_(Flash)
StepTrap:
    LD      HL,TrapText
    CALL_(Flash)
    CALL_(LoseLife)
    JR      NZ,StepFloor
    LD      A,2                 ; no lives left: the game ends
    LD      (LevelDone),A
    RET

; Shows the zero-terminated text at program offset HL on the bottom line
; of the screen for a moment.
Flash:
    CALL_(Absolute)
    PUSH    HL
    LD      HL,$3800            ; x 0, y 56
    LD      (CURSOR_X),HL
    POP     HL
    ROM_CALL(D_ZM_STR)
    LD      B,40
FlashWait:
    HALT
    DJNZ    FlashWait
    RET

; The screen blinks three times and a life is gone; Z when none is left.
LoseLife:
    LD      B,6
LoseFlash:
    PUSH    BC
    LD      HL,VIDEO_MEM
    LD      BC,1024
LoseInvert:
    LD      A,(HL)
    CPL
    LD      (HL),A
    INC     HL
    DEC     BC
    LD      A,B
    OR      C
    JR      NZ,LoseInvert
    HALT
    HALT
    POP     BC
    DJNZ    LoseFlash
    LD      HL,Lives
    DEC     (HL)
    RET

; Every fourth frame each awake ghost takes a step.
MoveGhosts:
    LD      A,(Frame)
    AND     $03
    RET     NZ
    LD      IX,Ghosts
    LD      B,GhostCount
GhostNext:
    PUSH    BC
    LD      A,(IX+3)
    OR      A
    JR      Z,GhostSkip
    CALL_(GhostStep)
GhostSkip:
    LD      DE,GhostSize
    ADD     IX,DE
    POP     BC
    DJNZ    GhostNext
    RET

; IX: a ghost. Goes toward the player, across first, or now and then a way
; picked at random; a wall or a door in the way keeps it where it is.
GhostStep:
    CALL_(Random)
    AND     $07
    JR      NZ,GhostChase
    CALL_(Random)
    AND     $03
    JR      GhostTry
GhostChase:
    LD      A,(PlayerX)
    SUB     (IX+0)
    JR      Z,GhostVertical
    LD      A,2                 ; left
    JR      C,GhostTurn
    LD      A,3                 ; right
    JR      GhostTurn
GhostVertical:
    LD      A,(PlayerY)
    SUB     (IX+1)
    RET     Z
    LD      A,KeyUp
    JR      C,GhostTurn
    LD      A,KeyDown
GhostTurn:
    DEC     A
GhostTry:
    LD      (IX+2),A
    ADD     A,A
    LD      E,A
    LD      D,$00
    LD      HL,Directions
    ADD     HL,DE
    CALL_(Absolute)
    LD      A,(IX+0)
    ADD     A,(HL)
    CP      MapWidth
    RET     NC
    LD      C,A
    INC     HL
    LD      A,(IX+1)
    ADD     A,(HL)
    CP      MapHeight
    RET     NC
    LD      B,A
    PUSH    BC
    CALL_(TileAt)
    POP     BC
    CP      TileWall
    RET     Z
    CP      TileDoor
    RET     Z
    LD      (IX+0),C
    LD      (IX+1),B
    RET

; Carry when a ghost stands on the player.
CheckCaught:
    LD      IX,Ghosts
    LD      B,GhostCount
CaughtNext:
    LD      A,(IX+3)
    OR      A
    JR      Z,CaughtSkip
    LD      A,(PlayerX)
    CP      (IX+0)
    JR      NZ,CaughtSkip
    LD      A,(PlayerY)
    CP      (IX+1)
    JR      NZ,CaughtSkip
    SCF
    RET
CaughtSkip:
    LD      DE,GhostSize
    ADD     IX,DE
    DJNZ    CaughtNext
    OR      A
    RET

; A: a number from the refresh counter mixed with the last one.
Random:
    PUSH    BC
    LD      A,(Seed)
    LD      B,A
    LD      A,R
    ADD     A,B
    RRCA
    XOR     $a5
    LD      (Seed),A
    POP     BC
    RET

; ENTER: a word on the bottom line until ENTER again.
Pause:
    LD      HL,$3800
    LD      (CURSOR_X),HL
    LD      HL,PausedText
    CALL_(Absolute)
    ROM_CALL(D_ZM_STR)
PauseKey:
    CALL    GET_KEY
    CP      KeyEnter
    JR      NZ,PauseKey
    RET

; MORE: the score, the lives, the keys and the gems left, each under a
; length-prefixed label, on a screen of their own.
ShowStatus:
    ROM_CALL(CLEARLCD)
    LD      HL,StatusLabels
    CALL_(Absolute)
    LD      B,4
    LD      C,$00
StatusLine:
    PUSH    BC
    PUSH    HL
    LD      L,C
    LD      H,$00
    LD      (CURSOR_ROW),HL
    POP     HL
    PUSH    HL
    ROM_CALL(D_LT_STR)
    POP     HL
    LD      E,(HL)              ; the next label follows the text
    LD      D,$00
    INC     HL
    ADD     HL,DE
    POP     BC
    INC     C
    INC     C
    DJNZ    StatusLine
    LD      HL,$0a00
    LD      (CURSOR_ROW),HL
    LD      HL,(Score)
    ROM_CALL(D_HL_DECI)
    LD      HL,$0a02
    LD      (CURSOR_ROW),HL
    LD      A,(Lives)
    CALL_(ShowNumber)
    LD      HL,$0a04
    LD      (CURSOR_ROW),HL
    LD      A,(KeysHeld)
    CALL_(ShowNumber)
    LD      HL,$0a06
    LD      (CURSOR_ROW),HL
    LD      A,(GemsLeft)
    CALL_(ShowNumber)
    LD      HL,$3800
    LD      (CURSOR_X),HL
    LD      HL,(Moves)
    CALL_(SmallNumber)
    CALL_(WaitKey)
    RET

; A in decimal at the text cursor.
ShowNumber:
    LD      L,A
    LD      H,$00
    ROM_CALL(D_HL_DECI)
    RET

; HL in decimal at the small-font cursor: five digits made from the right
; into a buffer in TEXT_MEM, then printed zero-terminated.
SmallNumber:
    LD      DE,TEXT_MEM+$40+5
    XOR     A
    LD      (DE),A
    LD      B,5
SmallDigit:
    DEC     DE
    PUSH    BC
    PUSH    DE
    LD      DE,10
    CALL_(Divide)
    POP     DE
    ADD     A,$30               ; "0"
    LD      (DE),A
    POP     BC
    DJNZ    SmallDigit
    EX      DE,HL
    ROM_CALL(D_ZM_STR)
    RET

; HL / DE: the quotient in HL, the remainder in A.
Divide:
    LD      A,H
    LD      C,L
    LD      HL,$0000
    LD      B,16
DivideBit:
    SLA     C
    RLA
    ADC     HL,HL
    SBC     HL,DE
    JR      NC,DivideFits
    ADD     HL,DE
    DEC     C
DivideFits:
    INC     C
    DJNZ    DivideBit
    LD      B,L
    LD      H,A
    LD      L,C
    LD      A,B
    RET

; The end of a game, lost or won: a word, the score and the table.
GameOver:
    LD      HL,OverText
    JR      GameEnd
GameWon:
    LD      HL,WonText
GameEnd:
    PUSH    HL
    ROM_CALL(CLEARLCD)
    LD      HL,$0302
    LD      (CURSOR_ROW),HL
    POP     HL
    CALL_(Absolute)
    ROM_CALL(D_ZT_STR)
    LD      HL,$0304
    LD      (CURSOR_ROW),HL
    LD      HL,(Score)
    ROM_CALL(D_HL_DECI)
    CALL_(EnterScore)
    CALL_(WaitKey)
    JUMP_(TitleScreen)

; Puts the score in the table when it beats the last entry, then moves it
; up past every smaller one.
EnterScore:
    LD      IX,(PROGRAM_ADDR)
    LD      DE,HighScores+(ScoreEntries-1)*ScoreEntrySize
    ADD     IX,DE
    LD      L,(IX+3)
    LD      H,(IX+4)
    EX      DE,HL
    LD      HL,(Score)
    CALL    CP_HL_DE            ; carry: HL below DE
    RET     C
    RET     Z
    LD      (IX+3),L
    LD      (IX+4),H
    LD      (IX+0),$59          ; "YOU"
    LD      (IX+1),$4f
    LD      (IX+2),$55
    LD      B,ScoreEntries-1
EnterUp:
    PUSH    BC
    LD      L,(IX-2)            ; the score of the entry above
    LD      H,(IX-1)
    LD      E,(IX+3)
    LD      D,(IX+4)
    CALL    CP_HL_DE
    JR      NC,EnterDone
    PUSH    IX
    POP     DE                  ; DE: this entry
    LD      HL,$fffb            ; less one entry
    ADD     HL,DE
    LD      B,ScoreEntrySize
EnterSwap:
    LD      C,(HL)
    LD      A,(DE)
    LD      (HL),A
    LD      A,C
    LD      (DE),A
    INC     HL
    INC     DE
    DJNZ    EnterSwap
    LD      DE,$fffb
    ADD     IX,DE
    POP     BC
    DJNZ    EnterUp
    RET
EnterDone:
    POP     BC
    RET

; Prints the room as digits, row by row; written to check the maps and no
; longer called.
DumpRoom:
    ROM_CALL(CLEARTEXT)
    LD      HL,WorkMap
    LD      B,MapHeight
DumpRow:
    PUSH    BC
    LD      B,MapWidth
DumpCell:
    LD      A,(HL)
    ADD     A,$30
    ROM_CALL(TX_CHARPUT)
    INC     HL
    DJNZ    DumpCell
    POP     BC
    DJNZ    DumpRow
    RET

; Column and row steps of the four ways: down, left, right, up.
Directions:
    .db     0,1, $ff,0, 1,0, 0,$ff

; The tiles, eight rows each: floor, wall, gem, key, door, stairs, spikes.
TileSprites:
    .db     $00,$00,$00,$00,$00,$00,$00,$00
    .db     $ff,$91,$91,$ff,$89,$89,$ff,$00
    .db     $00,$18,$3c,$7e,$7e,$3c,$18,$00
    .db     $00,$70,$88,$8f,$8a,$70,$00,$00
    .db     $7e,$81,$a5,$81,$85,$81,$81,$ff
    .db     $03,$03,$0f,$0f,$3f,$3f,$ff,$ff
    .db     $00,$00,$11,$11,$33,$77,$ff,$00
PlayerSprite:
    .db     $18,$18,$7e,$99,$18,$24,$24,$66
GhostSprite:
    .db     $3c,$7e,$db,$ff,$ff,$ff,$db,$89
GhostSprite2:
    .db     $3c,$7e,$db,$ff,$ff,$ff,$ed,$44

; The rooms, 16 x 8 tiles: 0 floor, 1 wall, 2 gem, 3 key, 4 door,
; 5 stairs, 6 spikes, 7 the player's start.
Rooms:
    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1
    .db     1,7,0,0,0,2,0,0,0,1,0,0,0,0,2,1
    .db     1,0,1,1,1,1,0,1,0,1,0,1,1,1,0,1
    .db     1,0,1,0,0,2,0,1,0,0,0,1,0,0,0,1
    .db     1,0,1,0,1,1,1,1,1,1,1,1,0,1,0,1
    .db     1,0,0,0,1,0,0,0,3,0,0,0,0,1,0,1
    .db     1,0,1,1,1,0,2,0,1,1,1,1,4,1,5,1
    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1

    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1
    .db     1,2,0,0,6,0,0,0,0,0,6,0,0,0,2,1
    .db     1,0,1,1,1,1,1,0,1,1,1,1,1,1,0,1
    .db     1,0,0,0,0,0,1,7,1,0,0,0,0,0,0,1
    .db     1,1,1,0,1,0,1,0,1,0,1,1,1,0,1,1
    .db     1,3,0,0,1,2,0,0,0,0,1,2,0,0,0,1
    .db     1,0,1,1,1,1,1,4,1,1,1,1,1,0,5,1
    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1

    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1
    .db     1,5,4,0,0,0,0,2,0,0,0,0,0,0,3,1
    .db     1,1,1,0,1,1,1,1,1,1,1,1,1,1,0,1
    .db     1,2,0,0,0,6,0,0,0,6,0,0,0,1,0,1
    .db     1,0,1,1,1,1,1,0,1,1,1,1,0,1,0,1
    .db     1,0,0,2,0,0,1,0,1,2,0,6,0,0,0,1
    .db     1,6,1,1,1,0,0,0,0,0,1,1,1,1,7,1
    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1

    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1
    .db     1,7,0,6,0,0,0,2,1,2,0,0,0,6,0,1
    .db     1,0,1,1,1,1,0,1,1,1,0,1,1,1,0,1
    .db     1,0,1,2,3,1,0,0,0,0,0,1,3,2,0,1
    .db     1,0,1,4,1,1,1,1,6,1,1,1,1,4,0,1
    .db     1,0,0,0,0,0,0,1,0,1,0,0,0,0,0,1
    .db     1,2,1,1,1,1,0,0,0,0,0,1,1,4,5,1
    .db     1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1

; Where the ghosts of each room start: four x, y pairs, $ff when unused.
GhostStarts:
    .db     10,3, 14,5, $ff,0, $ff,0
    .db     7,5, 12,3, 2,1, $ff,0
    .db     7,1, 4,5, 12,5, $ff,0
    .db     6,5, 10,1, 3,1, 14,5

; The rooms' names, length-prefixed, through a table of program offsets.
RoomNames:
    .dw     RoomName1, RoomName2, RoomName3, RoomName4
RoomName1:
    .db     10,"The Cellar"
RoomName2:
    .db     13,"Spike Gallery"
RoomName3:
    .db     12,"Flooded Keep"
RoomName4:
    .db     15,"The Ghost Crypt"

TitleText:
    .db     9,"D E L V E"
MenuLines:
    .dw     MenuPlay, MenuHelp, MenuScores, MenuAbout, MenuQuit
MenuPlay:
    .db     "F1  Play",0
MenuHelp:
    .db     "F2  How to play",0
MenuScores:
    .db     "F3  Best scores",0
MenuAbout:
    .db     "F4  About",0
MenuQuit:
    .db     "F5  Quit (or EXIT)",0
HelpLines:
    .db     "Pick up every gem in the room,",0
    .db     "then walk onto the stairs.",0
    .db     "A key opens one door. Spikes",0
    .db     "and ghosts cost you a life.",0
    .db     "Arrows: walk one tile",0
    .db     "MORE: score, lives and keys",0
    .db     "ENTER: pause   EXIT: menu",0
    .db     "10 a gem, 100 a room.",0
    .db     "Any key goes back.",0
AboutTitle:
    .db     16,"Delve for ZShell"
AboutAuthor:
    .db     18,"by the VELKOR team"
AboutVersion:
    .db     24,"Version 1.3, four rooms."
ScoresTitle:
    .db     "Best scores",0
LevelText:
    .db     "Room ",0
GemText:
    .db     "A gem! 10 points",0
KeyText:
    .db     "A key: it opens one door",0
LockedText:
    .db     "Locked. Find a key first",0
GemsText:
    .db     "Not yet: gems are left",0
TrapText:
    .db     "Ouch! Spikes",0
PausedText:
    .db     "Paused - ENTER goes on",0
OverText:
    .db     "Game over",0
WonText:
    .db     "You made it out!",0
StatusLabels:
    .db     6,"Score:"
    .db     6,"Lives:"
    .db     5,"Keys:"
    .db     5,"Gems:"
HighScores:
    .db     "ANN"
    .dw     640
    .db     "BOB"
    .dw     420
    .db     "CYD"
    .dw     300
    .db     "DOT"
    .dw     150
    .db     "EVE"
    .dw     50
    .end
