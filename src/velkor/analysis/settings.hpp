// Every bound of the analysis, with the reason for its value and the range
// of values over which the examples (examples/*.asm) and the tests' own
// programs keep their listings (the plateau, measured by moving one bound
// at a time). tests/settings_test.cpp holds a program at an edge of each
// plateau, so that a change beyond it fails there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

// ---- the flow (trace.cpp, jump_tables.cpp) ----

// Handlers that a jump table reaches may hold more tables: rounds of them
// followed. Each round is a pass over the program-relative data; nesting
// tables this deep is more than a program does.
inline constexpr int kMaxTableRounds = 8;
// A JP (HL) (or a read of a word through HL) this soon after the load of a
// program-relative address makes the address a table: the code of a jump
// through a table is a few instructions long.
inline constexpr int kMaxInstructionsToJump = 12;
// The entries of one table of offsets at most: a menu or a state machine
// has far fewer, and random words seldom run on this long.
inline constexpr int kMaxTableEntries = 128;

// ---- program-relative data (program_relative.cpp) ----

// A routine that adds (PROGRAM_ADDR) to its argument does so within this
// many instructions: LD DE,(PROGRAM_ADDR) / ADD HL,DE, perhaps with a PUSH
// and a POP around it.
inline constexpr int kMaxAddressRoutineInstructions = 6;
// Where paths join, a pair may hold one of this many offsets; more is no
// longer a choice between strings but a computed address (a conflict).
inline constexpr size_t kMaxJoinedOffsets = 8;
// The words on top of the stack that are followed: an offset pushed before
// a call (or a ROM call) and popped after it.
inline constexpr size_t kStackWords = 4;

// ---- code shown on proof (unreached_code.cpp) ----

// Fewer instructions, or none with an operand, could be a bitmap row that
// happens to decode.
inline constexpr int kMinUnreachedInstructions = 3;

// ---- the roles of numbers (role_finder.cpp) ----

// How far the roles follow the code from a load: a program uses what it
// has just loaded within a few instructions.
inline constexpr int kPointerSteps = 24;
// How far from GET_KEY the compares of A with key codes are looked for: a
// key's dispatch compares A with a code for each key it takes.
inline constexpr int kKeySteps = 96;
// How much of a routine is read to prove that it returns GET_KEY's code.
inline constexpr int kKeyRoutineSteps = 64;

// ---- sprites (sprite_finder.cpp) ----

// How far from the load of the pointer the call of the drawing routine may
// stand, and how much of a routine is read: a sprite is drawn where it is
// loaded, by a short loop.
inline constexpr int kCallerSteps = 24;
inline constexpr int kRoutineSteps = 48;
// A stretch longer than a screen is no sprite.
inline constexpr int64_t kLongestSprite = 1024;

// ---- labels (trace_labels.cpp) ----

// Runs of at least this many rising offsets in data are a table of
// offsets whose targets get labels: three words rise by chance too often.
inline constexpr int kMinOffsetTable = 4;
// A data reference to the zero behind at least this many printable bytes
// is taken as an offset one before the next string (Letters-1).
inline constexpr int kMinStringBefore = 3;

// ---- the shapes of data (data_shapes.cpp) ----

// A string of printable bytes and its zero is taken as one when it has at
// least this many printable bytes and reads as words, even if no code
// names its shape; a word of kMinGuessedWord letters ("ACE") is one too.
inline constexpr size_t kMinGuessedString = 4;
inline constexpr size_t kMinGuessedWord = 3;
// Strings that no code names are looked for up to this length.
inline constexpr size_t kMaxGuessedString = 1024;
// Words that point at labels make a table without a label of its own from
// this many on.
inline constexpr int kMinUnnamedTable = 4;
// A table of records: at least kMinRecords of the same length, each a text
// field (a name, "ANN") and other bytes (a score). Fields of one or two
// bytes happen more easily by chance: twice as many.
inline constexpr size_t kMinRecords = 4;
inline constexpr size_t kMinShortRecords = 8;
inline constexpr size_t kMinLongField = 3;
// The longest record; its columns are kept as bits of a 32-bit word.
inline constexpr size_t kMaxRecord = 16;
static_assert(kMaxRecord < 32, "a record's columns fit a 32-bit word");
// Records are looked for in this many bytes from a label at most.
inline constexpr size_t kMaxRecordTable = 4096;

}  // namespace velkor
