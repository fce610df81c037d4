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

// A form's statement as the listing writes it, taken apart once: the
// mnemonic padded to its field with the template's text up to the first
// operand (the whole statement for a form without operands), the text
// between the operands and the text after the last one. Each block is kept
// padded to its full size and copied as one fixed-size block (the
// renderer's room allows for it); the operands are written between them.
// The padding of the head and the tail starts with the line end, CR LF: a
// line that ends with the statement takes it in the same copy.
// Placeholders past kMaxOperands, a vanished "#" and the skipped fourth
// byte of an indexed bit operation leave their text alone.
//
// A block's last byte holds the length of its text, so that the whole
// FormText is one cache line and a row's is found by a shift.
struct alignas(64) FormText {
  static constexpr size_t kHeadCopy = 32;
  static constexpr size_t kBlockCopy = 16;
  std::array<char, kHeadCopy> head{};
  std::array<char, kBlockCopy> middle{};
  std::array<char, kBlockCopy> tail{};

  constexpr FormText() = default;
  constexpr FormText(std::string_view mnemonic, std::string_view text,
                     const OperandTemplate& operands);
  constexpr size_t headLength() const { return static_cast<uint8_t>(head.back()); }
  constexpr size_t middleLength() const { return static_cast<uint8_t>(middle.back()); }
  constexpr size_t tailLength() const { return static_cast<uint8_t>(tail.back()); }
  std::string_view mnemonicField() const { return {head.data(), kMnemonicField}; }
};
static_assert(sizeof(FormText) == 64);

// What a form does to the register pairs that the trace follows (BC, DE,
// HL, IX and IY) and to the flow of the program's bytes, read from the row
// once when the table is made.
enum class PairChange : uint8_t {
  kNone,  // changes no pair the trace follows (CP, PUSH, JP, LD (HL),A, ...)
  kAll,   // may change any: the exchanges and block instructions
  kOne,   // changes `changedPair`: its destination, or BC for DJNZ
};

struct FormEffects {
  bool assembles = true;      // false for the indexed bit form whose fourth byte names none
  bool isPlainCall = false;   // CALL nn, always taken (CD)
  bool isRestart = false;     // RST n, whose target is `restartTarget`
  uint8_t restartTarget = 0;
  // Documented Z80: neither a Z180 form nor an undocumented one (SLL, the
  // halves of the index registers).
  bool documentedZ80 = true;
  PairChange pairChange = PairChange::kNone;
  Register changedPair = Register::kNone;
  Register loadsWordFromMemory = Register::kNone;  // LD rr,(nn): the pair loaded
  Register loadsConstant = Register::kNone;        // LD rr,nn: the pair loaded
  Register addsTo = Register::kNone;               // ADD HL/IX/IY,rr: the pair added to
  Register addsFrom = Register::kNone;             // and the pair added (BC, DE or itself)
  bool exchangesDeHl = false;                      // EX DE,HL
  bool incrementsHl = false;                       // INC HL (one byte)
  Register loadsFromHl = Register::kNone;          // LD r,(HL) (one byte): the register
  // What the naming of RAM variables and key codes asks.
  bool addressesMemory = false;  // the word operand is an address read or written: (nn)
  bool movesBlock = false;       // LDI, LDIR, LDD, LDDR: HL and DE point at memory
  bool scansBlock = false;       // the other block instructions: HL points at memory
  bool changesA = false;         // A holds another value after it (flags aside)
  bool comparesByte = false;     // CP n
  bool storesAToAddress = false;   // LD (nn),A
  bool loadsAFromAddress = false;  // LD A,(nn)
  Register pushedPair = Register::kNone;  // PUSH rr
  Register poppedPair = Register::kNone;  // POP rr
  bool namesStackPointer = false;         // SP among the operands: LD SP,HL, EX (SP),HL
  // What the finding of sprites follows a pointer by. The pair (or a half
  // of it) that a LD, POP or EX (SP),rr puts another value into; EX DE,HL
  // is exchangesDeHl. Arithmetic (INC, ADD, ...) changes no pointer here.
  Register replacedPair = Register::kNone;
  // LD A,(rr), OR (rr) and XOR (rr), (IX+d) too: the pair through which a
  // byte is read to be put, ORed or XORed onto a picture.
  Register drawnThrough = Register::kNone;
  Register storesAThrough = Register::kNone;  // LD (rr),A and LD (IX+d),A: the pair
  bool loopsOnB = false;                      // DJNZ: B counted down, a jump while not zero
  // Any of the loads, additions, exchanges, stack moves and changes of
  // pairs above: what the following of pairs looks at (calls aside).
  bool movesPairs = false;
};

// How decoding reads a form's operands in one step, with no loop over
// them: each operand is the word at its offset under the operand's mask (a
// byte's mask keeps the low byte; an absent operand's keeps nothing), and
// the first one of these shapes is then worked out further.
enum class OperandShape : uint8_t {
  kPlain,           // bytes, ports, displacements and words: the values as read
  kRelativeTarget,  // JR, DJNZ: the displacement applied to the next address
  kAddress,         // JP, CALL: the address may name a ZShell entry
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
  std::array<uint16_t, kMaxOperands> operandMasks{};
  OperandShape shape = OperandShape::kPlain;
  // Whether an operand can take a name (a word or a target): bytes, ports
  // and displacements are always written in hex and touch no table.
  bool namesOperands = false;
  bool hasPort = false;  // IN A,(n) and OUT (n),A: the line gets the port's comment
  // The registers and the condition that the template names.
  std::array<RegisterOperand, kMaxRegisters> registers{};
  uint8_t registerCount = 0;
  Condition condition = Condition::kAlways;
  bool fieldsKnown = true;  // every field of the template is one of those or bytes'
  FormText text;  // the statement's own text, around its operands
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
  // Whether the statement may be another than the form's text: a form
  // written as bytes, or a jump or call whose address can name a ZShell
  // entry (then the decoder gives the operand a ZShell kind).
  bool mayBeOverridden = false;
  // What the analysis of the program asks of a form, each in one test.
  FormEffects effects{};

  constexpr InstructionForm(uint8_t opcode_, uint8_t second, uint8_t length_,
                            std::string_view mnemonic_, std::string_view template_,
                            bool writtenAsBytes_ = false);

  constexpr void ReadFields(std::string_view text);
  constexpr void ReadEffects();
  constexpr void ReadPairLoads();
  constexpr void ReadMemoryUses();
  constexpr void ReadPointerUses();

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

// What decoding in the default table reads first of an item: one load by
// its first byte (after a prefix one more by the second) gives its length
// and its row, so that the address of the next item waits for no form.
struct FormEntry {
  static constexpr uint8_t kPrefix = 1;         // the second byte decides: row is the prefix's slot
  static constexpr uint8_t kIndexedBit = 2;     // the fourth byte decides the form (and length)
  static constexpr uint8_t kNamesOperands = 4;  // the form's namesOperands
  static constexpr uint8_t kTextOnly = 8;       // the form's textOnly: its line is fixed text
  uint16_t row = 0;    // in InstructionForms
  uint8_t length = 0;  // the row's length; 0 for none (a data byte)
  uint8_t flags = 0;
};

extern const std::array<FormEntry, 256> FirstByteEntries;
// By prefix slot (CB, DD, ED, FD) and second byte.
extern const std::array<std::array<FormEntry, 256>, 4> SecondByteEntries;

inline FormEntry DefaultEntry(uint8_t first) { return FirstByteEntries[first]; }
inline FormEntry DefaultPrefixedEntry(FormEntry prefix, uint8_t second) {
  return SecondByteEntries[prefix.row][second];
}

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

// The pair that a register field names ("HL", "H", "IXH", ...): what an
// instruction that writes the register changes.
constexpr Register PairOfRegisterField(std::string_view field) {
  if (field.find("IX") != std::string_view::npos) return Register::kIX;
  if (field.find("IY") != std::string_view::npos) return Register::kIY;
  if (field.find_first_of("BC") != std::string_view::npos) return Register::kBC;
  if (field.find_first_of("DE") != std::string_view::npos) return Register::kDE;
  if (field.find_first_of("HL") != std::string_view::npos) return Register::kHL;
  return Register::kNone;
}

template <size_t N>
constexpr bool OneOf(std::string_view word, const std::string_view (&words)[N]) {
  for (const std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

constexpr Register IndexPairOfPrefix(uint8_t prefix) {
  return prefix == 0xDD ? Register::kIX : Register::kIY;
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

constexpr FormText::FormText(std::string_view mnemonic, std::string_view text,
                             const OperandTemplate& operands) {
  for (size_t i = 0; i < kMnemonicField; ++i) head[i] = i < mnemonic.size() ? mnemonic[i] : ' ';
  size_t headSize = kMnemonicField;
  size_t middleSize = 0;
  size_t tailSize = 0;
  // The block being filled: the head, then (after the first operand) the
  // tail, which becomes the middle when a second operand follows.
  char* block = head.data();
  size_t* size = &headSize;
  unsigned operandsSeen = 0;
  for (unsigned i = 0; i < operands.pieceCount; ++i) {
    const TemplatePiece& piece = operands.pieces[i];
    for (unsigned c = 0; c < piece.literalLength; ++c) block[(*size)++] = text[piece.literalStart + c];
    const OperandKind kind = piece.operand;
    if (kind == OperandKind::kNone || kind == OperandKind::kSkipped) continue;
    if (operandsSeen == kMaxOperands) continue;
    if (++operandsSeen == 2) {
      middle = tail;
      middleSize = tailSize;
      tail = {};
      tailSize = 0;
    }
    block = tail.data();
    size = &tailSize;
  }
  // A template has at most 15 characters: each block has room for its
  // text, the line end and the length byte (else the table is no
  // constant expression).
  if (headSize + 2 >= head.size() || middleSize + 1 >= middle.size() ||
      tailSize + 2 >= tail.size()) {
    throw "a form's text does not fit its blocks";
  }
  head[headSize] = '\r';
  head[headSize + 1] = '\n';
  tail[tailSize] = '\r';
  tail[tailSize + 1] = '\n';
  head.back() = static_cast<char>(headSize);
  middle.back() = static_cast<char>(middleSize);
  tail.back() = static_cast<char>(tailSize);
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
      text(mnemonic_, template_, operands),
      writtenAsBytes(writtenAsBytes_) {
  unsigned offset = opcodeBytes();
  for (unsigned i = 0; i < operands.pieceCount; ++i) {
    const OperandKind kind = operands.pieces[i].operand;
    if (kind != OperandKind::kNone && kind != OperandKind::kSkipped &&
        operandCount < kMaxOperands) {
      operandKinds[operandCount] = kind;
      operandMasks[operandCount] = detail::BytesOf(kind) == 2 ? 0xFFFF : 0x00FF;
      operandOffsets[operandCount++] = static_cast<uint8_t>(offset);
      namesOperands = namesOperands || !IsByteOperand(kind);
      hasPort = hasPort || kind == OperandKind::kPort;
    }
    offset += detail::BytesOf(kind);
  }
  if (operandKinds[0] == OperandKind::kRelativeTarget) shape = OperandShape::kRelativeTarget;
  if (operandKinds[0] == OperandKind::kAddress) shape = OperandShape::kAddress;
  ReadFields(template_);
  textOnly = operandCount == 0 && operands.pieceCount == 1 && !writtenAsBytes;
  hasComment = hasPort || writtenAsBytes;
  mayBeOverridden = writtenAsBytes || shape == OperandShape::kAddress;
  ReadEffects();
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

// Which pairs the form changes, read from its mnemonic and the destination
// field of its template. A call changes them all too, which the flow of
// the decoded instruction says (a ZShell call is no form of its own).
constexpr void InstructionForm::ReadEffects() {
  constexpr std::string_view kKeepPairs[] = {"CP",  "AND", "OR",  "XOR", "SUB", "OUT", "PUSH", "BIT",
                                             "JP",  "JR",  "RET", "NOP", "DI",  "EI",  "HALT"};
  constexpr std::string_view kChangeAll[] = {"EX",   "EXX",  "LDI",  "LDIR", "LDD",  "LDDR",
                                             "CPI",  "CPIR", "CPD",  "CPDR", "INI",  "INIR",
                                             "IND",  "INDR", "OUTI", "OTIR", "OUTD", "OTDR"};
  constexpr std::string_view kNotDocumentedZ80[] = {"MLT",  "TST",  "TSTIO", "SLP",   "IN0", "OUT0",
                                                    "OTIM", "OTDM", "OTIMR", "OTDMR", "SLL"};
  effects.assembles = mnemonic != "!!!!!";
  effects.isPlainCall = opcode == 0xCD;
  effects.isRestart = mnemonic == "RST";
  effects.restartTarget = static_cast<uint8_t>(opcode & 0x38);
  effects.documentedZ80 = !detail::OneOf(mnemonic, kNotDocumentedZ80);
  for (const std::string_view half : {"IXH", "IXL", "IYH", "IYL"}) {
    if (operandTemplate.find(half) != std::string_view::npos) effects.documentedZ80 = false;
  }
  const std::string_view destination = operandTemplate.substr(0, operandTemplate.find(','));
  if (detail::OneOf(mnemonic, kChangeAll)) {
    effects.pairChange = PairChange::kAll;
  } else if (detail::OneOf(mnemonic, kKeepPairs)) {
    effects.pairChange = PairChange::kNone;
  } else if (mnemonic == "DJNZ") {
    effects.pairChange = PairChange::kOne;
    effects.changedPair = Register::kBC;
  } else if (!destination.empty() && !destination.starts_with("(")) {
    effects.changedPair = detail::PairOfRegisterField(destination);
    if (effects.changedPair != Register::kNone) effects.pairChange = PairChange::kOne;
  }
  ReadPairLoads();
  ReadMemoryUses();
  ReadPointerUses();
  effects.movesPairs = effects.pairChange != PairChange::kNone ||
                       effects.loadsWordFromMemory != Register::kNone ||
                       effects.loadsConstant != Register::kNone || effects.addsTo != Register::kNone ||
                       effects.exchangesDeHl || effects.pushedPair != Register::kNone ||
                       effects.poppedPair != Register::kNone || effects.namesStackPointer;
}

// The uses of memory and of A that the naming of operands follows.
constexpr void InstructionForm::ReadMemoryUses() {
  constexpr std::string_view kMovesBlock[] = {"LDI", "LDIR", "LDD", "LDDR"};
  constexpr std::string_view kScansBlock[] = {"CPI",  "CPIR", "CPD",  "CPDR", "INI",  "INIR",
                                              "IND",  "INDR", "OUTI", "OTIR", "OUTD", "OTDR"};
  constexpr std::string_view kChangeA[] = {"XOR", "SUB", "NEG", "CPL", "DAA", "RLA",
                                           "RRA", "RLCA", "RRCA", "RLD", "RRD"};
  effects.addressesMemory = operandTemplate.find("(#W)") != std::string_view::npos ||
                            operandTemplate.find("(#w)") != std::string_view::npos;
  effects.movesBlock = detail::OneOf(mnemonic, kMovesBlock);
  effects.scansBlock = detail::OneOf(mnemonic, kScansBlock);
  effects.comparesByte = mnemonic == "CP" && operandCount == 1 && operandKinds[0] == OperandKind::kByte;
  effects.storesAToAddress = mnemonic == "LD" && operandTemplate == "(#W),A";
  effects.loadsAFromAddress = mnemonic == "LD" && operandTemplate == "A,(#W)";
  if (mnemonic == "PUSH" && registerCount == 1) effects.pushedPair = registers[0].name;
  if (mnemonic == "POP" && registerCount == 1) effects.poppedPair = registers[0].name;
  effects.namesStackPointer = operandTemplate.find("SP") != std::string_view::npos;
  const std::string_view destination = operandTemplate.substr(0, operandTemplate.find(','));
  const std::string_view last = operandTemplate.substr(operandTemplate.rfind(',') + 1);
  if (detail::OneOf(mnemonic, kChangeA)) {
    effects.changesA = true;
  } else if (mnemonic == "AND" || mnemonic == "OR") {
    effects.changesA = operandTemplate != "A";  // AND A and OR A only set the flags
  } else if (mnemonic == "SET" || mnemonic == "RES") {
    effects.changesA = last == "A";
  } else if (mnemonic != "CP" && mnemonic != "BIT" && mnemonic != "OUT" && mnemonic != "PUSH") {
    effects.changesA = destination == "A" || destination == "AF";
  }
}

// The loads and stores through a pointer, and what puts another value in
// one, that the finding of sprites follows.
constexpr void InstructionForm::ReadPointerUses() {
  const std::string_view destination = operandTemplate.substr(0, operandTemplate.find(','));
  if ((mnemonic == "LD" || mnemonic == "POP") && !destination.starts_with("(")) {
    effects.replacedPair = detail::PairOfRegisterField(destination);
  }
  if (mnemonic == "EX" && registerCount == 2 && registers[0].name == Register::kSP && registers[0].indirect) {
    effects.replacedPair = registers[1].name;
  }
  const bool fromPair = registerCount == 2 && registers[1].indirect;
  if (mnemonic == "LD" && fromPair && registers[0].name == Register::kA && !registers[0].indirect) {
    effects.drawnThrough = registers[1].name;
  }
  if ((mnemonic == "OR" || mnemonic == "XOR") && registerCount == 1 && registers[0].indirect) {
    effects.drawnThrough = registers[0].name;
  }
  if (mnemonic == "LD" && registerCount == 2 && registers[0].indirect && registers[1].name == Register::kA) {
    effects.storesAThrough = registers[0].name;
  }
  effects.loopsOnB = mnemonic == "DJNZ";
}

// The loads and additions of pairs that the trace follows to find the
// program's own addresses, and the reads of a word through HL.
constexpr void InstructionForm::ReadPairLoads() {
  const bool indexed = opcode == 0xDD || opcode == 0xFD;
  const bool wordOperand = operandCount == 1 && operandKinds[0] == OperandKind::kWord;
  if (mnemonic == "LD" && wordOperand) {
    if (opcode == 0x2A) effects.loadsWordFromMemory = Register::kHL;
    if (opcode == 0xED && secondOpcode == 0x4B) effects.loadsWordFromMemory = Register::kBC;
    if (opcode == 0xED && secondOpcode == 0x5B) effects.loadsWordFromMemory = Register::kDE;
    if (opcode == 0xED && secondOpcode == 0x6B) effects.loadsWordFromMemory = Register::kHL;
    if (indexed && secondOpcode == 0x2A) effects.loadsWordFromMemory = detail::IndexPairOfPrefix(opcode);
  }
  if (opcode == 0x01) effects.loadsConstant = Register::kBC;
  if (opcode == 0x11) effects.loadsConstant = Register::kDE;
  if (opcode == 0x21) effects.loadsConstant = Register::kHL;
  if (indexed && secondOpcode == 0x21) effects.loadsConstant = detail::IndexPairOfPrefix(opcode);
  if (indexed || secondOpcode == kNoSecondByte) {
    const Register to = indexed ? detail::IndexPairOfPrefix(opcode) : Register::kHL;
    const uint8_t op = indexed ? secondOpcode : opcode;
    const Register from = op == 0x09 ? Register::kBC : op == 0x19 ? Register::kDE
                          : op == 0x29 ? to : Register::kNone;
    if (from != Register::kNone) {
      effects.addsTo = to;
      effects.addsFrom = from;
    }
  }
  effects.exchangesDeHl = opcode == 0xEB && secondOpcode == kNoSecondByte;
  const bool oneByte = length == 1;
  effects.incrementsHl = oneByte && opcode == 0x23;
  if (oneByte && mnemonic == "LD" && registerCount == 2 && !registers[0].indirect &&
      registers[1].name == Register::kHL && registers[1].indirect) {
    effects.loadsFromHl = registers[0].name;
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
  // Only the first operand is worked out beyond its bytes.
  const OperandKind second = row.operandKinds[1];
  const bool shapeFits = second != OperandKind::kRelativeTarget && second != OperandKind::kAddress;
  return shapeFits && row.length == row.opcodeBytes() + row.operands.operandBytes &&
         row.mnemonic.size() <= 5 && row.operandTemplate.size() <= kMaxTemplateLength &&
         row.operands.fits && row.operandCount <= kMaxOperands && row.fieldsKnown;
}

}  // namespace velkor
