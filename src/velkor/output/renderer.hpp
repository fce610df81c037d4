// Statement text. Every statement is made from its form's FormText (the
// form's own text in blocks, taken apart once at compile time) with its
// operands written between the blocks, for both instruction tables, every
// layout and both listings. A few statements are written otherwise, as an
// assembler printer keeps an alias table beside its instruction strings:
// the overrides (renderer.cpp's kStatementOverrides) are the ZShell macros
// ROM_CALL(name) and the relative calls, the forms written as bytes and
// the BIT, SET and RES of a system flag by its name; the names of the
// program's model (a map's names, variables, key codes, flag bytes) are
// the other way of writing an operand. Byte against word is
// IsByteOperand's answer, asked in RenderDefaultOperand and
// WritesOperandsInHex alone. The layouts around the statement are the
// listing writer's (which keeps some of its lines to write them again:
// they are this text, copied); names that stand alone (label lines, .dw
// items, the views) come from NameText. The page makes no statement text:
// it is shown the listing's lines as written, with what the writer knows
// of each (LineFacts).
//
// Everything is written straight into the caller's room (the output
// buffer's spare space), which must hold kStatementRoom.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "velkor/analysis/data_shapes.hpp"
#include "velkor/isa/instruction.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/output/listing_sink.hpp"

namespace velkor {

// More than the longest statement with its comment: a mnemonic field, a
// template of 15 characters, two names and a port's description (or, for a
// form written as bytes, five bytes and the instruction in hex), and the
// tail of a fixed-size copy.
inline constexpr size_t kStatementRoom = 160;

// Formatting pieces that the statements and the layouts share: the two
// hex digits of every byte, in order.
inline constexpr std::array<char, 512> kHexPairs = [] {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 15];
  }
  return pairs;
}();
char* RenderHexByte(uint8_t byte, char* at);
char* RenderHexWord(uint16_t word, char* at);
char* RenderDecimal(uint32_t value, char* at);

// A word, address or target operand of the default listing by its name:
// in hex ("$" and four digits), by a TI-85 or ZShell name, or by an entry.
char* RenderWordName(const OperandName& name, uint16_t value, char* at);

// "Label", "Data" or "Const" and the entry's index (for operands and for
// the label lines alike).
char* RenderEntryName(NameKind kind, int32_t index, char* at);

// An operand as the default listing writes it: a byte in hex, anything
// else by its name (a word without one in hex too).
[[gnu::always_inline]] inline char* RenderDefaultOperand(const Operand& operand,
                                                         const OperandName& name, char* at) {
  if (IsByteOperand(operand.kind)) {
    *at = '$';
    return RenderHexByte(static_cast<uint8_t>(operand.value), at + 1);
  }
  if (name.kind == NameKind::kHex) {
    *at = '$';
    return RenderHexWord(operand.value, at + 1);
  }
  return RenderWordName(name, operand.value, at);
}

// Whether the default listing writes every operand of the statement as a
// number in hex (RenderDefaultOperand): then the statements of its form
// differ in their digits alone.
[[gnu::always_inline]] inline bool WritesOperandsInHex(const Instruction& instruction,
                                                       const OperandNames& names) {
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    if (!IsByteOperand(instruction.operands[i].kind) && names[i].kind != NameKind::kHex) {
      return false;
    }
  }
  return true;
}

// The form's text with the operands written by writeOperand(operand, name,
// at) between its blocks: three fixed-size copies at most.
template <class WriteOperand>
[[gnu::always_inline]] inline char* RenderFormText(const Instruction& instruction,
                                                   const OperandNames& names, char* at,
                                                   WriteOperand writeOperand) {
  const InstructionForm& form = *instruction.form;
  const FormText& text = form.text;
  std::memcpy(at, text.head.data(), FormText::kHeadCopy);
  at += text.headLength();
  if (form.operandCount == 0) return at;
  at = writeOperand(instruction.operands[0], names[0], at);
  if (form.operandCount == 2) {
    std::memcpy(at, text.middle.data(), FormText::kBlockCopy);
    at = writeOperand(instruction.operands[1], names[1], at + text.middleLength());
  }
  std::memcpy(at, text.tail.data(), FormText::kBlockCopy);
  return at + text.tailLength();
}

// Whether one of the overrides writes the statement of the default
// listing: a form written as bytes, or a call that ZShell's macros name
// (the decoder gives its operand a ZShell kind). Most forms are never
// overridden, which one test on the form tells.
[[gnu::always_inline]] inline bool HasStatementOverride(const Instruction& instruction) {
  const InstructionForm& form = *instruction.form;
  return form.mayBeOverridden &&
         (form.writtenAsBytes || instruction.operands[0].kind >= OperandKind::kRomCallNumber);
}
// The statement of an override, with the default listing's names.
char* RenderOverriddenStatement(const Instruction& instruction, const OperandNames& names,
                                char* at);

// The statement of an instruction of the default listing: the mnemonic
// padded to 8 columns, then the operands.
[[gnu::always_inline]] inline char* RenderStatement(const Instruction& instruction,
                                                    const OperandNames& names, char* at) {
  if (HasStatementOverride(instruction)) [[unlikely]] {
    return RenderOverriddenStatement(instruction, names, at);
  }
  return RenderFormText(instruction, names, at, RenderDefaultOperand);
}

// The same for the program's model (--trace, --map), where operands of
// NameKind::kGiven are written as given[index] and the model's own names
// (with their offsets, variables, key codes, flags) take part; a BIT, SET
// or RES of a system flag names it.
char* RenderStatementWithGivenNames(const Instruction& instruction, const OperandNames& names,
                                    char* at, std::span<const std::string> given);

// The same, with where each operand's text stands in the statement and
// what it names: for a sink that marks up operands by what they name (the
// page still looks the names of a statement up in its table).
char* RenderStatementWithSpans(const Instruction& instruction, const OperandNames& names,
                               char* at, std::span<const std::string> given, OperandSpans& spans);

// The trailing comment of the line, with its own separator: the
// description of a port number of IN and OUT; for a form that GNU as cannot
// assemble to its bytes, which the statement writes as ".db" and the bytes,
// the instruction with its operands in hex; nothing for other instructions
// (the instruction has a form).
char* RenderPortComment(const Instruction& instruction, char* at);
char* RenderInstructionComment(const Instruction& instruction, char* at);
inline char* RenderComment(const Instruction& instruction, char* at) {
  const InstructionForm& form = *instruction.form;
  if (!form.hasComment) return at;
  return form.hasPort ? RenderPortComment(instruction, at) : RenderInstructionComment(instruction, at);
}

// ".db", the field's blanks and the byte in hex.
char* RenderDataByte(uint8_t byte, char* at);

// The data statements of a traced listing: the directive (".db", ".dw")
// padded to the mnemonic field, then its items.
std::string DataStatementText(std::string_view directive, std::string_view items);
// A data statement of the model's over its bytes; a word is written as
// wordName, a record's first textLength bytes as text.
std::string DataStatementText(DataForm form, std::span<const uint8_t> bytes,
                              std::string_view wordName, size_t textLength = 0);
// A name as the listing writes it (label lines, .dw items, the views):
// given[index] for a name of the user's map; an operand without a name as
// "$" and four hex digits.
std::string NameText(const OperandName& name, uint16_t value, std::span<const std::string> given);
// "$1a2b", or "$1a" for a byte.
std::string HexText(uint16_t value, bool word);
// Bytes as ".db" items in hex: $3e,$41.
std::string HexByteItems(std::span<const uint8_t> bytes);

}  // namespace velkor
