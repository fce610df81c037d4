// What a run used and found, whatever listing it wrote, for the views beside
// the listing: the map it
// writes (--write-map), the call graph (--graph) and the page (--html).
// Plain values, in address order; every name is the one the listing uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velkor/knowledge/program_map.hpp"

namespace velkor {

struct IndexedLabel {
  int64_t address = 0;
  std::string name;     // as the listing writes it: the map's, or LabelN / DataN
  std::vector<std::string> moreNames;  // the map's other names for the address, in its order
  bool code = false;    // at an instruction (else at data)
  bool given = false;   // the name comes from a map
  bool routine = false; // an entry point or the target of a call
  // A map's name inside an instruction, which an equate defines ("Name =
  // $+2"), not a label line: the page links no such name.
  bool insideInstruction = false;
  bool unreached = false;  // --trace: code shown on proof that nothing reaches it
  std::vector<int64_t> referrers;  // addresses of the statements that refer to it, sorted
  size_t moreReferrers = 0;        // referrers left out of `referrers` ("and N more")
};

enum class CallKind : uint8_t {
  kProgram,     // CALL, a conditional CALL or a relative call (CALL_, CALL_Z, ...) into the program
  kRomRoutine,  // CALL of a named ROM routine (GET_KEY, ...)
  kRomCall,     // ROM_CALL(name)
  kOther,       // CALL of an address that is neither (shown in hex)
  kTable,       // JP (HL) through a table of program offsets, to one of its handlers
};

struct IndexedCall {
  int64_t from = 0;     // address of the calling instruction
  int64_t target = 0;   // the address called (the ROM_CALL number for kRomCall)
  CallKind kind = CallKind::kProgram;
  std::string targetName;  // the label, ROM routine or ROM call name; "$xxxx" for kOther
  int count = 1;        // calls of this target of this kind from the caller's routine, from on
};

// A run of data that the listing writes as one kind of statement, with
// the name of the label at its start, if any.
struct IndexedBlock {
  int64_t first = 0;
  int64_t end = 0;
  BlockType type = BlockType::kByteData;
  bool given = false;   // the block comes from a map (kept as the map gave it)
  std::string name;     // a given block's name
  // A given block's: its first byte is labeled by its name (never for a
  // block of a z80dasm block file, whose labels are names of their own).
  bool labeled = false;
  bool lastGiven = false;
  int spriteWidth = 0;  // a given sprite's width in pixels (MapBlock's)
};

struct IndexedConstant {
  std::string name;  // ConstN
  uint16_t value = 0;
};

struct ListingIndex {
  std::string programName;  // the input's file name, for titles
  bool traced = false;      // the listing is --trace's (else the default or the linear model's)
  int64_t firstAddress = 0; // the first byte of the items
  int64_t endAddress = 0;   // the byte after the last
  std::vector<int64_t> entries;           // the program's entry, then the map's
  std::vector<IndexedLabel> labels;       // every label line of the listing
  std::vector<IndexedCall> calls;         // every call, in address order
  // Every data statement run, in address order, and the map's own blocks as
  // it gave them (its code blocks too, which --write-map writes back).
  std::vector<IndexedBlock> dataBlocks;
  std::vector<MapComment> comments;       // the map's comments, as given
  MapAnnotations annotations;             // the map's constants, operand lines, notes, fields
  std::vector<MapName> outerNames;        // the map's names outside the program, as given
  std::vector<IndexedConstant> constants; // the constants the listing names
  // --trace: the data that the code draws as sprites (spriteWidth set), in
  // address order; the listing writes it as bytedata all the same.
  std::vector<IndexedBlock> tracedSprites;
};

}  // namespace velkor
