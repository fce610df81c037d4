// Every line of the assembler source, in the plain, listing (L) and
// opcode (O) layouts: the writer lays out the statements that the renderer
// makes, with the address, bytes and character columns. Lines end in CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/isa/instruction.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/core/options.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor {

// Bytes that the byte column of the listing layout has room for.
inline constexpr size_t kListingDataBytes = 5;
// Bytes that the comment of the opcode layout shows of a data statement.
inline constexpr size_t kOpcodeDataBytes = 8;

enum class Layout { kPlain, kListing, kOpcode };

Layout LayoutOf(const Options& options);

// The pieces of a form's line in the plain layout, each copied as one
// block: the indentation, the mnemonic field and the text up to the first
// operand (the whole line for a form without operands), the text between
// the operands and the text after the last one with the line end. The "$"
// in front of a byte operand is in the text before it.
struct alignas(32) PlainFormLine {
  std::array<char, 32> head{};
  std::array<char, 16> middle{};
  std::array<char, 16> tail{};
  uint8_t headLength = 0;
  uint8_t middleLength = 0;
  uint8_t tailLength = 0;
  uint8_t operandCount = 0;
  std::array<OperandKind, kMaxOperands> kinds{};
  bool pieces = false;  // a form with operands that the pieces write
};

class ListingWriter {
 public:
  ListingWriter(OutputBuffer& out, const Options& options, std::string baseName);

  // The include lines and the origin: 0, or the origin given for a raw image.
  void WriteHeader(std::optional<uint16_t> origin = std::nullopt);
  // The ZShell description as one .db line, given in parts as it is read.
  // With numbersOutsideText (the model's listing), every byte outside
  // 32-126 stands outside the quotes as its number, as in its other strings.
  void StartDescription(bool numbersOutsideText = false);
  void WriteDescriptionPart(std::string_view bytes);
  void EndDescription();

  // Before an item in pass 2: the label line and the data label line of
  // the entries at its address, if there are any.
  void WriteLabelLines(int64_t address, std::optional<int32_t> label, std::optional<int32_t> data);
  // One item: a statement line, or a data-byte line for a byte without a form.
  void WriteItem(const Instruction& instruction, const OperandNames& names) {
    Note(instruction.address);
    if (instruction.isDataByte()) {
      WriteDataByteLine(instruction);
    } else if (layout_ == Layout::kPlain) {
      WritePlainLine(instruction, names);
    } else {
      WriteInstructionLine(instruction, names);
    }
  }
  void WriteClosing(int64_t address);

  // In the plain layout the lines of the default table's forms are written
  // by their row, from pieces of text made once for each form: a form
  // without operands (FormEntry::kTextOnly) is one fixed line, and most
  // others are fixed text around their operands.
  // kShow: the lines go to the tap of RecordLineAddresses, if there is
  // one, with their address, the item's.
  bool WritesFormLines() const { return formLines_ != nullptr; }
  template <bool kShow = false>
  [[gnu::always_inline]] void WriteTextLine(uint16_t row, int64_t address = kNoLineAddress) {
    const PlainFormLine& line = formLines_[row];
    OutputBuffer& out = out_;  // held across the copy, which could write anything
    char* at = out.LineRoom();
    std::memcpy(at, line.head.data(), sizeof line.head);
    if (kShow && tap_ != nullptr) tap_->ShowLine(address, at, at + line.headLength, row);
    out.CommitLine(at + line.headLength);
  }
  // The item of the form in the row, with the names of its operands. False
  // (and nothing written) for a form or an item that these pieces cannot
  // write: then WriteItem writes it.
  template <bool kShow = false>
  [[gnu::always_inline]] bool WriteFormLine(uint16_t row, const Instruction& instruction,
                                            const OperandNames& names) {
    const PlainFormLine& line = formLines_[row];
    if (!line.pieces || instruction.operands[0].kind != line.kinds[0]) return false;
    OutputBuffer& out = out_;
    char* at = out.LineRoom();
    std::memcpy(at, line.head.data(), sizeof line.head);
    at = RenderFormOperand(line.kinds[0], instruction.operands[0].value, names[0],
                           at + line.headLength);
    if (line.operandCount == 2) {
      std::memcpy(at, line.middle.data(), sizeof line.middle);
      at = RenderFormOperand(line.kinds[1], instruction.operands[1].value, names[1],
                             at + line.middleLength);
    }
    std::memcpy(at, line.tail.data(), sizeof line.tail);
    if (kShow && tap_ != nullptr) {
      tap_->ShowLine(instruction.address, out.LineRoom(), at + line.tailLength,
                     HexOperandsOnly(line, names) ? ListingTap::kShapeKey | row : ListingTap::kNoKey);
    }
    out.CommitLine(at + line.tailLength);
    return true;
  }

  // The lines of the program's model (--trace, --map). Operands of
  // NameKind::kGiven are names from the map: given[index].
  void SetGivenNames(std::span<const std::string> given) { given_ = given; }
  // From now on, one address per line written into the tap's addresses:
  // the item's (a label line's: the label's), or kNoLineAddress. The form
  // lines written with kShow are shown to it at once instead.
  void RecordLineAddresses(ListingTap& tap) {
    tap_ = &tap;
    lineAddresses_ = tap.lineAddresses();
  }
  // An instruction of the model.
  void WriteStatement(const Instruction& instruction, const OperandNames& names) {
    if (given_.empty() && !HasModelName(names) && note_.empty() && bit_.empty()) {
      return WriteItem(instruction, names);
    }
    Note(instruction.address);
    WriteStatementWithGivenNames(instruction, names);
  }
  // A note of the map's for the next statement line (of code or data), at
  // its end: " ; text". The text must outlive that line; kMaxNoteText long at most.
  void SetNote(std::string_view text) { note_ = text; }
  // The text of the map's for the bit number of the next statement, a BIT,
  // SET or RES: in place of the digit (or the system flag's name).
  void SetBitText(std::string_view text) { bit_ = text; }
  static constexpr size_t kMaxNoteText = 160;
  // A line of the map's: "; text".
  void WriteCommentLine(std::string_view text);
  // "name = $+offset": a name for a byte inside the instruction that
  // follows, in every layout as it stands.
  void WriteEquateLine(int64_t address, std::string_view name, unsigned offset);
  // "name = $hhhh": a name of the model's outside the program, where there
  // is no include file to define it.
  void WriteValueEquateLine(std::string_view name, uint16_t value);
  // A label line with the comment behind the name
  // (code: " ------ " in the listing layout; data: " -- "), in the other
  // layouts after a blank line unless that was written already.
  void WriteNamedLabelLine(int64_t address, bool code, std::string_view name,
                           std::string_view comment, bool blankLineBefore = true);
  // The blank line before a label line, written ahead of the map's comments
  // on the label's statement (none in the listing layout).
  void WriteBlankLineBeforeLabel(int64_t address);
  // A data statement over the bytes that start at the address; the
  // listing layout shows the first kListingDataBytes of them.
  void WriteDataStatement(int64_t address, std::span<const uint8_t> bytes,
                          std::string_view statement);

 private:
  [[gnu::always_inline]] static char* RenderFormOperand(OperandKind kind, uint16_t value,
                                                        const OperandName& name,
                                                        char* at) {
    if (kind == OperandKind::kByte || kind == OperandKind::kPort ||
        kind == OperandKind::kDisplacement) {
      return RenderHexByte(static_cast<uint8_t>(value), at);
    }
    if (name.kind == NameKind::kHex) {
      *at = '$';
      return RenderHexWord(value, at + 1);
    }
    return RenderWordName(name, value, at);
  }

  // The line's operands are all written as hex numbers: its shape is its
  // row's.
  static bool HexOperandsOnly(const PlainFormLine& line, const OperandNames& names) {
    for (unsigned i = 0; i < line.operandCount; ++i) {
      const OperandKind kind = line.kinds[i];
      const bool byte = kind == OperandKind::kByte || kind == OperandKind::kPort ||
                        kind == OperandKind::kDisplacement;
      if (!byte && names[i].kind != NameKind::kHex) return false;
    }
    return true;
  }

  void HeaderPrefix();
  // A name that only the model's listing writes: one of the TI-85's with an
  // offset, a variable, a key code or a flag.
  static bool HasModelName(const OperandNames& names) {
    for (const OperandName& name : names) {
      if (name.offset != 0 || name.kind > NameKind::kGiven) return true;
    }
    return false;
  }
  void Note(int64_t address) {
    if (lineAddresses_ != nullptr) lineAddresses_->push_back(address);
  }
  // A whole line about to be committed: shown to the tap at once, or noted.
  void ShowOrNote(int64_t address, const char* line, const char* end) {
    if (tap_ != nullptr) return tap_->ShowLine(address, line, end);
    Note(address);
  }
  // The plain layout: the indentation, the statement and its comment.
  void WritePlainLine(const Instruction& instruction, const OperandNames& names) {
    char* at = out_.LineRoom();
    std::memcpy(at, "    ", 4);
    at = RenderComment(instruction, RenderStatement(instruction, names, at + 4));
    at[0] = '\r';
    at[1] = '\n';
    out_.CommitLine(at + 2);
  }
  // A statement's line in the layout, renderStatement(at) writing the
  // statement: one layout for the default listing's names and the map's.
  // The note's " ; text" at the line's end, once.
  char* RenderNote(char* at) {
    if (note_.empty()) return at;
    at[0] = ' ';
    at[1] = ';';
    at[2] = ' ';
    std::memcpy(at + 3, note_.data(), note_.size());
    at += 3 + note_.size();
    note_ = {};
    return at;
  }
  template <class RenderStatementAt>
  void WriteStatementLine(const Instruction& instruction, RenderStatementAt renderStatement);
  void WriteInstructionLine(const Instruction& instruction, const OperandNames& names);
  void WriteStatementWithGivenNames(const Instruction& instruction, const OperandNames& names);
  void WriteDescriptionItems(std::string_view bytes);
  void WriteDataByteLine(const Instruction& instruction);

  OutputBuffer& out_;
  Layout layout_;
  bool includeLine_;
  std::string baseName_;
  std::span<const std::string> given_;
  std::string_view note_;  // for the next statement line
  std::string_view bit_;   // for the next statement's bit number
  // What the description line wrote last: kAsIs, the default listing's
  // description in one pair of quotes; else nothing yet, text or a number.
  enum class DescriptionItem : uint8_t { kAsIs, kNone, kText, kNumber };
  DescriptionItem description_ = DescriptionItem::kAsIs;
  std::vector<int64_t>* lineAddresses_ = nullptr;
  ListingTap* tap_ = nullptr;
  // By row of InstructionForms; null outside the plain layout.
  const PlainFormLine* formLines_ = nullptr;
};

}  // namespace velkor
