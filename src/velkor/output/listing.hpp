// Every line of the assembler source, in the plain, listing (L) and
// opcode (O) layouts: the writer lays out the statements that the renderer
// makes, with the address, bytes and character columns. Lines end in CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/isa/instruction.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/core/address.hpp"
#include "velkor/core/options.hpp"
#include "velkor/output/listing_sink.hpp"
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

class ListingWriter : public ListingSinkBase {
 public:
  ListingWriter(OutputBuffer& out, const Options& options, std::string baseName);

  Layout layout() const { return layout_; }

  // The listing stream's lines, each written in the layout.
  void Label(const LabelLine& line) {
    if (line.text.empty()) return WriteEntryLabelLine(line.address, line.name);
    WriteNamedLabelLine(line.address, line.code, line.text, line.comment, line.blankLineBefore);
  }
  // A statement of the default listing's names, or (once SetGivenNames
  // has been called) of the model's.
  [[gnu::always_inline]] void Statement(const Instruction& instruction, const OperandNames& names) {
    if (model_) [[unlikely]] return WriteStatement(instruction, names);
    if (layout_ != Layout::kPlain) {
      Note(instruction.address);
      if (instruction.isDataByte()) return WriteDataByteLine(instruction);
      return WriteInstructionLine(instruction, names);
    }
    WritePlainStatement<true>(instruction, names);
  }
  // A statement of the default table's form in the row, which has no
  // operands, over the bytes at the address: its line is the form's text.
  [[gnu::always_inline]] void TextStatement(int64_t address, uint16_t row, const uint8_t* bytes) {
    if (layout_ == Layout::kPlain) [[likely]] return WriteTextLine<true>(row, address);
    Note(address);
    WriteTextStatementLine(address, row, bytes);
  }
  void Data(const DataLine& line) { WriteDataStatement(line.address, line.bytes, line.statement); }
  void Equate(const EquateLine& line) { WriteEquateLine(line.address, line.name, line.offset); }
  void Comment(std::string_view text) { WriteCommentLine(text); }
  void Separator(int64_t address) { WriteBlankLineBeforeLabel(address); }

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

  // The plain layout's lines of the default table's forms by their row
  // (kShow: shown to the tap of RecordLineAddresses, if there is one, with
  // the item's address). A form without operands (FormEntry::kTextOnly) is
  // a line of fixed text, which the row stands for; the line of another
  // form is of the row's shape when its operands are all written in hex.
  bool WritesFormLines() const { return layout_ == Layout::kPlain; }
  template <bool kShow = false>
  [[gnu::always_inline]] void WriteTextLine(uint16_t row, int64_t address = kNoLineAddress) {
    const FormText& text = InstructionForms[row].text;
    OutputBuffer& out = out_;  // held across the copy, which could write anything
    char* const line = out.LineRoom();
    std::memcpy(line, "    ", 4);
    std::memcpy(line + 4, text.head.data(), FormText::kHeadCopy);  // with the line end
    char* const end = line + 4 + text.headLength() + 2;
    if (kShow && tap_ != nullptr) tap_->ShowLine(address, line, end, row);
    out.CommitLine(end);
  }
  // The item of the form in the row, with the names of its operands: true
  // once written.
  template <bool kShow = false>
  [[gnu::always_inline]] bool WriteFormLine(uint16_t row, const Instruction& instruction,
                                            const OperandNames& names) {
    OutputBuffer& out = out_;
    char* const line = out.LineRoom();
    char* const end = RenderPlainLine(instruction, names, line);
    if (kShow && tap_ != nullptr) {
      // Its operands all in hex: the line's shape is its row's.
      const bool shaped = !instruction.form->hasComment && !HasStatementOverride(instruction) &&
                          WritesOperandsInHex(instruction, names);
      tap_->ShowLine(instruction.address, line, end,
                     shaped ? ListingTap::kShapeKey | row : ListingTap::kNoKey);
    }
    out.CommitLine(end);
    return true;
  }

  // The lines of the program's model (--trace, --map). Operands of
  // NameKind::kGiven are names from the map: given[index].
  void SetGivenNames(std::span<const std::string> given) {
    given_ = given;
    model_ = true;
  }
  // From now on, the facts of every line written into the tap's: the
  // item's address (a label line's: the label's) or kNoLineAddress, and
  // the columns and the name the line defines. The form lines written
  // with kShow are shown to it at once instead.
  void RecordLineAddresses(ListingTap& tap) {
    tap_ = &tap;
    lineFacts_ = tap.lineFacts();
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
  static char* EndPlainLine(char* at) {
    at[0] = '\r';
    at[1] = '\n';
    return at + 2;
  }

  // A plain line of the default listing. kShow: shown to the tap (if
  // there is one) as its row's shape where its form is the default
  // table's (else noted, as WriteItem does).
  template <bool kShow>
  [[gnu::always_inline]] void WritePlainStatement(const Instruction& instruction,
                                                  const OperandNames& names) {
    if (instruction.isDataByte()) return WriteItem(instruction, names);
    const InstructionForm* form = instruction.form;
    if constexpr (kShow) {
      const bool defaultRow =
          form >= InstructionForms.data() && form < InstructionForms.data() + kFormCount;
      if (tap_ == nullptr || !defaultRow) return WriteItem(instruction, names);
      WriteFormLine<true>(static_cast<uint16_t>(form - InstructionForms.data()), instruction, names);
    } else {
      WritePlainLine(instruction, names);
    }
  }
  template <bool kShow>
  friend class PlainListing;
  void WriteEntryLabelLine(int64_t address, const OperandName& name);
  void WriteTextStatementLine(int64_t address, uint16_t row, const uint8_t* bytes);
  LineFacts HeaderPrefix();
  // A name that only the model's listing writes: one of the TI-85's with an
  // offset, a variable, a key code or a flag.
  static bool HasModelName(const OperandNames& names) {
    for (const OperandName& name : names) {
      if (name.offset != 0 || name.kind > NameKind::kGiven) return true;
    }
    return false;
  }
  void Note(const LineFacts& facts) {
    if (lineFacts_ != nullptr) lineFacts_->push_back(facts);
  }
  // The columns of the line noted last, once it is written.
  void NoteColumns(const char* line, const char* statement, const char* opcodeColumn) {
    if (lineFacts_ == nullptr) return;
    lineFacts_->back().statement = static_cast<uint8_t>(statement - line);
    if (opcodeColumn != nullptr) lineFacts_->back().opcodeColumn = static_cast<uint8_t>(opcodeColumn - line);
  }
  // A whole line about to be committed: shown to the tap at once, or noted.
  void ShowOrNote(const LineFacts& facts, const char* line, const char* end) {
    if (tap_ != nullptr) return tap_->ShowLine(facts, line, end);
    Note(facts);
  }
  // The plain layout: the indentation, the statement and its comment.
  [[gnu::always_inline]] void WritePlainLine(const Instruction& instruction,
                                             const OperandNames& names) {
    out_.CommitLine(RenderPlainLine(instruction, names, out_.LineRoom()));
  }
  // The indentation, the statement, its comment and the line end, which
  // a statement of the form's text without a comment copies with its last
  // block: the line's end.
  [[gnu::always_inline]] static char* RenderPlainLine(const Instruction& instruction,
                                                      const OperandNames& names, char* line) {
    std::memcpy(line, "    ", 4);
    if (HasStatementOverride(instruction)) [[unlikely]] {
      char* at = RenderOverriddenStatement(instruction, names, line + 4);
      return EndPlainLine(RenderComment(instruction, at));
    }
    char* const at = RenderFormText(instruction, names, line + 4, RenderDefaultOperand);
    if (instruction.form->hasComment) [[unlikely]] return EndPlainLine(RenderComment(instruction, at));
    return at + 2;
  }
  // A statement's line in the layout, renderStatement(at) writing the
  // statement: one layout for the default listing's names and the map's.
  template <class RenderStatementAt, class RenderCommentAt>
  void WriteStatementLine(int64_t address, const uint8_t* bytes, unsigned length,
                          RenderStatementAt renderStatement, RenderCommentAt renderComment) {
    out_.CommitLine(RenderStatementLine(out_.LineRoom(), address, bytes, length, renderStatement,
                                        renderComment));
  }
  template <class RenderStatementAt, class RenderCommentAt>
  char* RenderStatementLine(char* line, int64_t address, const uint8_t* bytes, unsigned length,
                            RenderStatementAt renderStatement, RenderCommentAt renderComment);

  // The line of a form without operands in the listing or opcode layout
  // as the first of its row was written: the lines of a row differ in the
  // address alone where their bytes are the same.
  struct KeptTextLine {
    static constexpr size_t kRoom = 80;  // an opcode layout line of four bytes, its end too
    uint32_t bytes = 0;  // the form's bytes, then zeros
    uint32_t mask = 0;   // of the form's bytes
    uint8_t size = 0;    // 0: none kept
    uint8_t address = 0;  // where the address's digits stand
    uint8_t statement = 0;
    uint8_t opcodeColumn = 0;
    std::array<char, kRoom> text;
  };
  friend class ColumnsListing;
  // The kept line of the row again, if the bytes at the address are its
  // (the window holds kMaxInstructionBytes there): a fixed-size copy and
  // the address's four digits.
  [[gnu::always_inline]] bool WriteKeptTextLine(int64_t address, uint16_t row, const uint8_t* bytes) {
    const KeptTextLine& kept = keptTextLines_[row];
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    if (((word ^ kept.bytes) & kept.mask) != 0 || kept.size == 0) return false;
    char* const line = out_.LineRoom();
    std::memcpy(line, kept.text.data(), KeptTextLine::kRoom);
    std::memcpy(line + kept.address, &kHexPairs[2 * (Low16(address) >> 8)], 2);
    std::memcpy(line + kept.address + 2, &kHexPairs[2 * (address & 0xFF)], 2);
    if (lineFacts_ != nullptr) {
      LineFacts facts(address);
      facts.statement = kept.statement;
      facts.opcodeColumn = kept.opcodeColumn;
      lineFacts_->push_back(facts);
    }
    out_.CommitLine(line + kept.size);
    return true;
  }
  void KeepTextLine(uint16_t row, const uint8_t* bytes, const char* line, const char* end);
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
  void WriteInstructionLine(const Instruction& instruction, const OperandNames& names);
  void WriteStatementWithGivenNames(const Instruction& instruction, const OperandNames& names);
  void WriteDescriptionItems(std::string_view bytes);
  void WriteDataByteLine(const Instruction& instruction);

  OutputBuffer& out_;
  Layout layout_;
  bool includeLine_;
  std::string baseName_;
  std::span<const std::string> given_;
  bool model_ = false;  // the listing of the program's model
  std::string_view note_;  // for the next statement line
  std::string_view bit_;   // for the next statement's bit number
  // What the description line wrote last: kAsIs, the default listing's
  // description in one pair of quotes; else nothing yet, text or a number.
  enum class DescriptionItem : uint8_t { kAsIs, kNone, kText, kNumber };
  DescriptionItem description_ = DescriptionItem::kAsIs;
  std::vector<LineFacts>* lineFacts_ = nullptr;
  std::unique_ptr<KeptTextLine[]> keptTextLines_;  // by row: the listing and opcode layouts'
  ListingTap* tap_ = nullptr;
};

// The text writer of the default listing in the plain layout, as the sink
// of the stream pass: its statements by their forms' text, those without
// operands by their row. kShow: the lines go to the tap, if there is one.
template <bool kShow>
class PlainListing : public ListingSinkBase {
 public:
  explicit PlainListing(ListingWriter& writer) : writer_(writer) {}
  void Label(const LabelLine& line) { writer_.Label(line); }
  [[gnu::always_inline]] void Statement(const Instruction& instruction, const OperandNames& names) {
    writer_.WritePlainStatement<kShow>(instruction, names);
  }
  [[gnu::always_inline]] void TextStatement(int64_t address, uint16_t row, const uint8_t*) {
    writer_.WriteTextLine<kShow>(row, address);
  }
  void Data(const DataLine& line) { writer_.Data(line); }
  void Equate(const EquateLine& line) { writer_.Equate(line); }
  void Comment(std::string_view text) { writer_.Comment(text); }
  void Separator(int64_t address) { writer_.Separator(address); }

 private:
  ListingWriter& writer_;
};

// The text writer in the listing and opcode layouts, as the sink of the
// stream pass: the lines of the forms without operands written again as
// their row's first was, where the bytes are the same.
class ColumnsListing : public ListingSinkBase {
 public:
  explicit ColumnsListing(ListingWriter& writer) : writer_(writer) {}
  void Label(const LabelLine& line) { writer_.Label(line); }
  [[gnu::always_inline]] void Statement(const Instruction& instruction, const OperandNames& names) {
    writer_.Note(instruction.address);
    if (instruction.isDataByte()) return writer_.WriteDataByteLine(instruction);
    writer_.WriteInstructionLine(instruction, names);
  }
  [[gnu::always_inline]] void TextStatement(int64_t address, uint16_t row, const uint8_t* bytes) {
    if (writer_.WriteKeptTextLine(address, row, bytes)) return;
    writer_.Note(address);
    writer_.WriteTextStatementLine(address, row, bytes);
  }
  void Data(const DataLine& line) { writer_.Data(line); }
  void Equate(const EquateLine& line) { writer_.Equate(line); }
  void Comment(std::string_view text) { writer_.Comment(text); }
  void Separator(int64_t address) { writer_.Separator(address); }

 private:
  ListingWriter& writer_;
};

}  // namespace velkor
