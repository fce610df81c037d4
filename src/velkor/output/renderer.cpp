#include "velkor/output/renderer.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

constexpr std::array<char, 512> BuildHexPairs() {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 15];
  }
  return pairs;
}

constexpr std::array<char, 512> kHexPairs = BuildHexPairs();

constexpr std::array<char, 200> BuildDecimalPairs() {
  std::array<char, 200> pairs{};
  for (size_t n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}

constexpr std::array<char, 200> kDecimalPairs = BuildDecimalPairs();

char* Put(std::string_view text, char* at) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* RenderHexOperand(uint16_t word, char* at) {
  *at++ = '$';
  return RenderHexWord(word, at);
}

// The ZShell macros stand for the whole statement: ROM_CALL(name) or
// the entry's name with the target in parentheses.
char* RenderRomCall(const Operand& operand, const OperandName& name, char* at) {
  at = Put("ROM_CALL(", at);
  if (name.kind == NameKind::kRomCall) {
    at = Put(RomCallNames[static_cast<size_t>(name.index)], at);
  } else {
    *at++ = '$';
    at = RenderHexByte(static_cast<uint8_t>(operand.value), at);
  }
  *at++ = ')';
  return at;
}

// The names that only the model's listing has, with their offsets.
char* RenderModelName(const OperandName& name, uint16_t value, char* at,
                      std::span<const std::string> given) {
  const auto row = static_cast<size_t>(name.index);
  switch (name.kind) {
    case NameKind::kGiven:
    case NameKind::kOuterName: at = Put(given[row], at); break;
    case NameKind::kVariable:
      at = Put("Var", at);
      at = RenderHexWord(static_cast<uint16_t>(name.index), at);
      break;
    case NameKind::kKeyCode: at = Put(KeyCodes[row].name, at); break;
    case NameKind::kFlagByte: at = Put(FlagBytes[row].name, at); break;
    case NameKind::kSystemFlag: at = Put(SystemFlags[row].name, at); break;
    default: at = RenderWordName(name, value, at); break;
  }
  if (name.offset == 0) return at;
  *at++ = name.offset < 0 ? '-' : '+';
  return RenderDecimal(static_cast<uint32_t>(name.offset < 0 ? -name.offset : name.offset), at);
}

// A name of the user's, or one of the listing's own.
template <bool kGivenNames>
char* RenderAnyName(const OperandName& name, uint16_t value, char* at,
                    std::span<const std::string> given) {
  if constexpr (kGivenNames) {
    return RenderModelName(name, value, at, given);
  } else {
    return RenderWordName(name, value, at);
  }
}

// BIT, SET or RES of a system flag by name: "BIT     textInverse,(IY+textFlags)".
char* RenderFlagOperation(const Instruction& instruction, const OperandNames& names, char* at,
                          std::span<const std::string> given) {
  std::memcpy(at, instruction.form->mnemonicField.data(), kMnemonicField);
  at = RenderModelName(names[1], 0, at + kMnemonicField, given);
  at = Put(",(IY+", at);
  at = RenderModelName(names[0], instruction.operands[0].value, at, given);
  *at++ = ')';
  return at;
}

template <bool kGivenNames>
char* RenderRelativeCall(const Operand& operand, const OperandName& name, char* at,
                         std::span<const std::string> given) {
  at = Put(RelativeEntries[operand.entry].name, at);
  *at++ = '(';
  at = RenderAnyName<kGivenNames>(name, operand.value, at, given);
  *at++ = ')';
  return at;
}

// The mnemonic field and the template with its operands. Inlined into both
// callers: the statement, and the comment of a form written as bytes.
template <bool kGivenNames>
[[gnu::always_inline]] inline char* RenderInstruction(const Instruction& instruction,
                                                      const OperandNames& names, char* at,
                                                      std::span<const std::string> given = {});

// ".db" and the instruction's bytes.
char* RenderAsBytes(const Instruction& instruction, char* at) {
  at = Put(".db     ", at);
  for (unsigned i = 0; i < instruction.length && i < kMaxInstructionBytes; ++i) {
    if (i != 0) *at++ = ',';
    *at++ = '$';
    at = RenderHexByte(instruction.bytes[i], at);
  }
  return at;
}

}  // namespace

char* RenderWordName(const OperandName& name, uint16_t value, char* at) {
  const auto row = static_cast<size_t>(name.index);
  switch (name.kind) {
    case NameKind::kHex: return RenderHexOperand(value, at);
    case NameKind::kRamName: return Put(RamNames[row].name, at);
    case NameKind::kRomRoutine: return Put(RomRoutines[row].name, at);
    case NameKind::kRomCall: return Put(RomCallNames[row], at);
    case NameKind::kHere:
      *at++ = '$';
      *at++ = name.index < 0 ? '-' : '+';
      return RenderDecimal(static_cast<uint32_t>(name.index < 0 ? -name.index : name.index), at);
    default: return RenderEntryName(name.kind, name.index, at);
  }
}

char* RenderHexByte(uint8_t byte, char* at) {
  std::memcpy(at, &kHexPairs[2u * byte], 2);
  return at + 2;
}

char* RenderHexWord(uint16_t word, char* at) {
  at = RenderHexByte(static_cast<uint8_t>(word >> 8), at);
  return RenderHexByte(static_cast<uint8_t>(word), at);
}

// Table entries number at most 10000: most names take four digits, two
// pairs from the table.
char* RenderDecimal(uint32_t value, char* at) {
  if (value < 10) {
    *at = static_cast<char>('0' + value);
    return at + 1;
  }
  if (value < 10000) {
    const uint32_t high = value / 100;
    const uint32_t low = value % 100;
    if (high >= 10) {
      std::memcpy(at, &kDecimalPairs[2 * high], 2);
      at += 2;
    } else if (high != 0) {
      *at++ = static_cast<char>('0' + high);
    } else {
      *at++ = kDecimalPairs[2 * low];  // 10 to 99: the pair's first digit
      *at = kDecimalPairs[2 * low + 1];
      return at + 1;
    }
    std::memcpy(at, &kDecimalPairs[2 * low], 2);
    return at + 2;
  }
  char digits[10];
  unsigned n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *at++ = digits[--n];
  return at;
}

char* RenderEntryName(NameKind kind, int32_t index, char* at) {
  // Fixed-size copies; the room always has the few bytes beyond the name.
  switch (kind) {
    case NameKind::kLabel:
      std::memcpy(at, "Label\0\0", 8);
      at += 5;
      break;
    case NameKind::kData:
      std::memcpy(at, "Data\0\0\0", 8);
      at += 4;
      break;
    case NameKind::kConstant:
      std::memcpy(at, "Const\0\0", 8);
      at += 5;
      break;
    default: break;
  }
  return RenderDecimal(static_cast<uint32_t>(index), at);
}

namespace {

template <bool kGivenNames>
[[gnu::always_inline]] inline char* RenderInstruction(const Instruction& instruction,
                                                      const OperandNames& names, char* at,
                                                      std::span<const std::string> given) {
  const InstructionForm& form = *instruction.form;
  char* const start = at;
  std::memcpy(at, form.mnemonicField.data(), kMnemonicField);
  at += kMnemonicField;
  const char* text = form.templateText.data();
  unsigned next = 0;
  for (unsigned i = 0; i < form.operands.pieceCount; ++i) {
    const TemplatePiece& piece = form.operands.pieces[i];
    std::memcpy(at, text + piece.literalStart, kTemplateCopy);
    at += piece.literalLength;
    if (piece.operand == OperandKind::kNone || piece.operand == OperandKind::kSkipped) continue;
    if (next >= instruction.operandCount) continue;
    const Operand& operand = instruction.operands[next];
    const OperandName& name = names[next++];
    switch (operand.kind) {
      case OperandKind::kByte:
      case OperandKind::kPort:
      case OperandKind::kDisplacement:
        if constexpr (kGivenNames) {
          if (name.kind != NameKind::kHex) {
            at = RenderModelName(name, operand.value, at, given);
            break;
          }
        }
        *at++ = '$';
        at = RenderHexByte(static_cast<uint8_t>(operand.value), at);
        break;
      case OperandKind::kRomCallNumber: at = RenderRomCall(operand, name, start); break;
      case OperandKind::kRelativeCall:
        at = RenderRelativeCall<kGivenNames>(operand, name, start, given);
        break;
      default: at = RenderAnyName<kGivenNames>(name, operand.value, at, given); break;
    }
  }
  return at;
}

}  // namespace

char* RenderStatementWithOperands(const Instruction& instruction, const OperandNames& names,
                                  char* at) {
  if (instruction.form->writtenAsBytes) [[unlikely]] return RenderAsBytes(instruction, at);
  return RenderInstruction<false>(instruction, names, at);
}

char* RenderStatementWithGivenNames(const Instruction& instruction, const OperandNames& names,
                                    char* at, std::span<const std::string> given) {
  if (instruction.form->textOnly) return RenderStatement(instruction, names, at);
  if (instruction.form->writtenAsBytes) return RenderAsBytes(instruction, at);
  if (names[1].kind == NameKind::kSystemFlag) return RenderFlagOperation(instruction, names, at, given);
  return RenderInstruction<true>(instruction, names, at, given);
}

char* RenderInstructionComment(const Instruction& instruction, char* at) {
  at = Put(" ; ", at);
  char* const text = at;
  at = RenderInstruction<false>(instruction, OperandNames{}, at);
  while (at > text && at[-1] == ' ') --at;  // the mnemonic field's blanks
  return at;
}

char* RenderPortComment(const Instruction& instruction, char* at) {
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    if (operand.kind != OperandKind::kPort || operand.value >= PortNames.size()) continue;
    at = Put(" ; Port ", at);
    at = RenderDecimal(operand.value, at);
    *at++ = ' ';
    at = Put(PortNames[operand.value], at);
  }
  return at;
}

char* RenderDataByte(uint8_t byte, char* at) {
  at = Put(".db     $", at);
  return RenderHexByte(byte, at);
}

std::string DataStatementText(std::string_view directive, std::string_view items) {
  std::string text(directive);
  text.resize(kMnemonicField, ' ');
  text += items;
  return text;
}

namespace {

// The items appended to text, whose items start at `items` (a comma
// before each one but the first).
void AppendHexByteItems(std::string& text, size_t items, std::span<const uint8_t> bytes) {
  const size_t start = text.size();
  text.resize(start + 4 * bytes.size());
  char* at = text.data() + start;
  for (const uint8_t byte : bytes) {
    if (at != text.data() + items) *at++ = ',';
    *at++ = '$';
    at = RenderHexByte(byte, at);
  }
  text.resize(static_cast<size_t>(at - text.data()));
}

// A double quote would end the string; GNU as takes a single one inside it.
bool Quotable(uint8_t byte) { return byte >= 32 && byte <= 126 && byte != '"'; }

void AppendStringItems(std::string& text, size_t items, std::span<const uint8_t> bytes) {
  bool quoted = false;
  for (const uint8_t byte : bytes) {
    if (Quotable(byte)) {
      if (!quoted) text += text.size() == items ? "\"" : ",\"";
      quoted = true;
      text += static_cast<char>(byte);
      continue;
    }
    if (quoted) text += '"';
    quoted = false;
    if (text.size() != items) text += ',';
    char digits[3];
    const auto end = std::to_chars(digits, digits + sizeof digits, byte).ptr;
    text.append(digits, static_cast<size_t>(end - digits));
  }
  if (quoted) text += '"';
}

}  // namespace

// The statement is built in one string: a data line makes no other.
std::string DataStatementText(DataForm form, std::span<const uint8_t> bytes,
                              std::string_view wordName, size_t textLength) {
  std::string text(form == DataForm::kWord ? ".dw" : ".db");
  text.reserve(kMnemonicField + 4 * bytes.size() + wordName.size() + 4);
  text.resize(kMnemonicField, ' ');
  const size_t items = text.size();
  switch (form) {
    case DataForm::kBytes: AppendHexByteItems(text, items, bytes); break;
    case DataForm::kText: AppendStringItems(text, items, bytes); break;
    case DataForm::kLengthPrefixed: {
      char digits[3];
      const auto end = std::to_chars(digits, digits + sizeof digits, bytes[0]).ptr;
      text.append(digits, static_cast<size_t>(end - digits));
      if (bytes.size() > 1) {
        text += ',';
        AppendStringItems(text, text.size(), bytes.subspan(1));
      }
      break;
    }
    case DataForm::kWord: text += wordName; break;
    case DataForm::kRecord:
      AppendStringItems(text, items, bytes.first(textLength));
      text += ',';
      AppendHexByteItems(text, text.size(), bytes.subspan(textLength));
      break;
  }
  return text;
}

std::string HexText(uint16_t value, bool word) {
  char room[5];
  const char* end = word ? RenderHexWord(value, room) : RenderHexByte(static_cast<uint8_t>(value), room);
  std::string text = "$";
  text.append(room, static_cast<size_t>(end - room));
  return text;
}

std::string NameText(const OperandName& name, uint16_t value, std::span<const std::string> given) {
  if (name.offset != 0 || name.kind > NameKind::kGiven) {
    char room[kStatementRoom];
    const char* end = RenderModelName(name, value, room, given);
    return std::string(room, static_cast<size_t>(end - room));
  }
  switch (name.kind) {
    case NameKind::kGiven: return given[static_cast<size_t>(name.index)];
    case NameKind::kRomRoutine: return std::string(RomRoutines[static_cast<size_t>(name.index)].name);
    case NameKind::kRomCall: return std::string(RomCallNames[static_cast<size_t>(name.index)]);
    case NameKind::kRamName: return std::string(RamNames[static_cast<size_t>(name.index)].name);
    case NameKind::kLabel:
    case NameKind::kData:
    case NameKind::kConstant: {
      char room[32];
      const char* end = RenderEntryName(name.kind, name.index, room);
      return std::string(room, static_cast<size_t>(end - room));
    }
    default: return HexText(value, true);
  }
}

std::string HexByteItems(std::span<const uint8_t> bytes) {
  std::string items;
  AppendHexByteItems(items, 0, bytes);
  return items;
}

}  // namespace velkor
