/*
 * Turns decoded instructions and runs of data into listing text. The char* functions write at the
 * position given and return the end of what they wrote, so calls chain; none adds a terminator or
 * checks the room, which is the caller's duty. The statement entry points differ only in the name
 * writer they hand to RenderAnyStatement, which first asks the override table and otherwise lets
 * RenderFormText put the operands between the form's blocks. The data functions build a
 * std::string instead, with shared item writers that place the commas from the offset where the
 * items begin.
 */
#include "velkor/output/renderer.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

// Holds the two digits of n at 2n and 2n + 1, leading zero included: 42 puts '4' at 84 and '2' at
// 85, and 7 is stored as "07".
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

// The names that only the model's listing has, with their offsets.
char* RenderModelName(const OperandName& name, uint16_t value, char* at,
                      std::span<const std::string> given) {
  // The cast comes before the kind is known. For kHere the index is a signed distance and may wrap
  // to a huge row, so row may be used only in the cases where the index is a table position.
  const auto row = static_cast<size_t>(name.index);
  switch (name.kind) {
    case NameKind::kGiven:
    case NameKind::kOuterName: at = Put(given[row], at); break;
    // Here the index is no table row but the number to print: 0x8a3c gives "Var8a3c".
    case NameKind::kVariable:
      at = Put("Var", at);
      at = RenderHexWord(static_cast<uint16_t>(name.index), at);
      break;
    case NameKind::kKeyCode: at = Put(KeyCodes[row].name, at); break;
    case NameKind::kFlagByte: at = Put(FlagBytes[row].name, at); break;
    case NameKind::kSystemFlag: at = Put(SystemFlags[row].name, at); break;
    // The kinds both listings share are written by the default listing's function; control still
    // comes back here so that an offset can follow the name.
    default: at = RenderWordName(name, value, at); break;
  }
  // The sign is written by hand because RenderDecimal takes an unsigned value: an offset of -3
  // adds "-3", and an offset of 0 adds nothing.
  if (name.offset == 0) return at;
  *at++ = name.offset < 0 ? '-' : '+';
  return RenderDecimal(static_cast<uint32_t>(name.offset < 0 ? -name.offset : name.offset), at);
}

// How the operands of a statement are written: the default listing's
// names, or the model's (given: the map's names).
// Each writes an operand of the template (operator()), a name standing
// alone (Name: a macro's argument, a flag) and is told of a number that an
// override writes itself (Number).
struct DefaultNames {
  char* operator()(const Operand& operand, const OperandName& name, char* at) const {
    return RenderDefaultOperand(operand, name, at);
  }
  char* Name(const OperandName& name, uint16_t value, char* at) const {
    return RenderWordName(name, value, at);
  }
  // The override has already written the digits itself, so there is nothing left to write; only
  // the writer that keeps spans has a use for this call.
  void Number(const char*, const char*, uint16_t) const {}
};

struct ModelNames {
  // A view of strings owned by the caller: they must outlive the writer, and the index of every
  // kGiven or kOuterName must lie inside it.
  std::span<const std::string> given;
  char* operator()(const Operand& operand, const OperandName& name, char* at) const {
    // A byte without a name is the default listing's; any other operand
    // may have a name of the model's.
    if (IsByteOperand(operand.kind) && name.kind == NameKind::kHex) {
      return RenderDefaultOperand(operand, name, at);
    }
    return RenderModelName(name, operand.value, at, given);
  }
  char* Name(const OperandName& name, uint16_t value, char* at) const {
    return RenderModelName(name, value, at, given);
  }
  void Number(const char*, const char*, uint16_t) const {}
};

// The model's names, with the span of every operand's text kept.
struct ModelNamesWithSpans {
  ModelNames names;
  // Where the statement begins; span positions are counted from here, not from the start of the
  // output buffer.
  const char* statement;
  OperandSpans* spans;
  void Keep(const char* from, const char* to, OperandRole role, uint16_t value) const {
    // Position and length are narrowed to one byte each, which holds as long as a statement stays
    // within kStatementRoom (160). Raising that above 255 would need a wider span type.
    spans->Add({static_cast<uint8_t>(from - statement), static_cast<uint8_t>(to - from), role, value});
  }
  char* operator()(const Operand& operand, const OperandName& name, char* at) const {
    // The operand is written first, since its length is known only from the end that comes back.
    char* const end = names(operand, name, at);
    Keep(at, end, RoleOf(name.kind), operand.value);
    return end;
  }
  char* Name(const OperandName& name, uint16_t value, char* at) const {
    char* const end = names.Name(name, value, at);
    Keep(at, end, RoleOf(name.kind), value);
    return end;
  }
  void Number(const char* from, const char* to, uint16_t value) const {
    Keep(from, to, OperandRole::kNumber, value);
  }
};

// ---- The overrides: statements that are not their form's text ----

// ".db" and the instruction's bytes, for a form that GNU as would
// assemble to other bytes (its comment gives the instruction).
bool IsWrittenAsBytes(const Instruction& instruction, const OperandNames&) {
  return instruction.form->writtenAsBytes;
}
template <class Names>
char* RenderAsBytes(const Instruction& instruction, const OperandNames&, char* at, Names) {
  at = Put(".db     ", at);
  // The second bound keeps the loop inside the bytes array whatever length the instruction claims.
  // Bytes ed and 70 give ".db     $ed,$70".
  for (unsigned i = 0; i < instruction.length && i < kMaxInstructionBytes; ++i) {
    if (i != 0) *at++ = ',';
    *at++ = '$';
    at = RenderHexByte(instruction.bytes[i], at);
  }
  return at;
}

// ZShell's ROM_CALL(name), or ROM_CALL($nn) for a number without a name.
bool IsRomCall(const Instruction& instruction, const OperandNames&) {
  // The count is tested first so that a form without operands is never judged by what operands[0]
  // happens to hold.
  return instruction.form->operandCount != 0 &&
         instruction.operands[0].kind == OperandKind::kRomCallNumber;
}
template <class Names>
char* RenderRomCall(const Instruction& instruction, const OperandNames& names, char* at,
                    Names writeName) {
  at = Put("ROM_CALL(", at);
  const uint16_t number = instruction.operands[0].value;
  if (names[0].kind == NameKind::kRomCall) {
    at = writeName.Name(names[0], number, at);
  } else {
    // Taken before the dollar sign, so that the span covers it: an unnamed 0x1f gives
    // "ROM_CALL($1f)" with a span at 9 of length 3.
    char* const start = at;
    *at++ = '$';
    at = RenderHexByte(static_cast<uint8_t>(number), at);
    writeName.Number(start, at, number);
  }
  *at++ = ')';
  return at;
}

// A relative call's entry with its target in parentheses: CALL_Z(Label3).
bool IsRelativeCall(const Instruction& instruction, const OperandNames&) {
  return instruction.form->operandCount != 0 &&
         instruction.operands[0].kind == OperandKind::kRelativeCall;
}
template <class Names>
char* RenderRelativeCall(const Instruction& instruction, const OperandNames& names, char* at,
                         Names writeName) {
  const Operand& operand = instruction.operands[0];
  // The macro's name comes from the operand's entry, while the operand's value is the target
  // written in the parentheses.
  at = Put(RelativeEntries[operand.entry].name, at);
  *at++ = '(';
  at = writeName.Name(names[0], operand.value, at);
  *at++ = ')';
  return at;
}

// BIT, SET or RES of a system flag by name (only the model names flags):
// "BIT     textInverse,(IY+textFlags)".
bool IsFlagOperation(const Instruction&, const OperandNames& names) {
  // Only the second name is looked at, not the form, so whoever fills the names must give
  // kSystemFlag to bit operations alone.
  return names[1].kind == NameKind::kSystemFlag;
}
template <class Names>
char* RenderFlagOperation(const Instruction& instruction, const OperandNames& names, char* at,
                          Names writeName) {
  at = Put(instruction.form->text.mnemonicField(), at);
  // The second name is written before the first, so spans are kept in the order of the text: in
  // "BIT     textInverse,(IY+textFlags)" the flag stands at 8 and the flag byte at 24. The flag
  // has no operand value of its own to pass, hence the 0.
  at = writeName.Name(names[1], 0, at);
  at = Put(",(IY+", at);
  at = writeName.Name(names[0], instruction.operands[0].value, at);
  *at++ = ')';
  return at;
}

// The table of overrides, in the order they are asked.
template <class Names>
struct StatementOverride {
  bool (*applies)(const Instruction&, const OperandNames&);
  char* (*render)(const Instruction&, const OperandNames&, char*, Names);
};

// The first entry that applies wins. Forms written as bytes come first, so no name given to an
// operand can turn them back into a mnemonic or a macro.
template <class Names>
constexpr StatementOverride<Names> kStatementOverrides[] = {
    {IsWrittenAsBytes, RenderAsBytes<Names>},
    {IsRomCall, RenderRomCall<Names>},
    {IsRelativeCall, RenderRelativeCall<Names>},
    {IsFlagOperation, RenderFlagOperation<Names>},
};

// The statement by its override, if one applies; else by its form's text.
template <class Names>
char* RenderAnyStatement(const Instruction& instruction, const OperandNames& names, char* at,
                         Names writeName) {
  for (const StatementOverride<Names>& entry : kStatementOverrides<Names>) {
    if (entry.applies(instruction, names)) return entry.render(instruction, names, at, writeName);
  }
  // Also reached when the caller expected an override and no entry applied.
  return RenderFormText(instruction, names, at, writeName);
}

}  // namespace

char* RenderWordName(const OperandName& name, uint16_t value, char* at) {
  const auto row = static_cast<size_t>(name.index);
  switch (name.kind) {
    case NameKind::kHex: return RenderHexOperand(value, at);
    case NameKind::kRamName: return Put(RamNames[row].name, at);
    case NameKind::kRomRoutine: return Put(RomRoutines[row].name, at);
    case NameKind::kRomCall: return Put(RomCallNames[row], at);
    // The index is the signed distance from the current address: -5 gives "$-5" and 0 gives "$+0".
    case NameKind::kHere:
      *at++ = '$';
      *at++ = name.index < 0 ? '-' : '+';
      return RenderDecimal(static_cast<uint32_t>(name.index < 0 ? -name.index : name.index), at);
    // Labels, data and constants end up here; a kind that RenderEntryName has no prefix for would
    // come out as its bare index.
    default: return RenderEntryName(name.kind, name.index, at);
  }
}

char* RenderHexByte(uint8_t byte, char* at) {
  std::memcpy(at, &kHexPairs[2u * byte], 2);
  return at + 2;
}

char* RenderHexWord(uint16_t word, char* at) {
  // High byte first, as the number is read and not as it lies in memory: 0x1a2b gives "1a2b".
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
  // The value is split into two pairs: 1234 into 12 and 34, 507 into 5 and 07. The upper part
  // loses its leading zero.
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
    // The lower pair is copied whole, because its leading zero counts once a higher digit stands
    // before it: 507 needs the "07".
    std::memcpy(at, &kDecimalPairs[2 * low], 2);
    return at + 2;
  }
  // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first and then
  // copied out in reverse.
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
    // Eight bytes are copied but the position moves on by five, so the number overwrites the
    // padding zeros or leaves them past the returned end. The room must therefore hold eight bytes
    // even for "Label3", and each literal must stay eight bytes with its terminator.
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
  // The index must not be negative: the cast would turn it into a very large number.
  return RenderDecimal(static_cast<uint32_t>(index), at);
}

// RenderStatement comes here once HasStatementOverride says yes, and the table is then asked which
// entry it is. A new override for the default listing must also pass that inline test, or its
// statements would keep their form's text.
char* RenderOverriddenStatement(const Instruction& instruction, const OperandNames& names,
                                char* at) {
  return RenderAnyStatement(instruction, names, at, DefaultNames{});
}

char* RenderStatementWithGivenNames(const Instruction& instruction, const OperandNames& names,
                                    char* at, std::span<const std::string> given) {
  // No quick test comes before the table here, since a flag's name can override a form that the
  // default listing never does.
  return RenderAnyStatement(instruction, names, at, ModelNames{given});
}

char* RenderStatementWithSpans(const Instruction& instruction, const OperandNames& names,
                               char* at, std::span<const std::string> given, OperandSpans& spans) {
  // Emptied first, so that a caller can use one object for statement after statement without
  // collecting old spans.
  spans = {};
  return RenderAnyStatement(instruction, names, at, ModelNamesWithSpans{{given}, at, &spans});
}

// The instruction as its form writes it, every operand in hex.
char* RenderInstructionComment(const Instruction& instruction, char* at) {
  at = Put(" ; ", at);
  char* const text = at;
  // The form's text is asked for directly: going through the overrides would write the ".db" bytes
  // a second time. The empty names make each operand come out in hex.
  at = RenderFormText(instruction, OperandNames{}, at, DefaultNames{});
  while (at > text && at[-1] == ' ') --at;  // the mnemonic field's blanks
  return at;
}

char* RenderPortComment(const Instruction& instruction, char* at) {
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    // Operands that are no port, and port numbers past the end of the table, add nothing, so the
    // position may come back unchanged.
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
  // Pads with blanks up to the field, but would cut a directive longer than the field.
  text.resize(kMnemonicField, ' ');
  text += items;
  return text;
}

namespace {

// The items appended to text, whose items start at `items` (a comma
// before each one but the first).
void AppendHexByteItems(std::string& text, size_t items, std::span<const uint8_t> bytes) {
  // Grows the string to the most it can need, four characters a byte (comma, dollar, two digits),
  // writes in place and trims at the end. Bytes 3e and 41 in an empty list reserve 8 and keep the
  // 7 of "$3e,$41".
  const size_t start = text.size();
  text.resize(start + 4 * bytes.size());
  char* at = text.data() + start;
  for (const uint8_t byte : bytes) {
    // Compared with where the items begin, not where this call began, so bytes added after earlier
    // items get their comma too.
    if (at != text.data() + items) *at++ = ',';
    *at++ = '$';
    at = RenderHexByte(byte, at);
  }
  text.resize(static_cast<size_t>(at - text.data()));
}

// A double quote would end the string; GNU as takes a single one inside it.
bool Quotable(uint8_t byte) { return byte >= 32 && byte <= 126 && byte != '"'; }

// Gathers quotable bytes into strings and writes the others as decimal numbers: A, a double quote
// and B give "A",34,"B", and Hi with its zero gives "Hi",0.
void AppendStringItems(std::string& text, size_t items, std::span<const uint8_t> bytes) {
  bool quoted = false;
  for (const uint8_t byte : bytes) {
    if (Quotable(byte)) {
      if (!quoted) text += text.size() == items ? "\"" : ",\"";
      quoted = true;
      text += static_cast<char>(byte);
      continue;
    }
    // A number cannot stand inside the quotes, so an open string is closed first; the next
    // quotable byte opens a new one.
    if (quoted) text += '"';
    quoted = false;
    if (text.size() != items) text += ',';
    char digits[3];
    const auto end = std::to_chars(digits, digits + sizeof digits, byte).ptr;
    text.append(digits, static_cast<size_t>(end - digits));
  }
  // Bytes that end in a quotable one leave the string open.
  if (quoted) text += '"';
}

}  // namespace

// The statement is built in one string: a data line makes no other.
std::string DataStatementText(DataForm form, std::span<const uint8_t> bytes,
                              std::string_view wordName, size_t textLength) {
  std::string text(form == DataForm::kWord ? ".dw" : ".db");
  // No byte takes more than four characters, be it a comma and three digits or a comma and one
  // quoted character, so the text fits without growing again.
  text.reserve(kMnemonicField + 4 * bytes.size() + wordName.size() + 4);
  text.resize(kMnemonicField, ' ');
  const size_t items = text.size();
  switch (form) {
    case DataForm::kBytes: AppendHexByteItems(text, items, bytes); break;
    case DataForm::kText: AppendStringItems(text, items, bytes); break;
    // Needs at least one byte, the length, which is written as a number even if it is printable:
    // 02 followed by Hi gives 2,"Hi".
    case DataForm::kLengthPrefixed: {
      char digits[3];
      const auto end = std::to_chars(digits, digits + sizeof digits, bytes[0]).ptr;
      text.append(digits, static_cast<size_t>(end - digits));
      if (bytes.size() > 1) {
        text += ',';
        // The comma is already written, so the current end is passed as the start of the items;
        // otherwise a second comma would follow.
        AppendStringItems(text, text.size(), bytes.subspan(1));
      }
      break;
    }
    case DataForm::kWord: text += wordName; break;
    // Both parts must have bytes, since the comma between them is written regardless, and
    // textLength may not exceed the byte count. A, B, 0, 5 with a textLength of 2 gives
    // "AB",$00,$05.
    case DataForm::kRecord:
      AppendStringItems(text, items, bytes.first(textLength));
      text += ',';
      AppendHexByteItems(text, text.size(), bytes.subspan(textLength));
      break;
  }
  return text;
}

std::string HexText(uint16_t value, bool word) {
  // Four digits at most and no terminator, so the length has to come from the returned end.
  // Without word, the upper byte is dropped.
  char room[5];
  const char* end = word ? RenderHexWord(value, room) : RenderHexByte(static_cast<uint8_t>(value), room);
  std::string text = "$";
  text.append(room, static_cast<size_t>(end - room));
  return text;
}

std::string NameText(const OperandName& name, uint16_t value, std::span<const std::string> given) {
  // Depends on the order of NameKind: kinds after kGiven go to RenderModelName, as does a name
  // with an offset. A kind placed before kGiven without a case below would be written as its value
  // in hex.
  if (name.offset != 0 || name.kind > NameKind::kGiven) {
    // The name and its offset together must fit in this room; the plain names below are copied
    // straight from their tables.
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
    // Four digits even for a small value: 5 gives "$0005".
    default: return HexText(value, true);
  }
}

std::string HexByteItems(std::span<const uint8_t> bytes) {
  std::string items;
  // The string holds items alone, with no directive before them, so they start at 0.
  AppendHexByteItems(items, 0, bytes);
  return items;
}

}  // namespace velkor
