// How the model's data bytes are written: strings, length-prefixed
// strings, word tables that point at labels, rows of bytes, or what a block
// of the user's map says they are. The shapes are decided here, from the
// bytes and what the trace found; the renderer only writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "velkor/knowledge/program_map.hpp"
#include "velkor/analysis/trace_map.hpp"

namespace velkor {

enum class DataForm : uint8_t {
  kBytes,           // .db $3e,$41
  kText,            // .db "Hi",0: runs of 32-126 in quotes, every other byte as its number
  kLengthPrefixed,  // .db 2,"Hi": the first byte as its number, the rest as text
  kWord,            // .dw Label, or .dw $1234 when no label stands for the word
  kRecord,          // .db "ANN",$80,$02: a text field, then the record's other bytes
};

// One data statement: the bytes from its address on.
struct DataStatement {
  int64_t address = 0;
  size_t length = 0;
  DataForm form = DataForm::kBytes;
  BlockType type = BlockType::kByteData;  // the kind of block a map would give its bytes
  const TraceLabel* wordLabel = nullptr;  // kWord: the label the word stands for, or null
  size_t textLength = 0;                  // kRecord: the bytes of its text field
};

// Records of a table: count of them, each length bytes, the first
// textLength of them a text field.
struct RecordShape {
  size_t length = 0;
  size_t textLength = 0;
  size_t count = 0;
};

// A stretch of data: from a data byte up to the next code byte, label or
// boundary of a map's block, with the label at its start (or null) and
// the innermost block it lies in (or null). In a block of words a label
// inside a word ends no stretch.
struct DataStretch {
  int64_t address = 0;
  int64_t end = 0;
  const TraceLabel* label = nullptr;
  const MapBlock* block = nullptr;
};

// At most this many bytes of a string go on one line; a longer string goes
// on over as many lines as it needs.
inline constexpr size_t kMaxStringLine = 48;
inline constexpr size_t kMaxDataRow = 8;

class DataShapes {
 public:
  // labelsAreAddresses: the listing's addresses are those the listing
  // assembles to, so a word can stand for a label.
  DataShapes(const TraceMap& map, std::span<const uint8_t> bytes, bool labelsAreAddresses);
  ~DataShapes();

  DataStretch StretchAt(int64_t address) const;
  // The statements of the stretch, in address order, into statements
  // (cleared first).
  void Statements(const DataStretch& stretch, std::vector<DataStatement>& statements) const;

  // The label at the second byte of a word statement, or null: the
  // listing defines it by an equate before the word.
  const TraceLabel* LabelInside(const DataStatement& statement) const;
  // The label at a statement's address: the stretch's, or a record's of a
  // table that goes on over the labels of its records.
  const TraceLabel* LabelAt(int64_t address) const { return map_.LabelAt(address); }

  std::span<const uint8_t> BytesOf(const DataStatement& statement) const {
    return BytesAt(statement.address, statement.length);
  }

 private:
  // A statement of a block of the map's, of its type; stringLeft counts
  // the bytes of a length-prefixed string still to write.
  DataStatement BlockData(int64_t address, int64_t end, BlockType type, int64_t& stringLeft) const;
  // afterString: the statement before is a zero-terminated string, which
  // a shorter string may follow.
  DataStatement NextData(int64_t address, int64_t end, DataShape shape, bool atLabel,
                         bool afterString) const;
  // The first word of `words` words that point at labels (at code labels
  // only, if codeOnly).
  std::optional<DataStatement> WordTable(int64_t address, int64_t end, int words,
                                         bool codeOnly) const;
  std::optional<DataStatement> GuessedString(int64_t address, int64_t end, bool atLabel,
                                             bool afterString = false) const;
  std::optional<DataStatement> GuessedLengthString(int64_t address, int64_t end) const;
  std::optional<DataStatement> UnendedText(int64_t address, int64_t end) const;
  bool InsideText(int64_t address) const;
  int64_t StretchEnd(DataStretch stretch) const;
  // The records at a label's address, worked out once a label.
  std::optional<RecordShape> RecordsAt(int64_t address) const;
  std::optional<RecordShape> FindRecordsAt(int64_t address, const TraceLabel& label) const;
  // The end of the run of data bytes outside blocks of other types than
  // bytes that the address starts (the address itself, if it is none).
  int64_t PlainDataEnd(int64_t address) const;
  bool PartRecord(int64_t address, int64_t end, const RecordShape& records) const;
  uint8_t ByteAt(int64_t address) const { return bytes_[static_cast<size_t>(address - map_.base())]; }
  uint16_t WordAt(int64_t address) const {
    return static_cast<uint16_t>(ByteAt(address) | ByteAt(address + 1) << 8);
  }
  std::span<const uint8_t> BytesAt(int64_t address, size_t n) const {
    return bytes_.subspan(static_cast<size_t>(address - map_.base()), n);
  }

  const TraceMap& map_;
  std::span<const uint8_t> bytes_;
  bool labelsAreAddresses_;
  // Filled in as the listing asks: each label's records (by its index),
  // runs of plain data and stretches (each its first address and end,
  // sorted).
  mutable std::vector<std::optional<std::optional<RecordShape>>> recordsOfLabel_;
  mutable std::vector<std::pair<int64_t, int64_t>> plainRuns_;
  mutable std::vector<std::pair<int64_t, int64_t>> stretchEnds_;
};

}  // namespace velkor
