// The table of Z80 (and six Z180) instruction forms that the disassembler
// decodes, one row a line, sorted by (opcode, second opcode), with the
// lookups the decoder uses. Each row's operand template is taken apart at
// compile time, so neither pass reads a template character by character.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "velkor/isa/instruction.hpp"

namespace velkor {

inline constexpr uint8_t kNoSecondByte = 0xFF;

constexpr bool IsPrefixByte(uint8_t byte) {
  return byte == 0xCB || byte == 0xDD || byte == 0xED || byte == 0xFD;
}
inline constexpr size_t kMnemonicField = 8;  // the mnemonic is padded to 8 columns
inline constexpr size_t kMaxTemplatePieces = 4;
inline constexpr size_t kMaxTemplateLength = 15;
// A template's text is kept padded to this size, so that any piece of it
// can be copied as one fixed-size block (the renderer's room allows for it).
inline constexpr size_t kTemplateCopy = 16;
inline constexpr size_t kTemplateStorage = kMaxTemplateLength + kTemplateCopy + 1;

// One stretch of a template: literal text (an offset and length into the
// template) followed by the operand that a placeholder reads there.
struct TemplatePiece {
  uint8_t literalStart = 0;
  uint8_t literalLength = 0;
  OperandKind operand = OperandKind::kNone;
};

// The walk of a template: "#" and one of A B J W X (either case) is a
// placeholder; "#" before any other character vanishes and the character
// is read as ordinary text; a "#" at the very end reads nothing.
struct OperandTemplate {
  std::array<TemplatePiece, kMaxTemplatePieces> pieces{};
  uint8_t pieceCount = 0;
  uint8_t operandBytes = 0;  // what the placeholders read, before ZShell forms
  bool fits = true;          // false: more pieces than kMaxTemplatePieces

  // opcode: IN A,(n) and OUT (n),A make their byte a port number.
  constexpr OperandTemplate(std::string_view text, uint8_t opcode);
};

// One instruction form: a row of the table.
struct InstructionForm {
  uint8_t opcode;                    // first byte, or the prefix CB, DD, ED, FD
  uint8_t secondOpcode;              // the byte after a prefix; kNoSecondByte for one-byte opcodes
  uint8_t length;                    // total length in bytes
  std::string_view mnemonic;         // at most 5 characters
  std::string_view operandTemplate;  // at most 15 characters
  OperandTemplate operands;
  Flow flow;
  // The operands in order, with the index of each one's first byte: what
  // decoding reads without walking the template.
  uint8_t operandCount = 0;
  std::array<OperandKind, kMaxOperands> operandKinds{};
  std::array<uint8_t, kMaxOperands> operandOffsets{};
  // Whether an operand can take a name (a word or a target): bytes, ports
  // and displacements are always written in hex and touch no table.
  bool namesOperands = false;
  bool hasPort = false;  // IN A,(n) and OUT (n),A: the line gets the port's comment
  // The registers and the condition that the template names.
  std::array<RegisterOperand, kMaxRegisters> registers{};
  uint8_t registerCount = 0;
  Condition condition = Condition::kAlways;
  bool fieldsKnown = true;  // every field of the template is one of those or bytes'
  std::array<char, kMnemonicField> mnemonicField;   // the mnemonic padded with blanks
  std::array<char, kTemplateStorage> templateText;  // the template, zero-padded
  // A form that GNU as cannot assemble to these bytes (an undocumented
  // duplicate, such as NEG at ED 4C): its bytes are written as .db, with the
  // instruction in a comment.
  bool writtenAsBytes = false;
  // What the renderer asks of every line, each in one test: whether the
  // statement is the padded mnemonic and the template's text alone, and
  // whether the line has a comment (a port's, or the instruction of a form
  // written as bytes).
  bool textOnly = false;
  bool hasComment = false;

  constexpr InstructionForm(uint8_t opcode_, uint8_t second, uint8_t length_,
                            std::string_view mnemonic_, std::string_view template_,
                            bool writtenAsBytes_ = false);

  constexpr void ReadFields(std::string_view text);

  // A prefix is always followed by its second byte, which may be FF
  // (SET 7,A is CB FF).
  constexpr unsigned opcodeBytes() const {
    return secondOpcode == kNoSecondByte && !IsPrefixByte(opcode) ? 1 : 2;
  }
  constexpr bool isIndexedBit() const {
    return secondOpcode == 0xCB && (opcode == 0xDD || opcode == 0xFD);
  }
};

inline constexpr bool kWrittenAsBytes = true;

inline constexpr size_t kFormCount = 394;

// Rows [first, last) of InstructionForms whose opcode is the byte.
struct FormSpan {
  uint16_t first;
  uint16_t last;
};

extern const std::array<InstructionForm, kFormCount> InstructionForms;
extern const std::array<FormSpan, 256> FormsByFirstByte;

// The form for a first byte and (after a prefix) the second; null when the
// table has none. A prefixed form is returned only for a matching second byte.
inline const InstructionForm* FormWithoutPrefix(uint8_t first);
const InstructionForm* PrefixedForm(uint8_t prefix, uint8_t second);

// An indexed bit operation takes its mnemonic and template from its fourth
// byte: BIT, RES and SET with the bit number, the rotations and shifts, or
// "!!!!!" (a form without operands) for a fourth byte that names none.
const InstructionForm& IndexedBitForm(uint8_t prefix, uint8_t fourth);

// The bytes that a template's placeholders read, plus the opcode bytes.
constexpr int LengthByRule(uint8_t second, std::string_view text) {
  int n = second == kNoSecondByte ? 1 : 2;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '#') continue;
    const char c = text[i + 1];
    if (c == 'W' || c == 'A') n += 2;
    if (c == 'B' || c == 'J' || c == 'X') n += 1;
  }
  return n;
}

// ---- compile-time parts ----

namespace detail {

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

constexpr OperandKind PlaceholderKind(char letter, bool afterPlus, uint8_t opcode) {
  switch (UpperAscii(letter)) {
    case 'B':
      if (opcode == 0xDB || opcode == 0xD3) return OperandKind::kPort;
      return afterPlus ? OperandKind::kDisplacement : OperandKind::kByte;
    case 'W': return OperandKind::kWord;
    case 'A': return OperandKind::kAddress;
    case 'J': return OperandKind::kRelativeTarget;
    case 'X': return OperandKind::kSkipped;
    default: return OperandKind::kNone;
  }
}

constexpr unsigned BytesOf(OperandKind kind) {
  return kind == OperandKind::kWord || kind == OperandKind::kAddress ? 2u
         : kind == OperandKind::kNone                                ? 0u
                                                                     : 1u;
}

constexpr Register RegisterNamed(std::string_view name) {
  constexpr std::string_view kNames[] = {"",  "A",  "B",   "C",  "D",  "E",  "H",  "L",  "I",
                                         "R", "AF", "AF'", "BC", "DE", "HL", "SP", "IX", "IY",
                                         "IXH", "IXL", "IYH", "IYL", "F"};
  for (size_t i = 1; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<Register>(i);
  }
  return Register::kNone;
}

constexpr Condition ConditionNamed(std::string_view name) {
  constexpr std::string_view kNames[] = {"", "NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
  for (size_t i = 1; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<Condition>(i);
  }
  return Condition::kAlways;
}

constexpr bool TakesCondition(std::string_view mnemonic) {
  return mnemonic == "JP" || mnemonic == "JR" || mnemonic == "CALL" || mnemonic == "RET";
}

// A number the template spells out: a bit number, IM's mode, RST's target.
constexpr bool IsNumberField(std::string_view field) {
  if (field.empty()) return false;
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (!(c >= '0' && c <= '9') && !(c == 'H' && i + 1 == field.size())) return false;
  }
  return true;
}

// The flow of control after an instruction of this form.
constexpr Flow FlowOf(uint8_t opcode, std::string_view mnemonic, std::string_view text) {
  const bool conditional = text.find(',') != std::string_view::npos;
  if (mnemonic == "JP") {
    if (text == "(HL)" || text == "(IX)" || text == "(IY)") return Flow::kEnds;
    return conditional ? Flow::kJumpsIf : Flow::kJumps;
  }
  if (mnemonic == "JR") return conditional ? Flow::kJumpsIf : Flow::kJumps;
  if (mnemonic == "DJNZ") return Flow::kJumpsIf;
  if (mnemonic == "CALL") return conditional ? Flow::kCallsIf : Flow::kCalls;
  if (mnemonic == "RST") return Flow::kCalls;
  if (mnemonic == "RET") return text.empty() ? Flow::kReturns : Flow::kReturnsIf;
  if (mnemonic == "RETI" || mnemonic == "RETN") return Flow::kReturns;
  (void)opcode;
  return Flow::kFallsThrough;
}

}  // namespace detail

constexpr OperandTemplate::OperandTemplate(std::string_view text, uint8_t opcode) {
  size_t start = 0;
  size_t p = 0;
  const auto close = [&](size_t literalEnd, OperandKind operand) {
    if (pieceCount == kMaxTemplatePieces) {
      fits = false;
      return;
    }
    pieces[pieceCount++] = {static_cast<uint8_t>(start), static_cast<uint8_t>(literalEnd - start),
                            operand};
    operandBytes = static_cast<uint8_t>(operandBytes + detail::BytesOf(operand));
  };
  while (p < text.size()) {
    if (text[p] != '#') {
      ++p;
      continue;
    }
    if (p + 1 == text.size()) {  // a trailing "#" reads nothing
      close(p, OperandKind::kNone);
      start = p = text.size();
      break;
    }
    const bool afterPlus = p > 0 && text[p - 1] == '+';
    const OperandKind kind = detail::PlaceholderKind(text[p + 1], afterPlus, opcode);
    close(p, kind);
    // A placeholder skips its letter; a vanished "#" leaves the next
    // character to be read as text (or as the start of a placeholder).
    p += kind == OperandKind::kNone ? 1 : 2;
    start = p;
  }
  if (start < text.size() || pieceCount == 0) close(text.size(), OperandKind::kNone);
}

constexpr InstructionForm::InstructionForm(uint8_t opcode_, uint8_t second, uint8_t length_,
                                           std::string_view mnemonic_, std::string_view template_,
                                           bool writtenAsBytes_)
    : opcode(opcode_),
      secondOpcode(second),
      length(length_),
      mnemonic(mnemonic_),
      operandTemplate(template_),
      operands(template_, opcode_),
      flow(detail::FlowOf(opcode_, mnemonic_, template_)),
      mnemonicField{},
      templateText{},
      writtenAsBytes(writtenAsBytes_) {
  for (size_t i = 0; i < template_.size() && i < kMaxTemplateLength; ++i)
    templateText[i] = template_[i];
  unsigned offset = opcodeBytes();
  for (unsigned i = 0; i < operands.pieceCount; ++i) {
    const OperandKind kind = operands.pieces[i].operand;
    if (kind != OperandKind::kNone && kind != OperandKind::kSkipped &&
        operandCount < kMaxOperands) {
      operandKinds[operandCount] = kind;
      operandOffsets[operandCount++] = static_cast<uint8_t>(offset);
      namesOperands = namesOperands || kind == OperandKind::kWord ||
                      kind == OperandKind::kAddress || kind == OperandKind::kRelativeTarget;
      hasPort = hasPort || kind == OperandKind::kPort;
    }
    offset += detail::BytesOf(kind);
  }
  mnemonicField.fill(' ');
  for (size_t i = 0; i < mnemonic_.size() && i < kMnemonicField; ++i)
    mnemonicField[i] = mnemonic_[i];
  ReadFields(template_);
  textOnly = operandCount == 0 && operands.pieceCount == 1 && !writtenAsBytes;
  hasComment = hasPort || writtenAsBytes;
}

// The template's comma-separated fields: a condition first (JP, JR, CALL,
// RET), a register, a register in parentheses or as the base of an index,
// a number, or a field of placeholders.
constexpr void InstructionForm::ReadFields(std::string_view text) {
  bool first = true;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    std::string_view field = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const bool conditionPlace = first && (comma != std::string_view::npos || mnemonic == "RET");
    first = false;
    if (conditionPlace && detail::TakesCondition(mnemonic) &&
        detail::ConditionNamed(field) != Condition::kAlways) {
      condition = detail::ConditionNamed(field);
      continue;
    }
    // "(HL)", "(IX+#B)", and "(IX+#B)#X" with the skipped fourth byte behind.
    const size_t close = field.find(')');
    const bool indirect = field.size() > 2 && field.front() == '(' && close != field.npos;
    if (indirect) field = field.substr(1, close - 1);
    const std::string_view base = field.substr(0, field.find('+'));
    const Register reg = detail::RegisterNamed(base);
    if (reg != Register::kNone && (base.size() == field.size() || indirect)) {
      if (registerCount < kMaxRegisters) registers[registerCount++] = {reg, indirect};
      continue;
    }
    const bool known = field.find('#') != std::string_view::npos || detail::IsNumberField(field) ||
                       field == "!!!!!";
    fieldsKnown = fieldsKnown && known;
  }
}

// Compile-time checks that both instruction tables hold their rows to.
// Strictly sorted by (opcode, second opcode), as the lookups need.
template <size_t N>
constexpr bool RowsAreSorted(const std::array<InstructionForm, N>& rows) {
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto& a = rows[i - 1];
    const auto& b = rows[i];
    if (a.opcode > b.opcode || (a.opcode == b.opcode && a.secondOpcode >= b.secondOpcode)) {
      return false;
    }
  }
  return true;
}

// The length is the opcode bytes and the template's operand bytes; the
// texts fit their widths and every field of the template is known.
constexpr bool RowIsWellFormed(const InstructionForm& row) {
  return row.length == row.opcodeBytes() + row.operands.operandBytes &&
         row.mnemonic.size() <= 5 && row.operandTemplate.size() <= kMaxTemplateLength &&
         row.operands.fits && row.operandCount <= kMaxOperands && row.fieldsKnown;
}

inline const InstructionForm* FormWithoutPrefix(uint8_t first) {
  const FormSpan span = FormsByFirstByte[first];
  if (span.first == span.last) return nullptr;
  return &InstructionForms[span.first];
}

}  // namespace velkor
