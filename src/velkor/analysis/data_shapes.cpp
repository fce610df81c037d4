#include "velkor/analysis/data_shapes.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "velkor/analysis/settings.hpp"

namespace velkor {

namespace {

bool IsPrintable(uint8_t byte) { return byte >= 32 && byte <= 126; }
bool IsLetter(uint8_t byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }
// Printable, but seldom in text: more of a bitmap's rows ("<~").
bool IsRareInText(uint8_t byte) {
  switch (byte) {
    case '<': case '>': case '[': case ']': case '\\': case '^': case '_': case '`': case '{':
    case '|': case '}': case '~': case '@': return true;
    default: return false;
  }
}
bool IsVowel(uint8_t byte) {
  const uint8_t lower = byte | 0x20;
  return lower == 'a' || lower == 'e' || lower == 'i' || lower == 'o' || lower == 'u' || lower == 'y';
}

// Whether the printable bytes read as text rather than as a bitmap's rows
// or a level's tiles that happen to be printable: not one character
// repeated, hardly a character seldom in text; with letters, mostly
// letters, digits and spaces and a vowel among three letters or more;
// without, mostly digits ("-255").
bool ReadsAsWords(std::span<const uint8_t> bytes) {
  size_t printable = 0, letters = 0, vowels = 0, digits = 0, spaces = 0, rare = 0;
  bool repeated = true;
  for (const uint8_t byte : bytes) {
    if (!IsPrintable(byte)) continue;
    repeated = repeated && (printable == 0 || byte == bytes.front());
    ++printable;
    letters += IsLetter(byte) ? 1 : 0;
    vowels += IsVowel(byte) ? 1 : 0;
    digits += byte >= '0' && byte <= '9' ? 1 : 0;
    spaces += byte == ' ' ? 1 : 0;
    rare += IsRareInText(byte) ? 1 : 0;
  }
  if (printable == 0 || (repeated && printable >= kMinGuessedString) || rare * 8 > printable) {
    return false;
  }
  if (letters == 0) return digits * 5 >= (printable - spaces) * 3;
  return (letters + digits + spaces) * 5 >= printable * 3 && (letters < 3 || vowels > 0);
}

// A string too long for one line goes on over several, the zero on the
// last; a length-prefixed string's length byte stands on the first.
void AppendLines(DataStatement statement, std::vector<DataStatement>& statements,
                 std::span<const uint8_t> bytes) {
  if (statement.form == DataForm::kLengthPrefixed && statement.length > kMaxStringLine + 1) {
    DataStatement first = statement;
    first.length = kMaxStringLine + 1;
    statements.push_back(first);
    statement.address += static_cast<int64_t>(first.length);
    statement.length -= first.length;
    statement.form = DataForm::kText;
    bytes = bytes.subspan(first.length);
    while (statement.length > kMaxStringLine) {
      DataStatement line = statement;
      line.length = kMaxStringLine;
      statements.push_back(line);
      statement.address += static_cast<int64_t>(kMaxStringLine);
      statement.length -= kMaxStringLine;
    }
  }
  if (statement.form == DataForm::kText) {
    size_t at = 0;
    while (statement.length - at > kMaxStringLine &&
           !(statement.length - at == kMaxStringLine + 1 && bytes[statement.length - 1] == 0)) {
      DataStatement line = statement;
      line.address += static_cast<int64_t>(at);
      line.length = kMaxStringLine;
      statements.push_back(line);
      at += kMaxStringLine;
    }
    statement.address += static_cast<int64_t>(at);
    statement.length -= at;
  }
  statements.push_back(statement);
}

// Which bytes of a table (at most kMaxRecordTable) are printable, a bit
// each, so that a record's columns are tested all at once. The bits are
// worked out as far as the records are read: most tables end soon.
class PrintableBits {
 public:
  explicit PrintableBits(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // The columns of the record of `length` bytes at `offset` that are
  // printable (a bit a column, the first lowest).
  uint32_t Of(size_t offset, size_t length) {
    const size_t bit = offset % 64;
    while (built_ * 64 < offset + length) Build();
    uint64_t word = bits_[offset / 64] >> bit;
    if (bit + length > 64) word |= bits_[offset / 64 + 1] << (64 - bit);
    return static_cast<uint32_t>(word & ((uint64_t{1} << length) - 1));
  }

 private:
  void Build() {
    uint64_t word = 0;
    const size_t first = built_ * 64;
    const size_t end = std::min(bytes_.size(), first + 64);
    for (size_t i = first; i < end; ++i) word |= uint64_t{IsPrintable(bytes_[i])} << (i - first);
    bits_[built_++] = word;
  }

  std::span<const uint8_t> bytes_;
  size_t built_ = 0;
  std::array<uint64_t, kMaxRecordTable / 64 + 1> bits_;
};

// The printable bytes that each of `count` records starts with.
size_t CommonText(PrintableBits& printable, size_t length, size_t first, size_t count) {
  size_t common = length;
  for (size_t r = first; r < first + count && common > 0; ++r) {
    common = std::min(common, static_cast<size_t>(std::countr_one(printable.Of(r * length, length))));
  }
  return common;
}

// The columns after the text that record r has not printable, of those in
// `columns` (a bit a column, none of them in the text): where the field
// ends in every record alike.
uint32_t EndColumns(PrintableBits& printable, const RecordShape& records, size_t r,
                    uint32_t columns) {
  return columns & ~printable.Of(r * records.length, records.length);
}

// Letters for a field of one byte (a note's name); longer fields are text
// when half of them at least are letters and spaces that read as words
// ("---" for an empty entry).
bool FieldsAreText(std::span<const uint8_t> bytes, const RecordShape& records) {
  size_t words = 0;
  for (size_t r = 0; r < records.count; ++r) {
    const auto field = bytes.subspan(r * records.length, records.textLength);
    const bool letters = std::any_of(field.begin(), field.end(), IsLetter);
    if (records.textLength == 1 && !letters) return false;
    const bool word = std::all_of(field.begin(), field.end(),
                                  [](uint8_t byte) { return IsLetter(byte) || byte == ' '; });
    words += letters && word && ReadsAsWords(field) ? 1 : 0;
  }
  return words * 2 >= records.count;
}

// The shortest records that the bytes start with, as many as go on alike,
// or none. Every record has at least two bytes besides its text (a text and
// its zero alone is a string).
std::optional<RecordShape> RecordsIn(std::span<const uint8_t> bytes) {
  PrintableBits printable(bytes);
  for (size_t length = 3; length <= kMaxRecord; ++length) {
    if (bytes.size() < kMinRecords * length) break;
    RecordShape records{length, CommonText(printable, length, 0, kMinRecords), 0};
    if (records.textLength == 0 || records.textLength + 2 > length) continue;
    uint32_t columns = ((uint32_t{1} << length) - 1) & ~((uint32_t{1} << records.textLength) - 1);
    for (; records.count < kMinRecords; ++records.count) {
      columns = EndColumns(printable, records, records.count, columns);
    }
    while ((records.count + 1) * length <= bytes.size() && columns != 0 &&
           CommonText(printable, length, records.count, 1) >= records.textLength) {
      const uint32_t next = EndColumns(printable, records, records.count, columns);
      if (next == 0) break;
      columns = next;
      ++records.count;
    }
    const size_t least = records.textLength >= kMinLongField ? kMinRecords : kMinShortRecords;
    if (columns != 0 && records.count >= least && FieldsAreText(bytes, records)) return records;
  }
  return std::nullopt;
}

bool IsWordBlock(const MapBlock* block) {
  return block != nullptr &&
         (block->type == BlockType::kWordData || block->type == BlockType::kPointers);
}

}  // namespace

DataShapes::DataShapes(const TraceMap& map, std::span<const uint8_t> bytes,
                       bool labelsAreAddresses)
    : map_(map), bytes_(bytes), labelsAreAddresses_(labelsAreAddresses) {}

// Out of line: the listing that holds the shapes need not build the
// destruction of what they keep.
DataShapes::~DataShapes() = default;

// A stretch ends at the next code byte, label and boundary of a map's
// block; in a block of words, a label at the second byte of a word stands
// inside it (an equate) and ends nothing.
DataStretch DataShapes::StretchAt(int64_t address) const {
  DataStretch stretch{address, address + 1, map_.LabelAt(address), map_.BlockAt(address)};
  // Each pass over the listing asks again: the end is found once.
  const auto at = std::lower_bound(stretchEnds_.begin(), stretchEnds_.end(), address,
                                   [](const auto& known, int64_t a) { return known.first < a; });
  if (at != stretchEnds_.end() && at->first == address) {
    stretch.end = at->second;
  } else {
    stretch.end = StretchEnd(stretch);
    stretchEnds_.insert(at, {address, stretch.end});
  }
  return stretch;
}

int64_t DataShapes::StretchEnd(DataStretch stretch) const {
  const int64_t address = stretch.address;
  // A table of records goes on over the labels at the start of its records.
  if (const auto records = RecordsAt(address)) {
    stretch.end = address + static_cast<int64_t>(records->count * records->length);
  }
  const bool blocks = !map_.blocks().empty();
  const bool words = IsWordBlock(stretch.block);
  while (stretch.end < map_.end() && map_.KindAt(stretch.end) == ByteKind::kData &&
         (map_.LabelAt(stretch.end) == nullptr ||
          (words && (stretch.end - stretch.address) % 2 == 1)) &&
         (!blocks || map_.BlockAt(stretch.end) == stretch.block)) {
    ++stretch.end;
  }
  return stretch.end;
}

// At a label that starts no table of words, the records that the data
// bytes from there start with, up to the first label inside a record. A
// map's blocks of bytes hold them too (the map that a listing with them
// writes has such blocks), the blocks of other types do not.
std::optional<RecordShape> DataShapes::RecordsAt(int64_t address) const {
  const TraceLabel* label = map_.LabelAt(address);
  if (label == nullptr) return std::nullopt;
  if (recordsOfLabel_.empty()) recordsOfLabel_.resize(map_.labels().size());
  auto& records = recordsOfLabel_[static_cast<size_t>(label - map_.labels().data())];
  if (!records) records = FindRecordsAt(address, *label);
  return *records;
}

// A run is found once, from the first address asked about in it, and
// kept as its first address and end. Every run kept that starts at or
// before an address of the run ends where it does.
int64_t DataShapes::PlainDataEnd(int64_t address) const {
  const auto after = std::upper_bound(plainRuns_.begin(), plainRuns_.end(), address,
                                      [](int64_t a, const auto& run) { return a < run.first; });
  if (after != plainRuns_.begin() && address < (after - 1)->second) return (after - 1)->second;
  const auto plain = [&](int64_t a) {
    const MapBlock* block = map_.BlockAt(a);
    return map_.KindAt(a) == ByteKind::kData &&
           (block == nullptr || block->type == BlockType::kByteData);
  };
  int64_t end = address;
  while (end < map_.end() && plain(end)) ++end;
  if (end > address) plainRuns_.insert(after, {address, end});
  return end;
}

std::optional<RecordShape> DataShapes::FindRecordsAt(int64_t address,
                                                     const TraceLabel& label) const {
  const MapBlock* block = map_.BlockAt(address);
  // Every record starts with its text: the first byte is printable.
  if (label.shape == DataShape::kWordTable || map_.KindAt(address) != ByteKind::kData ||
      !IsPrintable(ByteAt(address)) || (block != nullptr && block->type != BlockType::kByteData)) {
    return std::nullopt;
  }
  const int64_t end =
      std::min(PlainDataEnd(address), address + static_cast<int64_t>(kMaxRecordTable));
  if (WordTable(address, end, 2, true)) return std::nullopt;
  auto records = RecordsIn(BytesAt(address, static_cast<size_t>(end - address)));
  if (!records) return std::nullopt;
  const auto length = static_cast<int64_t>(records->length);
  for (int64_t at = address + 1; at < address + static_cast<int64_t>(records->count) * length; ++at) {
    if (map_.LabelAt(at) != nullptr && (at - address) % length != 0) {
      records->count = static_cast<size_t>((at - address) / length);
      break;
    }
  }
  if (records->count == 0) return std::nullopt;
  return records;
}

// The bytes up to the end, fewer than a record's, hold its text field and
// more: the last record, cut short by a label.
bool DataShapes::PartRecord(int64_t address, int64_t end, const RecordShape& records) const {
  const auto left = static_cast<size_t>(end - address);
  if (left >= records.length || left <= records.textLength) return false;
  const auto text = BytesAt(address, records.textLength);
  return std::all_of(text.begin(), text.end(), IsPrintable);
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
  bool afterString = false;
  bool afterLengthString = false;
  int64_t stringLeft = 0;
  std::optional<RecordShape> records = RecordsAt(stretch.address);
  for (int64_t address = stretch.address; address < stretch.end;) {
    const bool first = address == stretch.address;
    DataStatement statement;
    if (records && (records->count > 0 || PartRecord(address, stretch.end, *records))) {
      // The last record may be cut short by a label inside it.
      const size_t length = std::min(records->length, static_cast<size_t>(stretch.end - address));
      statement = {address, length, DataForm::kRecord, BlockType::kByteData, nullptr,
                   records->textLength};
      records->count = records->count > 0 ? records->count - 1 : 0;
      if (records->count == 0 && length < records->length) records.reset();
    } else if (typed) {
      statement = BlockData(address, stretch.end, stretch.block->type, stringLeft);
    } else if (const auto word =
                   inTable ? WordTable(address, stretch.end, 1, false) : std::nullopt) {
      statement = *word;
    } else if (const auto text = afterLengthString ? GuessedLengthString(address, stretch.end)
                                                   : std::nullopt) {
      statement = *text;  // a table of length-prefixed strings
    } else {
      statement = NextData(address, stretch.end, first ? shape : DataShape::kUnknown,
                           first && stretch.label != nullptr, afterString);
    }
    inTable = statement.form == DataForm::kWord;
    afterLengthString = statement.form == DataForm::kLengthPrefixed;
    afterString = statement.form == DataForm::kText && ByteAt(address + static_cast<int64_t>(statement.length) - 1) == 0;
    AppendLines(statement, statements, BytesOf(statement));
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
                                   bool atLabel, bool afterString) const {
  const size_t room = static_cast<size_t>(end - address);
  if (shape == DataShape::kZeroString) {
    const auto bytes = BytesAt(address, room);
    const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    if (zero != bytes.end()) {
      const size_t length = static_cast<size_t>(zero - bytes.begin()) + 1;
      return {address, length, DataForm::kText, BlockType::kZeroString, nullptr};
    }
  }
  if (shape == DataShape::kLengthString) {
    const size_t length = size_t{ByteAt(address)} + 1;
    if (length <= room) {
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
  if (atLabel || !InsideText(address)) {
    if (auto text = GuessedString(address, end, atLabel, afterString)) return *text;
  }
  if (atLabel) {
    if (auto text = UnendedText(address, end)) return *text;
  }
  size_t length = 0;
  while (length < std::min(room, kMaxDataRow)) {
    const int64_t next = address + static_cast<int64_t>(length);
    if (length > 0 && !InsideText(next) && GuessedString(next, end, false)) break;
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
// behind it, 3 in 4 of them 32-126 (the first too), that read as words. A printable first byte that a
// zero-terminated string starts with (centred text begins with spaces, 32)
// is that string's.
std::optional<DataStatement> DataShapes::GuessedLengthString(int64_t address, int64_t end) const {
  const size_t length = ByteAt(address);
  if (length < kMinGuessedString || address + 1 + static_cast<int64_t>(length) > end) {
    return std::nullopt;
  }
  const auto text = BytesAt(address + 1, length);
  const auto printable = static_cast<size_t>(std::count_if(text.begin(), text.end(), IsPrintable));
  if (printable * 4 < length * 3 || !IsPrintable(text.front()) || !ReadsAsWords(text)) {
    return std::nullopt;
  }
  if (IsPrintable(ByteAt(address)) && GuessedString(address, end, true)) return std::nullopt;
  return DataStatement{address, length + 1, DataForm::kLengthPrefixed, BlockType::kLengthString,
                       nullptr};
}

// A printable data byte before the address: a string starts at the start of
// a run of printable bytes, not in the middle of one (the tail of a row of
// heights or tiles).
bool DataShapes::InsideText(int64_t address) const {
  return address > map_.base() && map_.KindAt(address - 1) == ByteKind::kData &&
         IsPrintable(ByteAt(address - 1));
}

// At a label: printable bytes up to the end of the stretch that read as
// words, a text without an end mark (a table of letters).
std::optional<DataStatement> DataShapes::UnendedText(int64_t address, int64_t end) const {
  const size_t room = static_cast<size_t>(end - address);
  const auto text = BytesAt(address, room);
  if (room < kMinGuessedString || room > kMaxGuessedString ||
      !std::all_of(text.begin(), text.end(), IsPrintable) || !ReadsAsWords(text)) {
    return std::nullopt;
  }
  return DataStatement{address, room, DataForm::kText, BlockType::kText, nullptr};
}

// Bytes of 32-126 and a zero, at least kMinGuessedString of them (or a
// word of kMinGuessedWord letters, "ACE"); at a
// label, also shorter ones and bytes above 126, if 3 in 4 are 32-126; after
// a string, a shorter one. All of them must read as words.
std::optional<DataStatement> DataShapes::GuessedString(int64_t address, int64_t end,
                                                       bool atLabel, bool afterString) const {
  size_t length = 0;
  size_t printable = 0;
  while (address + static_cast<int64_t>(length) < end && length < kMaxGuessedString) {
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
  const auto text = BytesAt(address, length);
  const bool word = length >= kMinGuessedWord && std::all_of(text.begin(), text.end(), IsLetter);
  const bool guessed = printable == length &&
                       (length >= kMinGuessedString || word || (afterString && length >= 1));
  // A byte above 126 first marks the text (its first letter with bit 7 set).
  const bool marked = printable + 1 == length && !IsPrintable(text.front());
  const bool named = atLabel && length >= 2 && (printable * 4 >= length * 3 || (marked && length >= 3));
  if ((!guessed && !named) || !ReadsAsWords(text)) return std::nullopt;
  return DataStatement{address, length + 1, DataForm::kText, BlockType::kZeroString, nullptr};
}

}  // namespace velkor
