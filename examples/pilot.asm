; PILOT: steer a dot around the screen with the arrows; 2nd drops a marker,
; EXIT quits. The pilot and the three markers are records in the second
; text buffer, reached through IX and by name; the lives and the tick
; counter are variables of their own in free RAM.
#include ti-85.h
; A record: x, y, speed, flags, and a score word.
RecX      = 0
RecY      = 1
RecSpeed  = 2
RecFlags  = 3
RecScore  = 4
RecSize   = 6
pilot     = TEXT_MEM2
markers   = TEXT_MEM2+RecSize
lives     = $8190
ticks     = $8192
lastKey   = $8194
    .org    0
    .db     "Pilot 1.0 by the VELKOR team",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      A,3
    LD      (lives),A
    LD      HL,0
    LD      (ticks),HL
    LD      IX,pilot
    LD      (IX+RecX),64
    LD      (IX+RecY),32
    LD      (IX+RecSpeed),1
    LD      (IX+RecFlags),0
    LD      (pilot+RecScore),HL
    LD      HL,markers
    LD      B,3
ClearMarkers:
    LD      (HL),0
    INC     HL
    DJNZ    ClearMarkers
    LD      HL,GRAPH_MEM
    LD      DE,GRAPH_MEM+1
    LD      BC,1023
    LD      (HL),0
    LDIR

Loop:
    CALL    GET_KEY
    LD      (lastKey),A
    CP      K_EXIT
    JUMP_Z(Quit)
    CP      K_UP
    JR      Z,Up
    CP      K_DOWN
    JR      Z,Down
    CP      K_LEFT
    JR      Z,Left
    CP      K_RIGHT
    JR      Z,Right
    CP      K_SECOND
    CALL_Z(DropMarker)
    JR      Tick
Up:
    LD      A,(pilot+RecY)
    OR      A
    JR      Z,Tick
    DEC     A
    LD      (pilot+RecY),A
    JR      Tick
Down:
    LD      A,(pilot+RecY)
    CP      63
    JR      NC,Tick
    INC     A
    LD      (pilot+RecY),A
    JR      Tick
Left:
    LD      A,(IX+RecX)
    SUB     (IX+RecSpeed)
    JR      C,Tick
    LD      (IX+RecX),A
    JR      Tick
Right:
    LD      A,(IX+RecX)
    ADD     A,(IX+RecSpeed)
    CP      128
    JR      NC,Tick
    LD      (IX+RecX),A
Tick:
    LD      HL,(ticks)
    INC     HL
    LD      (ticks),HL
    LD      A,L
    AND     $3f
    JR      NZ,Draw
    LD      HL,(pilot+RecScore)
    INC     HL
    LD      (pilot+RecScore),HL
Draw:
    LD      B,(IX+RecX)
    LD      C,(IX+RecY)
    ROM_CALL(FIND_PIXEL)
    LD      DE,GRAPH_MEM
    ADD     HL,DE
    OR      (HL)
    LD      (HL),A
    LD      HL,GRAPH_MEM
    LD      DE,VIDEO_MEM
    LD      BC,1024
    LDIR
    JUMP_(Loop)

; 2nd: the next free marker takes the pilot's place, and a life is spent.
DropMarker:
    PUSH    IX
    LD      IX,markers
    LD      B,3
NextMarker:
    LD      A,(IX+RecFlags)
    OR      A
    JR      Z,FreeMarker
    LD      DE,RecSize
    ADD     IX,DE
    DJNZ    NextMarker
    POP     IX
    RET
FreeMarker:
    LD      A,(pilot+RecX)
    LD      (IX+RecX),A
    LD      A,(pilot+RecY)
    LD      (IX+RecY),A
    LD      (IX+RecFlags),1
    POP     IX
    LD      HL,lives
    DEC     (HL)
    RET     NZ
Quit:
    LD      A,(markers+RecFlags)
    LD      HL,(pilot+RecScore)
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET
