// Every bound of the analysis, with the reason for its value and its
// plateau: the values over which every test keeps its result, measured by
// moving one bound at a time. The traced listings of the examples
// (tests/fixtures/traced, traced_examples_test.cpp) or the tests named
// fail beyond each edge. A plateau open upwards ("and up") belongs to a
// bound of work: more finds nothing more in any program or test, and the
// bound keeps the time linear on bytes that are no program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

// ---- the flow (trace.cpp, jump_tables.cpp) ----

// Handlers that a jump table reaches may hold more tables: rounds of them
// followed. Each round is a pass over the program-relative data; nesting
// tables this deep is more than a program does.
// Plateau 2 and up: 1 changes the listing of delve.
inline constexpr int kMaxTableRounds = 8;

// A JP (HL) (or a read of a word through HL) this soon after the load of a
// program-relative address makes the address a table: the code of a jump
// through a table is a few instructions long.
// Plateau 11 and up: 10 changes delve.
inline constexpr int kMaxInstructionsToJump = 12;

// The entries of one table of offsets at most: a menu or a state machine
// has far fewer, and random words seldom run on this long.
// Plateau 26 and up: 25 changes letters.
inline constexpr int kMaxTableEntries = 128;

// ---- program-relative data (program_relative.cpp) ----

// A routine that adds (PROGRAM_ADDR) to its argument does so within this
// many instructions: LD DE,(PROGRAM_ADDR) / ADD HL,DE, perhaps with a PUSH
// and a POP around it.
// Plateau 3 and up: 2 changes delve.
inline constexpr int kMaxAddressRoutineInstructions = 6;

// Where paths join, a pair may hold one of this many offsets; more is no
// longer a choice between strings but a computed address (a conflict).
// Plateau 5 and up: 4 changes delve.
inline constexpr size_t kMaxJoinedOffsets = 8;

// The words on top of the stack that are followed: an offset pushed before
// a call (or a ROM call) and popped after it.
// Plateau 2 and up: 1 fails ProgramRelativeData.ReachesTheAddingCodeThroughJoins
// (an offset pushed under AF).
inline constexpr size_t kStackWords = 4;

// ---- code shown on proof (unreached_code.cpp) ----

// Fewer instructions, or none with an operand, could be a bitmap row that
// happens to decode.
// Plateau 3 only: Trace.ShowsUnreachedCodeOnlyOnProof shows a routine of
// three and not one of two.
inline constexpr int kMinUnreachedInstructions = 3;

// A jump of that code goes at most this many bytes ahead of itself (past an
// instruction or two of its routine), or to traced code: a jump further on
// proves nothing of the bytes it goes to, unless they prove to be code of a
// dead routine of their own (dead routines are proved together).
// Plateau 3 to 21: Trace.ShowsUnreachedCodeWhoseJumpsStayNear takes a jump
// of 3 bytes ahead and not one of 22.
inline constexpr int64_t kMaxGapJumpAhead = 16;

// ---- the roles of numbers (role_finder.cpp) ----

// How far the roles follow the code from a load: a program uses what it
// has just loaded within a few instructions.
// Plateau 3 and up: 2 changes letters.
inline constexpr int kPointerSteps = 24;

// How far from GET_KEY the compares of A with key codes are looked for: a
// key's dispatch compares A with a code for each key it takes.
// Plateau 12 and up: 11 changes pilot.
inline constexpr int kKeySteps = 96;

// How much of a routine is read to prove that it returns GET_KEY's code.
// Plateau 8 and up: 7 changes banner.
inline constexpr int kKeyRoutineSteps = 64;

// ---- sprites (sprite_finder.cpp) ----

// How far from the load of the pointer the call of the drawing routine may
// stand, and how much of a routine is read: a sprite is drawn where it is
// loaded, by a short loop.
// Plateaus 19 and up (18 changes delve's sprites) and 24 and up (23
// changes rocks's).
inline constexpr int kCallerSteps = 24;
inline constexpr int kRoutineSteps = 48;

// A stretch longer than a screen is no sprite.
// Plateau 56 and up: 55 loses delve's sprite of 8 by 56.
inline constexpr int64_t kLongestSprite = 1024;

// ---- labels (trace_labels.cpp) ----

// Runs of at least this many rising offsets in data are a table of
// offsets whose targets get labels: three words rise by chance too often.
// Plateau 3 to 4: 2 and 5 change delve.
inline constexpr int kMinOffsetTable = 4;

// A data reference to the zero behind at least this many printable bytes
// is taken as an offset one before the next string (Letters-1).
// Plateau 1 to 3: 0 changes chimes; 4 fails
// ProgramRelativeData.ReachesTheAddingCodeThroughJoins.
inline constexpr int kMinStringBefore = 3;

// ---- the shapes of data (data_shapes.cpp) ----

// A string of printable bytes and its zero is taken as one when it has at
// least this many printable bytes and reads as words, even if no code
// names its shape; a word of kMinGuessedWord letters ("ACE") is one too.
// Plateaus 2 to 4 (1 fails TracedStrings.AreWrittenAsTheSourceWroteThem,
// 5 ProgramRelativeData.ListingWritesTheLabelLessOne) and 2 to 3 (1
// changes delve, 4 fails TracedStrings).
inline constexpr size_t kMinGuessedString = 4;
inline constexpr size_t kMinGuessedWord = 3;

// Strings that no code names are looked for up to this length.
// Plateau 63 and up: 62 changes signs.
inline constexpr size_t kMaxGuessedString = 1024;

// Words that point at labels make a table without a label of its own from
// this many on.
// Plateau 2 to 4: 1 changes chimes, 5 delve.
inline constexpr int kMinUnnamedTable = 4;

// A table of records: at least kMinRecords of the same length, each a text
// field (a name, "ANN") and other bytes (a score). Fields of one or two
// bytes happen more easily by chance: twice as many.
// Plateaus 3 to 4 (2 changes letters read back from its map, ExampleMap;
// 5 fails TracedStrings.AreWrittenAsTheSourceWroteThem), 5 to 8 and 2 to 3
// (TracedStrings fails beyond both edges).
inline constexpr size_t kMinRecords = 4;
inline constexpr size_t kMinShortRecords = 8;
inline constexpr size_t kMinLongField = 3;

// The longest record; its columns are kept as bits of a 32-bit word.
// Plateau 8 to 31, the most that word holds: 7 changes scores.
inline constexpr size_t kMaxRecord = 16;
static_assert(kMaxRecord < 32, "a record's columns fit a 32-bit word");

// Records are looked for in this many bytes from a label at most.
// Plateau 45 and up: 44 changes tune.
inline constexpr size_t kMaxRecordTable = 4096;

}  // namespace velkor
