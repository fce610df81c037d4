#include "velkor/analysis/data_shapes.hpp"

#include <algorithm>

namespace velkor {

namespace {

bool IsPrintable(uint8_t byte) { return byte >= 32 && byte <= 126; }

bool IsWordBlock(const MapBlock* block) {
  return block != nullptr &&
         (block->type == BlockType::kWordData || block->type == BlockType::kPointers);
}

}  // namespace

DataShapes::DataShapes(const TraceMap& map, std::span<const uint8_t> bytes,
                       bool labelsAreAddresses)
    : map_(map), bytes_(bytes), labelsAreAddresses_(labelsAreAddresses) {}

// A stretch ends at the next code byte, label and boundary of a map's
// block; in a block of words, a label at the second byte of a word stands
// inside it (an equate) and ends nothing.
DataStretch DataShapes::StretchAt(int64_t address) const {
  DataStretch stretch{address, address + 1, map_.LabelAt(address), map_.BlockAt(address)};
  const bool blocks = !map_.blocks().empty();
  const bool words = IsWordBlock(stretch.block);
  while (stretch.end < map_.end() && map_.KindAt(stretch.end) == ByteKind::kData &&
         (map_.LabelAt(stretch.end) == nullptr ||
          (words && (stretch.end - stretch.address) % 2 == 1)) &&
         (!blocks || map_.BlockAt(stretch.end) == stretch.block)) {
    ++stretch.end;
  }
  return stretch;
}

const TraceLabel* DataShapes::LabelInside(const DataStatement& statement) const {
  if (statement.form != DataForm::kWord) return nullptr;
  return map_.LabelAt(statement.address + 1);
}

// The bytes of a data block of the map's are written by its type, the
// others by what they look like; after a word that points at a label,
// the next word is tried as one first.
void DataShapes::Statements(const DataStretch& stretch,
                            std::vector<DataStatement>& statements) const {
  statements.clear();
  const bool typed = stretch.block != nullptr && stretch.block->type != BlockType::kCode;
  const DataShape shape = stretch.label != nullptr ? stretch.label->shape : DataShape::kUnknown;
  bool inTable = false;
  int64_t stringLeft = 0;
  for (int64_t address = stretch.address; address < stretch.end;) {
    const bool first = address == stretch.address;
    DataStatement statement;
    if (typed) {
      statement = BlockData(address, stretch.end, stretch.block->type, stringLeft);
    } else if (const auto word =
                   inTable ? WordTable(address, stretch.end, 1, false) : std::nullopt) {
      statement = *word;
    } else {
      statement = NextData(address, stretch.end, first ? shape : DataShape::kUnknown,
                           first && stretch.label != nullptr);
    }
    inTable = statement.form == DataForm::kWord;
    statements.push_back(statement);
    address += static_cast<int64_t>(statement.length);
  }
}

DataStatement DataShapes::BlockData(int64_t address, int64_t end, BlockType type,
                                    int64_t& stringLeft) const {
  const size_t room = static_cast<size_t>(end - address);
  const auto of = [&](size_t length, DataForm form) {
    return DataStatement{address, length, form, type, nullptr};
  };
  if (stringLeft > 0) {
    const size_t length = std::min({room, kMaxStringLine, static_cast<size_t>(stringLeft)});
    stringLeft -= static_cast<int64_t>(length);
    return of(length, DataForm::kText);
  }
  switch (type) {
    case BlockType::kWordData:
    case BlockType::kPointers: {
      if (room < 2) return of(room, DataForm::kBytes);
      DataStatement word = of(2, DataForm::kWord);
      if (type == BlockType::kPointers && labelsAreAddresses_) word.wordLabel = map_.LabelAt(WordAt(address));
      return word;
    }
    case BlockType::kText: return of(std::min(room, kMaxStringLine), DataForm::kText);
    case BlockType::kZeroString: {
      // The string and its zero on one line when the text fits one.
      const auto span = BytesAt(address, std::min(room, kMaxStringLine + 1));
      const auto zero = std::find(span.begin(), span.end(), uint8_t{0});
      if (zero != span.end()) return of(static_cast<size_t>(zero - span.begin()) + 1, DataForm::kText);
      return of(std::min(room, kMaxStringLine), DataForm::kText);
    }
    case BlockType::kLengthString: {
      const size_t length = ByteAt(address);
      if (length + 1 > room) {
        stringLeft = static_cast<int64_t>(room);  // a length past the block: the rest as text
        return BlockData(address, end, type, stringLeft);
      }
      const size_t shown = std::min(length, kMaxStringLine);
      stringLeft = static_cast<int64_t>(length - shown);
      return of(shown + 1, DataForm::kLengthPrefixed);
    }
    default: return of(std::min(room, kMaxDataRow), DataForm::kBytes);
  }
}

DataStatement DataShapes::NextData(int64_t address, int64_t end, DataShape shape,
                                   bool atLabel) const {
  const size_t room = static_cast<size_t>(end - address);
  if (shape == DataShape::kZeroString) {
    const auto bytes = BytesAt(address, room);
    const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    if (zero != bytes.end()) {
      const size_t length = static_cast<size_t>(zero - bytes.begin()) + 1;
      if (length <= kMaxStringLine) {
        return {address, length, DataForm::kText, BlockType::kZeroString, nullptr};
      }
    }
  }
  if (shape == DataShape::kLengthString) {
    const size_t length = size_t{ByteAt(address)} + 1;
    if (length <= room && length <= kMaxStringLine + 1) {
      return {address, length, DataForm::kLengthPrefixed, BlockType::kLengthString, nullptr};
    }
  }
  if (atLabel) {
    const bool known = shape == DataShape::kWordTable;
    if (auto table = WordTable(address, end, known ? 1 : 2, !known)) return *table;
  }
  if (auto table = WordTable(address, end, kMinUnnamedTable, false)) return *table;
  if (atLabel) {
    if (auto text = GuessedLengthString(address, end)) return *text;
  }
  if (auto text = GuessedString(address, end, atLabel)) return *text;
  size_t length = 0;
  while (length < std::min(room, kMaxDataRow)) {
    if (length > 0 && GuessedString(address + static_cast<int64_t>(length), end, false)) break;
    ++length;
  }
  return {address, length, DataForm::kBytes, BlockType::kByteData, nullptr};
}

// The first word of a table of at least `words` words, each the address
// of a traced instruction's label.
std::optional<DataStatement> DataShapes::WordTable(int64_t address, int64_t end, int words,
                                                   bool codeOnly) const {
  // With a start offset a label is not the address it stands for.
  if (!labelsAreAddresses_) return std::nullopt;
  const auto labelAt = [&](int64_t a) -> const TraceLabel* {
    if (a + 2 > end) return nullptr;
    const TraceLabel* label = map_.LabelAt(WordAt(a));
    return label != nullptr && (label->code || !codeOnly) ? label : nullptr;
  };
  for (int i = 1; i < words; ++i) {
    if (labelAt(address + 2 * i) == nullptr) return std::nullopt;
  }
  const TraceLabel* first = labelAt(address);
  if (first == nullptr) return std::nullopt;
  return DataStatement{address, 2, DataForm::kWord, BlockType::kPointers, first};
}

// At a label: a length byte of at least kMinGuessedString and as many bytes
// of 32-126 behind it.
std::optional<DataStatement> DataShapes::GuessedLengthString(int64_t address, int64_t end) const {
  const size_t length = ByteAt(address);
  if (length < kMinGuessedString || length > kMaxStringLine ||
      address + 1 + static_cast<int64_t>(length) > end) {
    return std::nullopt;
  }
  const auto text = BytesAt(address + 1, length);
  if (!std::all_of(text.begin(), text.end(), IsPrintable)) return std::nullopt;
  return DataStatement{address, length + 1, DataForm::kLengthPrefixed, BlockType::kLengthString,
                       nullptr};
}

// Bytes of 32-126 and a zero, at least kMinGuessedString of them; at a
// label, also shorter ones and bytes above 126, if 3 in 4 are 32-126.
std::optional<DataStatement> DataShapes::GuessedString(int64_t address, int64_t end,
                                                       bool atLabel) const {
  size_t length = 0;
  size_t printable = 0;
  while (address + static_cast<int64_t>(length) < end && length < kMaxStringLine) {
    const uint8_t byte = ByteAt(address + static_cast<int64_t>(length));
    const bool text = IsPrintable(byte);
    if (!text && !(atLabel && byte > 126)) break;
    printable += text ? 1 : 0;
    ++length;
  }
  if (address + static_cast<int64_t>(length) >= end ||
      ByteAt(address + static_cast<int64_t>(length)) != 0) {
    return std::nullopt;
  }
  const bool guessed = printable == length && length >= kMinGuessedString;
  const bool named = atLabel && length >= 2 && printable * 4 >= length * 3;
  if (!guessed && !named) return std::nullopt;
  return DataStatement{address, length + 1, DataForm::kText, BlockType::kZeroString, nullptr};
}

}  // namespace velkor
