; METRO: a metronome. It ticks on the link port and draws a star for each
; beat, a bar of four beats to a line; the first beat of a bar is
; accented. UP and DOWN pick one of the five tempos, F1 turns the sound on
; and off, EXIT quits. Its state is a record reached through IX.
#include ti-85.h
; The state record
beat       = 0                  ; 0 to BeatsPerBar-1
tempo      = 1                  ; 0 to TempoCount-1
options    = 2
StateSize  = 3
; The options, by bit
soundbit   = 0
accentbit  = 1
BeatsPerBar = 4
TempoCount = 5
; The delay between beats of each tempo, in interrupts (200 a second)
Largo      = 150
Andante    = 100
Moderato   = 80
Allegro    = 60
Presto     = 40
ClickOn    = %11000000          ; both link lines low
ClickOff   = %11111100
state      = TEXT_MEM2
    .org    0
    .db     "Metronome: UP/DOWN tempo",0

Start:
    ROM_CALL(BUSY_OFF)
    ROM_CALL(CLEARLCD)
    LD      IX,state
    LD      (IX+beat),0
    LD      (IX+tempo),2        ; moderato
    LD      (IX+options),%00000011
    CALL_(ShowTempo)
Tick:
    CALL    GET_KEY
    CP      K_EXIT
    JR      Z,Quit
    CP      K_UP
    JR      NZ,NotUp
    LD      A,(IX+tempo)
    CP      TempoCount-1
    JR      NC,Beat
    INC     (IX+tempo)
    CALL_(ShowTempo)
    JR      Beat
NotUp:
    CP      K_DOWN
    JR      NZ,NotDown
    LD      A,(IX+tempo)
    OR      A
    JR      Z,Beat
    DEC     (IX+tempo)
    CALL_(ShowTempo)
    JR      Beat
NotDown:
    CP      K_F1
    JR      NZ,Beat
    LD      A,(IX+options)
    XOR     1<<soundbit
    LD      (IX+options),A
Beat:
    CALL_(Click)
    LD      A,(IX+tempo)        ; wait for the tempo's delay
    ADD     A,A
    LD      E,A
    LD      D,0
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Delays
    ADD     HL,DE
    LD      B,(HL)              ; the delays are below 256
Wait:
    HALT
    DJNZ    Wait
    JR      Tick
Quit:
    ROM_CALL(CLEARLCD)
    ROM_CALL(BUSY_ON)
    RET

; One beat: a star, and a click when the sound is on (a longer one on the
; first beat of a bar).
Click:
    LD      A,(IX+beat)
    ADD     A,A
    ADD     A,8                 ; the stars from column 8
    LD      (CURSOR_COL),A
    LD      A,3
    LD      (CURSOR_ROW),A
    LD      A,(IX+beat)
    OR      A
    LD      A,'*'
    JR      Z,Accent
    LD      A,'o'
Accent:
    ROM_CALL(TX_CHARPUT)
    LD      E,(IX+options)
    BIT     soundbit,E
    JR      Z,Counted
    LD      B,20
    LD      A,(IX+beat)
    OR      A
    JR      NZ,Pulse
    BIT     accentbit,E
    JR      Z,Pulse
    LD      B,60
Pulse:
    LD      A,ClickOn
    OUT     ($07),A
    LD      A,ClickOff
    OUT     ($07),A
    DJNZ    Pulse
Counted:
    LD      A,(IX+beat)
    INC     A
    CP      BeatsPerBar
    JR      C,SameBar
    XOR     A
SameBar:
    LD      (IX+beat),A
    RET

; Writes the tempo's name on the top row.
ShowTempo:
    LD      HL,$0000
    LD      (CURSOR_ROW),HL
    LD      A,(IX+tempo)
    LD      E,A
    ADD     A,A
    ADD     A,A
    ADD     A,A
    ADD     A,E                 ; nine bytes a name
    LD      E,A
    LD      D,0
    LD      HL,(PROGRAM_ADDR)
    ADD     HL,DE
    LD      DE,Names
    ADD     HL,DE
    ROM_CALL(D_ZT_STR)
    RET

Delays:
    .dw     Largo, Andante, Moderato, Allegro, Presto
Names:
    .db     "Largo   ",0
    .db     "Andante ",0
    .db     "Moderato",0
    .db     "Allegro ",0
    .db     "Presto  ",0
    .end
