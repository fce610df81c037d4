// What a user tells the disassembler about a program (--map FILE): names
// for addresses, blocks of a given kind, entry points and comments. The
// text is line-oriented; it takes z80dasm's symbol and block files as they
// are, and a few directives of its own in the same style:
//
//   ; a comment, to the end of the line
//   include "more.map"                     relative to this file's folder
//   NAME: equ VALUE [size N]               a name for an address; a name
//                                          outside the program may span N bytes
//   NAME: [unlabeled] [start|first] ADDR [unlabeled] [end|last] ADDR [type] TYPE
//   entry ADDR                             a code entry point
//   comment ADDR "text"                    a comment line before that address
//   NAME: const VALUE, operand, note, fields   see knowledge/map_annotations.hpp
//
// TYPE is code, bytedata, worddata, pointers, text, zstring or lstring.
// Numbers are read as z80dasm reads them (0x or $ hex, a leading 0 octal,
// else decimal), up to 32 bits. Keywords and types are lower case, as
// z80dasm writes them. A block's second address is its end (the byte after
// it) unless "last" says it is its last byte. Several names may share an
// address; a name has one address. Blocks may nest (the innermost decides
// its bytes) but not overlap otherwise.
//
// A file that holds block lines and nothing else is a z80dasm block file,
// whose blocks are labeled as z80dasm labels them: NAME_start (or
// NAME_first) at the first byte, NAME_end at the end (or NAME_last at the
// last byte), each unless "unlabeled" stands before its address. In every
// other file a block's NAME labels its first byte (unless "unlabeled"
// stands before start) and no end label is made.
//
// In the texts in double quotes \" stands for " and \\ for \; a comment's
// text is printable ASCII. The library reads no files: the program hands it
// a MapFiles that does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/knowledge/kept_map.hpp"
#include "velkor/knowledge/map_origin.hpp"
#include "velkor/knowledge/map_words.hpp"
#include "velkor/knowledge/map_annotations.hpp"

namespace velkor {

enum class BlockType : uint8_t {
  kCode,          // instructions
  kByteData,      // .db rows of bytes
  kWordData,      // .dw words in hex
  kPointers,      // .dw words, by the label at the address where there is one
  kText,          // .db strings
  kZeroString,    // .db strings, each up to and with its zero byte
  kLengthString,  // .db strings, each behind its length byte
};

// The word that names the type in a map ("code", "bytedata", ...).
std::string_view BlockTypeName(BlockType type);

struct MapName {
  std::string name;
  int64_t address = 0;
  MapOrigin origin;
  int64_t size = 0;  // the bytes from the address that the name spans; 0 when not given
  // Its place among the names and blocks read: of several names at one
  // address, the first read is the one that operands use.
  size_t sequence = 0;
};

struct MapBlock {
  std::string name;
  int64_t first = 0;  // the block's first byte
  int64_t end = 0;    // the byte after its last
  BlockType type = BlockType::kByteData;
  bool labeled = true;     // its first byte is labeled (no "unlabeled" before start)
  bool lastGiven = false;  // the map said "last ADDR" (so the written map says it again)
  bool firstGiven = false; // the map said "first ADDR"
  // Labeled as z80dasm labels a block file's blocks (NAME_start, NAME_end)
  // rather than by NAME at its first byte.
  bool z80dasmLabels = false;
  bool endLabeled = false;  // z80dasm's: its end is labeled too (no "unlabeled" before it)
  // "type sprite WIDTH": bytedata that is a picture, rows of WIDTH / 8
  // bytes (WIDTH pixels); 0 for any other block.
  int spriteWidth = 0;
  MapOrigin origin;
  size_t sequence = 0;  // as MapName's
};

// A label that a block gives.
struct BlockLabel {
  std::string name;
  int64_t address = 0;
  bool operator==(const BlockLabel&) const = default;
};

// The labels of a block: its first byte's (NAME, or z80dasm's NAME_start or
// NAME_first) and z80dasm's end label (NAME_end at its end, or NAME_last at
// its last byte), as far as it has them.
std::vector<BlockLabel> BlockLabels(const MapBlock& block);

struct MapEntry {
  int64_t address = 0;
  MapOrigin origin;
};

struct MapComment {
  int64_t address = 0;
  std::string text;
  MapOrigin origin;
};

// What the includes read into one map have taken of their bounds: every
// --map of a run counts against the same ones.
struct MapIncludeBudget {
  size_t files = 0;
  size_t lines = 0;
  size_t bytes = 0;
};

// Bounds on all the files that includes read into one map, beside the
// depth: a file that includes the next one many times, eight deep, would
// otherwise read its leaves billions of times.
inline constexpr size_t kMaxIncludedMapFiles = 1024;
inline constexpr size_t kMaxIncludedMapLines = size_t{1} << 20;
inline constexpr size_t kMaxIncludedMapBytes = size_t{64} << 20;

// Every map given, in the order read (files in command-line order,
// includes where they stand).
struct ProgramMap {
  std::vector<MapName> names;
  // Sorted by ReadMap by first address, the larger of two blocks with one
  // first address first, so that a block comes before those nested in it.
  std::vector<MapBlock> blocks;
  std::vector<MapEntry> entries;
  std::vector<MapComment> comments;
  MapAnnotations annotations;  // constants, operand lines, notes and fields

  bool empty() const {
    return names.empty() && blocks.empty() && entries.empty() && comments.empty() &&
           annotations.empty();
  }

  // What the includes have read so far, against the bounds above.
  MapIncludeBudget included;
  // The map that --write-map writes back into, as it was read.
  KeptMap kept;
  size_t sequence = 0;  // the names and blocks read so far: the next one's sequence
};

// How reading one map file went: error is errno when it could not be
// read; refusal says why a file that opened is not read as a map (a FIFO
// by name, which could wait for a writer forever).
struct MapFileRead {
  int error = 0;
  std::string refusal;
  bool ok() const { return error == 0 && refusal.empty(); }
};

// Reads the files of a map for the library.
class MapFiles {
 public:
  virtual ~MapFiles() = default;
  // The whole text of the file into text.
  virtual MapFileRead Read(const std::string& path, std::string& text) = 0;
};

// A map that cannot be used: the message names the file and line
// ("names.map:2: ...") when there is one; errorNumber is set (to errno)
// when the file itself given on the command line could not be read, which
// the program reports as it reports an input it cannot open. A file given
// on the command line that is refused has the message "FILE: refusal".
struct MapError {
  std::string message;
  int errorNumber = 0;
};

// Reads the map file at path (and the files it includes) into map, after
// what it already holds. Checks every line on its own and against what is
// already there: the syntax, the names (valid assembler symbols of at most
// kMaxGivenName characters, none of the TI-85 and ZShell names, no
// register, condition or mnemonic, no generated constant name, one address
// per name) and blocks that overlap without one holding the other. A name,
// entry, block or comment given again the same is kept once; an unlabeled
// block's name labels nothing, so it needs only to be a symbol. The files
// that includes read count against map.included: an include past a bound
// is an error at its line.
//
// writtenBack: the file is the one --write-map writes back into. Its text
// before the marker line is kept in map.kept (the first time it is read),
// and the directives after the marker have origins marked `added`.
std::optional<MapError> ReadMap(const std::string& path, MapFiles& files, ProgramMap& map,
                                bool writtenBack = false);

// The checks that need the program: every address of an entry, a comment
// and a name with no size lies in [firstAddress, endAddress), the bytes
// the listing shows as items, or is a name (a block) outside them, in the
// 16-bit address space; a size is given only to a name outside them. A
// name at endAddress (z80dasm's end label of a block that ends with the
// program) labels nothing there.
//
// descriptionStart: where the ZShell description starts, when it is read
// (else firstAddress). A comment may stand in [descriptionStart,
// firstAddress) too: the listing writes it before the description.
std::optional<MapError> CheckMapAddresses(const ProgramMap& map, int64_t firstAddress,
                                          int64_t endAddress,
                                          std::optional<int64_t> descriptionStart = {});

// Whether the map's name (or block) stands for something outside the
// program's bytes [firstAddress, endAddress): RAM, ROM, a port, a number.
inline bool IsOuterName(const MapName& name, int64_t firstAddress, int64_t endAddress) {
  return name.address < firstAddress || name.address >= endAddress;
}
inline bool IsOuterBlock(const MapBlock& block, int64_t firstAddress, int64_t endAddress) {
  return block.end <= firstAddress || block.first >= endAddress;
}

}  // namespace velkor
