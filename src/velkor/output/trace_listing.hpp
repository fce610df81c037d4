// The body of a listing from the program's model (--trace, or the linear
// model): its instructions as statements, every other byte as data
// (strings, length-prefixed strings, word tables that point at labels, rows
// of bytes, or what the user's map says they are), label lines that say who
// refers to them, and the user's names and comments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/analysis/program_map.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/names/symbols.hpp"
#include "velkor/analysis/trace.hpp"

namespace velkor {

// The bytes of a data statement that starts at the first byte given, and
// its text: a string, a length-prefixed string or a row of bytes.
struct DataStatement {
  size_t length = 0;
  std::string text;
  BlockType type = BlockType::kByteData;  // the kind of block a map would give its bytes
};

// At most this many bytes of a string go on one line.
inline constexpr size_t kMaxStringLine = 48;
// A string of printable bytes and its zero is taken as one when it has
// at least this many printable bytes, even if no code names its shape.
inline constexpr size_t kMinGuessedString = 4;
inline constexpr size_t kMaxDataRow = 8;
// Words that point at labels make a table without a label of its own
// from this many on.
inline constexpr int kMinUnnamedTable = 4;
// The label line names this many of the routines that refer to a label.
inline constexpr size_t kNamedReferrers = 3;

class TraceWriter {
 public:
  // labelsAreAddresses: the listing's addresses are those the listing
  // assembles to (no start offset), so a label can stand for an absolute
  // word; otherwise only relative jumps are named by labels.
  TraceWriter(ListingWriter& listing, const TraceMap& map, std::span<const uint8_t> bytes,
              SymbolTables& symbols, const NamingRules& rules, bool zshell,
              bool labelsAreAddresses);

  // Pass 1: the constants' uses, as the names of pass 2 will count them.
  void CountConstants();
  // Pass 2: every line of the bytes mapped. keepGoing is asked now and
  // then; false stops the writing (returns false). The map's comments go
  // before the statements that hold their addresses.
  bool Write(const std::function<bool()>& keepGoing, std::span<const MapComment> comments = {});

  OperandNames Names(const Instruction& instruction);

  // Pass 2 then keeps what FillIndex needs.
  void KeepIndex() { keepIndex_ = true; }
  // What pass 2 wrote: its labels, calls, runs of data and the constants
  // it named (those of the symbol tables), into the index.
  void FillIndex(ListingIndex& index) const;

 private:
  struct WrittenData {
    int64_t address;
    int64_t length;
    BlockType type;
    bool inBlock;  // in a block of the map's, which the map keeps
  };
  void WriteCommentsAndLabel(const TraceLabel* label, int64_t end);
  void WriteNamesInside(const Instruction& instruction);
  std::vector<IndexedLabel> IndexedLabels() const;
  std::vector<IndexedCall> IndexedCalls() const;
  std::vector<IndexedBlock> IndexedBlocks() const;
  void NoteConstants(const Instruction& instruction, const OperandNames& names);
  void NoteCall(const Instruction& instruction, const OperandNames& names);
  std::string TargetName(const OperandName& name, uint16_t value) const;
  // A statement of a block of the map's, of its type.
  DataStatement BlockData(int64_t address, int64_t end, BlockType type);
  std::string Comment(const TraceLabel& label) const;
  std::string NameOf(const TraceLabel& label) const;
  const TraceLabel* RoutineOf(int64_t address) const;
  // Writes the data from the address up to the next label or code byte.
  int64_t WriteData(int64_t address);
  DataStatement NextData(int64_t address, int64_t end, DataShape shape, bool atLabel) const;
  // The first word of `words` words that point at labels (at code labels
  // only, if codeOnly).
  std::optional<DataStatement> WordTable(int64_t address, int64_t end, int words,
                                         bool codeOnly) const;
  std::optional<DataStatement> GuessedString(int64_t address, int64_t end, bool atLabel) const;
  std::optional<DataStatement> GuessedLengthString(int64_t address, int64_t end) const;
  uint8_t ByteAt(int64_t address) const { return bytes_[static_cast<size_t>(address - map_.base())]; }
  std::span<const uint8_t> BytesAt(int64_t address, size_t n) const {
    return bytes_.subspan(static_cast<size_t>(address - map_.base()), n);
  }

  ListingWriter& listing_;
  const TraceMap& map_;
  std::span<const uint8_t> bytes_;
  SymbolTables& symbols_;
  NamingRules rules_;
  bool zshell_;
  bool labelsAreAddresses_;
  std::vector<const TraceLabel*> codeLabels_;  // in address order
  bool namesInside_ = false;  // a map names a byte inside an instruction
  std::vector<const MapComment*> comments_;    // by address, as the map gave them
  size_t nextComment_ = 0;
  int64_t stringLeft_ = 0;  // bytes of a length-prefixed string still to write
  bool keepIndex_ = false;
  std::vector<WrittenData> written_;
  std::vector<IndexedCall> calls_;
  std::vector<uint8_t> constantNamed_;  // by constant index
};

}  // namespace velkor
