#include "velkor/output/listing.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "velkor/core/address.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor {

namespace {

constexpr std::string_view kIndent = "    ";
constexpr size_t kListingField = 20;    // address and bytes, listing layout
constexpr size_t kStatementField = 35;  // statement, opcode layout
// 11 + 24 = 35, so the comment starts in the same column as behind a statement padded to
// kStatementField.
constexpr size_t kDataByteBlanks = 24;  // a data byte's statement is 11 characters
// The key of the blank line before a label line, after those of the rows.
constexpr auto kBlankLineKey = static_cast<uint16_t>(kFormCount);
static_assert(kBlankLineKey < ListingTap::kShapeKey);

// The longest line: the opcode layout's indentation, statement and comment,
// "; ", the address and bytes, their characters, the line end, and the tail
// of a fixed-size copy.
static_assert(OutputBuffer::kLineRoom >= 4 + kStatementRoom + 2 + kListingField +
                                             4 * kMaxInstructionBytes + 2 + FormText::kHeadCopy,
              "a line always fits in the output buffer's room");
static_assert(OutputBuffer::kLineRoom >= 4 + kStatementRoom + 2 + kListingField +
                                             4 * kMaxInstructionBytes + 3 +
                                             ListingWriter::kMaxNoteText + 2 + FormText::kHeadCopy,
              "a line with a note fits in the output buffer's room");

// Checks no bounds and adds no terminator: the caller must have the room. Nested calls write from
// the inside out, so Put(b, Put(a, at)) gives a, then b.
char* Put(std::string_view text, char* at) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Blanks up to `until` (or none past it), which is never more than
// kBlankCopy on: one fixed-size copy.
constexpr size_t kBlankCopy = 32;
constexpr char kBlankRun[kBlankCopy + 1] = "                                ";
// The statement field is padded from the end of a statement, which is
// never shorter than the mnemonic field and one more character.
static_assert(kListingField <= kBlankCopy && kDataByteBlanks <= kBlankCopy &&
              kStatementField - kMnemonicField <= kBlankCopy);

char* Blanks(char* at, char* until) {
  std::memcpy(at, kBlankRun, kBlankCopy);
  return at < until ? until : at;
}

char* EndLine(char* at) {
  at[0] = '\r';
  at[1] = '\n';
  return at + 2;
}

// Four bytes for each byte value, copied whole: its hex digits and a
// blank (the prefix's column), or its character form (the opcode layout's
// column: three blanks below 32, else the byte in single quotes and a
// blank), with the form's length.
struct ByteColumns {
  std::array<std::array<char, 4>, 256> hex{};
  std::array<std::array<char, 4>, 256> character{};
};

constexpr ByteColumns MakeByteColumns() {
  constexpr char kDigits[] = "0123456789abcdef";
  ByteColumns columns;
  for (size_t b = 0; b < 256; ++b) {
    columns.hex[b] = {kDigits[b >> 4], kDigits[b & 15], ' ', ' '};
    columns.character[b] = b < 32 ? std::array<char, 4>{' ', ' ', ' ', ' '}
                                  : std::array<char, 4>{'\'', static_cast<char>(b), '\'', ' '};
  }
  return columns;
}

constexpr ByteColumns kByteColumns = MakeByteColumns();

char* RenderHexByteAndBlank(uint8_t byte, char* at) {
  std::memcpy(at, kByteColumns.hex[byte].data(), 4);
  return at + 3;
}

// The address and a blank: "0012 ".
char* RenderAddressField(int64_t address, char* at) {
  std::memcpy(at, kByteColumns.hex[Low16(address) >> 8].data(), 4);
  std::memcpy(at + 2, kByteColumns.hex[address & 0xFF].data(), 4);
  return at + 5;
}

// The address and the hex form of every byte: "0012 3e 41 ".
char* RenderPrefix(int64_t address, const uint8_t* bytes, size_t count, char* at) {
  at = RenderAddressField(address, at);
  for (size_t i = 0; i < count; ++i) at = RenderHexByteAndBlank(bytes[i], at);
  return at;
}

// The field of the address and an instruction's bytes (one to
// kMaxInstructionBytes), padded to kListingField: blanks first, then the
// digits in their places.
static_assert(5 + 3 * kMaxInstructionBytes == kListingField);
void PutHexDigits(uint8_t byte, char* at) { std::memcpy(at, kByteColumns.hex[byte].data(), 2); }

char* RenderPrefixField(int64_t address, const uint8_t* bytes, unsigned length, char* at) {
  std::memcpy(at, kBlankRun, kBlankCopy);
  PutHexDigits(static_cast<uint8_t>(Low16(address) >> 8), at);
  PutHexDigits(static_cast<uint8_t>(address), at + 2);
  static_assert(kMaxInstructionBytes == 5);
  switch (length) {
    case 5: PutHexDigits(bytes[4], at + 17); [[fallthrough]];
    case 4: PutHexDigits(bytes[3], at + 14); [[fallthrough]];
    case 3: PutHexDigits(bytes[2], at + 11); [[fallthrough]];
    case 2: PutHexDigits(bytes[1], at + 8); [[fallthrough]];
    default: PutHexDigits(bytes[0], at + 5);
  }
  return at + kListingField;
}

char* RenderPrefix(const Instruction& instruction, char* at) {
  return RenderPrefix(instruction.address, instruction.bytes.data(), instruction.length, at);
}

// The character forms of the bytes.
char* RenderCharacterForms(const uint8_t* bytes, unsigned length, char* at) {
  for (unsigned i = 0; i < length; ++i) {
    const uint8_t byte = bytes[i];
    std::memcpy(at, kByteColumns.character[byte].data(), 4);
    at += byte < 32 ? 3 : 4;
  }
  return at;
}

// Does not test the byte itself; callers must first make sure that it is at least 32, or a control
// character such as a line feed would end up in the line.
char* RenderQuotedByte(uint8_t byte, char* at) {
  at[0] = '\'';
  at[1] = static_cast<char>(byte);
  at[2] = '\'';
  return at + 3;
}

}  // namespace

// The address column wins when both columns are asked for.
Layout LayoutOf(const Options& options) {
  if (options.addressColumn) return Layout::kListing;
  if (options.opcodeColumn) return Layout::kOpcode;
  return Layout::kPlain;
}

ListingWriter::ListingWriter(OutputBuffer& out, const Options& options, std::string baseName)
    : out_(out),
      layout_(LayoutOf(options)),
      includeLine_(options.constants),
      baseName_(std::move(baseName)),
      keptTextLines_(layout_ != Layout::kPlain ? std::make_unique<KeptTextLine[]>(kFormCount)
                                               : nullptr) {}

// A line of the header: in the listing layout, the origin's address column.
LineFacts ListingWriter::HeaderPrefix() {
  if (layout_ != Layout::kListing) return kNoLineAddress;
  out_.Put("0000");
  LineFacts facts;
  facts.statement = 4 + kIndent.size();
  return facts;
}

void ListingWriter::WriteHeader(std::optional<uint16_t> origin) {
  if (includeLine_) {
    Note(HeaderPrefix());
    out_.Put(kIndent);
    out_.Put("#include ");
    out_.Put(baseName_);
    out_.Put(".INC");
    out_.EndLine();
  }
  Note(HeaderPrefix());
  out_.Put(kIndent);
  out_.Put("#include ti-85.h");
  out_.EndLine();
  Note(kNoLineAddress);
  out_.Put(kIndent);
  if (origin) {
    char digits[4];
    RenderHexWord(*origin, digits);
    out_.Put(".org    $");
    out_.Put(std::string_view(digits, 4));
  } else {
    out_.Put(".org    0");
  }
  out_.EndLine();
}

void ListingWriter::StartDescription(bool numbersOutsideText) {
  description_ = numbersOutsideText ? DescriptionItem::kNone : DescriptionItem::kAsIs;
  Note(HeaderPrefix());
  out_.Put(kIndent);
  out_.Put(numbersOutsideText ? ".db     " : ".db     \"");
}

// The two quote characters stand outside the string as decimal numbers.
void ListingWriter::WriteDescriptionPart(std::string_view bytes) {
  // In as-is text a quote character closes the string and opens it again: the bytes it's end up as
  // "it",39,"s",0 once EndDescription has run.
  if (description_ != DescriptionItem::kAsIs) return WriteDescriptionItems(bytes);
  for (const char c : bytes) {
    if (c == '\'') {
      out_.Put("\",39,\"");
    } else if (c == '"') {
      out_.Put("\",34,\"");
    } else {
      out_.Put(c);
    }
  }
}

// Runs of 32-126 in quotes, every other byte (and the double quote) a
// decimal number, as the model's strings are written.
void ListingWriter::WriteDescriptionItems(std::string_view bytes) {
  // description_ remembers the last item across calls, so a description may be split between parts
  // at any byte. The bytes A, 34, B give "A",34,"B" with the last quote left to EndDescription. A
  // single quote stays inside the text here.
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 32 && byte <= 126 && c != '"') {
      if (description_ != DescriptionItem::kText) {
        out_.Put(description_ == DescriptionItem::kNone ? "\"" : ",\"");
      }
      description_ = DescriptionItem::kText;
      out_.Put(c);
      continue;
    }
    if (description_ == DescriptionItem::kText) out_.Put('"');
    if (description_ != DescriptionItem::kNone) out_.Put(',');
    char number[4];
    out_.Put(std::string_view(number, static_cast<size_t>(RenderDecimal(byte, number) - number)));
    description_ = DescriptionItem::kNumber;
  }
}

// The number after the string is the byte that ended it: the zero, or the
// 0 that a read past the end of the input gives.
void ListingWriter::EndDescription() {
  // The default case covers kText and kAsIs, which both have a quote still open. An empty
  // description becomes "",0 in either mode.
  switch (description_) {
    case DescriptionItem::kNone: out_.Put("\"\",0"); break;
    case DescriptionItem::kNumber: out_.Put(",0"); break;
    default: out_.Put("\",0"); break;
  }
  out_.EndLine();
}

void ListingWriter::WriteLabelLines(int64_t address, std::optional<int32_t> label,
                                    std::optional<int32_t> data) {
  if (label) WriteEntryLabelLine(address, {NameKind::kLabel, *label});
  if (data) WriteEntryLabelLine(address, {NameKind::kData, *data});
}

void ListingWriter::WriteEntryLabelLine(int64_t address, const OperandName& name) {
  char* const start = out_.LineRoom();
  char* at = start;
  if (layout_ == Layout::kListing) {
    at = RenderHexWord(Low16(address), at);
    at = Put(name.kind == NameKind::kLabel ? " ------ " : " -- ", at);
  } else {
    at = EndLine(at);  // the blank line before the label's
  }
  char* const labelStart = layout_ == Layout::kListing ? start : at;
  char* const nameStart = at;
  at = RenderEntryName(name.kind, name.index, at);
  LineFacts facts(address);
  facts.statement = static_cast<uint8_t>(nameStart - labelStart);
  facts.definedName = static_cast<uint16_t>(at - nameStart);
  *at++ = ':';
  at = EndLine(at);
  if (labelStart != start) {
    if (tap_ != nullptr) {
      tap_->ShowLine(address, start, labelStart, kBlankLineKey);
    } else {
      Note(address);
    }
  }
  ShowOrNote(facts, labelStart, at);
  out_.CommitLine(at);
}

// The statement of a form without operands in the layout: its form's
// text, no comment.
void ListingWriter::WriteTextStatementLine(int64_t address, uint16_t row, const uint8_t* bytes) {
  const InstructionForm& form = InstructionForms[row];
  char* const line = out_.LineRoom();
  char* const end = RenderStatementLine(
      line, address, bytes, form.length,
      [&](char* at) {
        std::memcpy(at, form.text.head.data(), FormText::kHeadCopy);
        return at + form.text.headLength();
      },
      [](char* at) { return at; });
  KeepTextLine(row, bytes, line, end);
  out_.CommitLine(end);
}

// The listing layout's line starts with the address; the opcode layout's
// column has it after its "; ".
void ListingWriter::KeepTextLine(uint16_t row, const uint8_t* bytes, const char* line,
                                 const char* end) {
  const InstructionForm& form = InstructionForms[row];
  if (keptTextLines_ == nullptr || form.length > 4 ||
      end - line > static_cast<std::ptrdiff_t>(KeptTextLine::kRoom)) {
    return;
  }
  KeptTextLine& kept = keptTextLines_[row];
  kept.bytes = 0;
  std::memcpy(&kept.bytes, bytes, form.length);
  kept.mask = form.length == 4 ? ~uint32_t{0} : (uint32_t{1} << (8 * form.length)) - 1;
  kept.size = static_cast<uint8_t>(end - line);
  std::copy(line, end, kept.text.begin());
  const auto column = static_cast<uint8_t>(std::find(line, end, ';') - line);
  kept.address = layout_ == Layout::kListing ? 0 : static_cast<uint8_t>(column + 2);
  kept.statement = layout_ == Layout::kListing ? kListingField : 0;
  kept.opcodeColumn = layout_ == Layout::kOpcode ? column : 0;
}

void ListingWriter::WriteCommentLine(std::string_view text) {
  Note(kNoLineAddress);
  out_.Put("; ");
  out_.Put(text);  // of any length: not through the line's room
  out_.EndLine();
}

// For a name at $0102 inside an instruction at $0100 the offset is 2: the line reads "name = $+2"
// and is noted under $0100. Under $0102 it would come before a line with a lower address, while
// HtmlPageWriter expects addresses in non-decreasing order.
void ListingWriter::WriteEquateLine(int64_t address, std::string_view name, unsigned offset) {
  Note(address - offset);  // the line belongs to the instruction it stands before
  char* at = Put(name, out_.LineRoom());
  at = Put(" = $+", at);
  out_.CommitLine(EndLine(RenderDecimal(offset, at)));
}

void ListingWriter::WriteValueEquateLine(std::string_view name, uint16_t value) {
  Note(kNoLineAddress);
  char* at = Put(name, out_.LineRoom());
  at = Put(" = $", at);
  out_.CommitLine(EndLine(RenderHexWord(value, at)));
}

template <class RenderStatementAt, class RenderCommentAt>
[[gnu::always_inline]] inline char* ListingWriter::RenderStatementLine(
    char* const line, int64_t address, const uint8_t* bytes, unsigned length,
    RenderStatementAt renderStatement, RenderCommentAt renderComment) {
  char* at = line;
  switch (layout_) {
    case Layout::kPlain: at = renderStatement(Put(kIndent, at)); break;
    case Layout::kListing:
      at = RenderPrefixField(address, bytes, length, at);
      NoteColumns(line, at, nullptr);
      at = renderStatement(at);
      break;
    case Layout::kOpcode: {
      char* const statement = Put(kIndent, at);
      at = Blanks(renderStatement(statement), statement + kStatementField);
      NoteColumns(line, line, at);
      at = RenderPrefixField(address, bytes, length, Put("; ", at));
      at = RenderCharacterForms(bytes, length, at);
      break;
    }
  }
  return EndLine(RenderNote(renderComment(at)));
}

void ListingWriter::WriteInstructionLine(const Instruction& instruction,
                                         const OperandNames& names) {
  if (layout_ == Layout::kPlain) return WritePlainLine(instruction, names);
  WriteStatementLine(
      instruction.address, instruction.bytes.data(), instruction.length,
      [&](char* at) { return RenderStatement(instruction, names, at); },
      [&](char* at) { return RenderComment(instruction, at); });
}

void ListingWriter::WriteStatementWithGivenNames(const Instruction& instruction,
                                                 const OperandNames& names) {
  if (instruction.isDataByte()) return WriteDataByteLine(instruction);
  WriteStatementLine(
      instruction.address, instruction.bytes.data(), instruction.length,
      [&](char* at) {
        char* const end = RenderStatementWithGivenNames(instruction, names, at, given_);
        if (bit_.empty()) return end;
        // The bit is what stands between the mnemonic field and the comma.
        char* const bit = at + kMnemonicField;
        char* const comma = std::find(bit, end, ',');
        const size_t rest = static_cast<size_t>(end - comma);
        const size_t written = bit_.size();
        std::memmove(bit + written, comma, rest);
        std::memcpy(bit, bit_.data(), written);
        bit_ = {};
        return bit + written + rest;
      },
      [&](char* at) { return RenderComment(instruction, at); });
}

void ListingWriter::WriteDataByteLine(const Instruction& instruction) {
  const uint8_t byte = instruction.bytes[0];
  char* const line = out_.LineRoom();
  char* at = line;
  switch (layout_) {
    case Layout::kPlain: at = RenderDataByte(byte, Put(kIndent, at)); break;
    case Layout::kListing: {
      at = Blanks(RenderPrefix(instruction, at), line + kListingField);
      NoteColumns(line, at, nullptr);
      at = RenderDataByte(byte, at);
      break;
    }
    case Layout::kOpcode: {
      at = RenderDataByte(byte, Put(kIndent, at));
      at = Blanks(at, at + kDataByteBlanks);
      NoteColumns(line, line, at);
      at = Put("; ", at);
      char* const prefix = at;
      at = RenderPrefix(instruction, at);
      if (byte >= 32) at = RenderQuotedByte(byte, Blanks(at, prefix + kListingField));
      out_.CommitLine(EndLine(at));
      return;
    }
  }
  if (byte >= 32) at = RenderQuotedByte(byte, Put(" ; ", at));
  out_.CommitLine(EndLine(at));
}

// A caller that uses this must pass blankLineBefore as false to WriteNamedLabelLine, or the label
// gets two blank lines.
void ListingWriter::WriteBlankLineBeforeLabel(int64_t address) {
  if (layout_ == Layout::kListing) return;
  Note(address);
  out_.EndLine();
}

void ListingWriter::WriteNamedLabelLine(int64_t address, bool code, std::string_view name,
                                        std::string_view comment, bool blankLineBefore) {
  char* const start = out_.LineRoom();
  char* at = start;
  if (layout_ == Layout::kListing) {
    at = Put(code ? " ------ " : " -- ", RenderHexWord(Low16(address), at));
  } else if (blankLineBefore) {
    Note(address);  // the blank line before the label's
    at = EndLine(at);
  }
  LineFacts facts(address);
  facts.statement = layout_ == Layout::kListing ? static_cast<uint8_t>(at - start) : 0;
  facts.definedName = static_cast<uint16_t>(std::min<size_t>(name.size(), 0xFFFF));
  Note(facts);
  at = Put(name, at);
  *at++ = ':';
  if (!comment.empty()) at = Put(comment, Put(" ; ", at));
  out_.CommitLine(EndLine(at));
}

void ListingWriter::WriteDataStatement(int64_t address, std::span<const uint8_t> bytes,
                                       std::string_view statement) {
  Note(address);
  const auto prefix = [&](size_t shown, char* at) {
    return RenderPrefix(address, bytes.data(), std::min(shown, bytes.size()), at);
  };
  char* const line = out_.LineRoom();
  char* at = line;
  switch (layout_) {
    case Layout::kPlain: at = Put(statement, Put(kIndent, at)); break;
    case Layout::kListing: {
      at = Blanks(prefix(kListingDataBytes, at), line + kListingField);
      NoteColumns(line, at, nullptr);
      at = Put(statement, at);
      break;
    }
    case Layout::kOpcode: {
      char* const start = Put(kIndent, at);
      at = Put(statement, start);
      at = Blanks(at, std::max(at + 1, start + kStatementField));
      NoteColumns(line, line, at);
      at = Put("; ", at);
      at = prefix(kOpcodeDataBytes, at);
      if (bytes.size() > kOpcodeDataBytes) at = Put("...", at);
      break;
    }
  }
  out_.CommitLine(EndLine(RenderNote(at)));
}

void ListingWriter::WriteClosing(int64_t address) {
  LineFacts facts;
  if (layout_ == Layout::kListing) facts.statement = 4 + 12 + kIndent.size();
  Note(facts);
  if (layout_ == Layout::kListing) {
    char* at = RenderHexWord(Low16(address), out_.LineRoom());
    out_.CommitLine(Blanks(at, at + 12));
  }
  out_.Put(kIndent);
  out_.Put(".end");
  out_.EndLine();
}

}  // namespace velkor
