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

char* Put(std::string_view text, char* at) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* Blanks(char* at, char* until) {
  while (at < until) *at++ = ' ';
  return at;
}

char* EndLine(char* at) {
  at[0] = '\r';
  at[1] = '\n';
  return at + 2;
}

// The address and the hex form of every byte: "0012 3e 41 ".
char* RenderPrefix(int64_t address, const uint8_t* bytes, size_t count, char* at) {
  at = RenderHexWord(Low16(address), at);
  *at++ = ' ';
  for (size_t i = 0; i < count; ++i) {
    at = RenderHexByte(bytes[i], at);
    *at++ = ' ';
  }
  return at;
}

char* RenderPrefix(const Instruction& instruction, char* at) {
  return RenderPrefix(instruction.address, instruction.bytes.data(), instruction.length, at);
}

// The character form of a byte: three blanks below 32, else the byte in
// single quotes and a blank.
char* RenderCharacterForm(uint8_t byte, char* at) {
  if (byte < 32) return Put("   ", at);
  at[0] = '\'';
  at[1] = static_cast<char>(byte);
  at[2] = '\'';
  at[3] = ' ';
  return at + 4;
}

char* RenderQuotedByte(uint8_t byte, char* at) {
  at[0] = '\'';
  at[1] = static_cast<char>(byte);
  at[2] = '\'';
  return at + 3;
}

}  // namespace

Layout LayoutOf(const Options& options) {
  if (options.addressColumn) return Layout::kListing;
  if (options.opcodeColumn) return Layout::kOpcode;
  return Layout::kPlain;
}

ListingWriter::ListingWriter(OutputBuffer& out, const Options& options, std::string baseName)
    : out_(out),
      layout_(LayoutOf(options)),
      includeLine_(options.constants),
      baseName_(std::move(baseName)) {
}

void ListingWriter::HeaderPrefix() {
  if (layout_ == Layout::kListing) out_.Put("0000");
}

void ListingWriter::WriteHeader(std::optional<uint16_t> origin) {
  if (includeLine_) {
    Note(kNoLineAddress);
    HeaderPrefix();
    out_.Put(kIndent);
    out_.Put("#include ");
    out_.Put(baseName_);
    out_.Put(".INC");
    out_.EndLine();
  }
  Note(kNoLineAddress);
  HeaderPrefix();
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
  Note(kNoLineAddress);
  HeaderPrefix();
  out_.Put(kIndent);
  out_.Put(numbersOutsideText ? ".db     " : ".db     \"");
}

// The two quote characters stand outside the string as decimal numbers.
void ListingWriter::WriteDescriptionPart(std::string_view bytes) {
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
  switch (description_) {
    case DescriptionItem::kNone: out_.Put("\"\",0"); break;
    case DescriptionItem::kNumber: out_.Put(",0"); break;
    default: out_.Put("\",0"); break;
  }
  out_.EndLine();
}

void ListingWriter::WriteLabelLines(int64_t address, std::optional<int32_t> label,
                                    std::optional<int32_t> data) {
  const auto line = [&](std::optional<int32_t> index, std::string_view marker, NameKind kind) {
    if (!index) return;
    char* const start = out_.LineRoom();
    char* at = start;
    if (layout_ == Layout::kListing) {
      at = RenderHexWord(Low16(address), at);
      at = Put(marker, at);
    } else {
      at = EndLine(at);  // the blank line before the label's
    }
    char* const labelStart = layout_ == Layout::kListing ? start : at;
    at = RenderEntryName(kind, *index, at);
    *at++ = ':';
    at = EndLine(at);
    if (labelStart != start) {
      if (tap_ != nullptr) {
        tap_->ShowLine(address, start, labelStart, kBlankLineKey);
      } else {
        Note(address);
      }
    }
    ShowOrNote(address, labelStart, at);
    out_.CommitLine(at);
  };
  line(label, " ------ ", NameKind::kLabel);
  line(data, " -- ", NameKind::kData);
}

void ListingWriter::WriteCommentLine(std::string_view text) {
  Note(kNoLineAddress);
  out_.Put("; ");
  out_.Put(text);  // of any length: not through the line's room
  out_.EndLine();
}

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

template <class RenderStatementAt>
[[gnu::always_inline]] inline void ListingWriter::WriteStatementLine(
    const Instruction& instruction, RenderStatementAt renderStatement) {
  char* at = out_.LineRoom();
  switch (layout_) {
    case Layout::kPlain: at = renderStatement(Put(kIndent, at)); break;
    case Layout::kListing: {
      char* const field = at;
      at = Blanks(RenderPrefix(instruction, at), field + kListingField);
      at = renderStatement(at);
      break;
    }
    case Layout::kOpcode: {
      char* const statement = Put(kIndent, at);
      at = Blanks(renderStatement(statement), statement + kStatementField);
      at = Put("; ", at);
      char* const prefix = at;
      at = Blanks(RenderPrefix(instruction, at), prefix + kListingField);
      for (unsigned i = 0; i < instruction.length; ++i) {
        at = RenderCharacterForm(instruction.bytes[i], at);
      }
      break;
    }
  }
  out_.CommitLine(EndLine(RenderComment(instruction, at)));
}

void ListingWriter::WriteInstructionLine(const Instruction& instruction,
                                         const OperandNames& names) {
  if (layout_ == Layout::kPlain) return WritePlainLine(instruction, names);
  WriteStatementLine(instruction,
                     [&](char* at) { return RenderStatement(instruction, names, at); });
}

void ListingWriter::WriteStatementWithGivenNames(const Instruction& instruction,
                                                 const OperandNames& names) {
  if (instruction.isDataByte()) return WriteDataByteLine(instruction);
  WriteStatementLine(instruction, [&](char* at) {
    return RenderStatementWithGivenNames(instruction, names, at, given_);
  });
}

void ListingWriter::WriteDataByteLine(const Instruction& instruction) {
  const uint8_t byte = instruction.bytes[0];
  char* at = out_.LineRoom();
  switch (layout_) {
    case Layout::kPlain: at = RenderDataByte(byte, Put(kIndent, at)); break;
    case Layout::kListing: {
      char* const field = at;
      at = RenderDataByte(byte, Blanks(RenderPrefix(instruction, at), field + kListingField));
      break;
    }
    case Layout::kOpcode: {
      at = RenderDataByte(byte, Put(kIndent, at));
      at = Put("; ", Blanks(at, at + kDataByteBlanks));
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

void ListingWriter::WriteBlankLineBeforeLabel(int64_t address) {
  if (layout_ == Layout::kListing) return;
  Note(address);
  out_.EndLine();
}

void ListingWriter::WriteNamedLabelLine(int64_t address, bool code, std::string_view name,
                                        std::string_view comment, bool blankLineBefore) {
  Note(address);
  char* at = out_.LineRoom();
  if (layout_ == Layout::kListing) {
    at = Put(code ? " ------ " : " -- ", RenderHexWord(Low16(address), at));
  } else if (blankLineBefore) {
    Note(address);  // the blank line before the label's
    at = EndLine(at);
  }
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
  char* at = out_.LineRoom();
  switch (layout_) {
    case Layout::kPlain: at = Put(statement, Put(kIndent, at)); break;
    case Layout::kListing: {
      char* const field = at;
      at = Put(statement, Blanks(prefix(kListingDataBytes, at), field + kListingField));
      break;
    }
    case Layout::kOpcode: {
      char* const start = Put(kIndent, at);
      at = Put(statement, start);
      at = Put("; ", Blanks(at, std::max(at + 1, start + kStatementField)));
      at = prefix(kOpcodeDataBytes, at);
      if (bytes.size() > kOpcodeDataBytes) at = Put("...", at);
      break;
    }
  }
  out_.CommitLine(EndLine(at));
}

void ListingWriter::WriteClosing(int64_t address) {
  Note(kNoLineAddress);
  if (layout_ == Layout::kListing) {
    char* at = RenderHexWord(Low16(address), out_.LineRoom());
    out_.CommitLine(Blanks(at, at + 12));
  }
  out_.Put(kIndent);
  out_.Put(".end");
  out_.EndLine();
}

}  // namespace velkor
