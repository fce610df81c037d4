// The only maker of statement text: an Instruction with the names chosen
// for its operands becomes the statement of its line, and table entries
// become their names. Everything is written straight into the caller's
// room (the output buffer's spare space), which must hold kStatementRoom.
#pragma once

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

namespace velkor {

// More than the longest statement with its comment: a mnemonic field, a
// template of 15 characters, two names and a port's description (or, for a
// form written as bytes, five bytes and the instruction in hex).
inline constexpr size_t kStatementRoom = 160;

// The mnemonic padded to 8 columns, then the operands; a ROM_CALL or a
// relative call replaces the whole statement with its ZShell macro.
char* RenderStatementWithOperands(const Instruction& instruction, const OperandNames& names,
                                  char* at);
// The same, where operands of NameKind::kGiven are written as given[index]
// (the program's model with the user's names). Kept apart so that the
// default listing's path has no case for them.
char* RenderStatementWithGivenNames(const Instruction& instruction, const OperandNames& names,
                                    char* at, std::span<const std::string> given);
// Most statements have no operand: the padded mnemonic and the template's
// text, two fixed-size copies (the room allows for the blocks' tails). A
// form written as bytes takes the general path.
inline char* RenderStatement(const Instruction& instruction, const OperandNames& names, char* at) {
  const InstructionForm& form = *instruction.form;
  if (!form.textOnly) {
    return RenderStatementWithOperands(instruction, names, at);
  }
  std::memcpy(at, form.mnemonicField.data(), kMnemonicField);
  std::memcpy(at + kMnemonicField, form.templateText.data(), kTemplateCopy);
  return at + kMnemonicField + form.operands.pieces[0].literalLength;
}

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

// A word, address or target operand of the default listing by its name:
// in hex ("$" and four digits), by a TI-85 or ZShell name, or by an entry.
char* RenderWordName(const OperandName& name, uint16_t value, char* at);

// "Label", "Data" or "Const" and the entry's index (for operands and for
// the label lines alike).
char* RenderEntryName(NameKind kind, int32_t index, char* at);

// Formatting pieces that the layouts share.
char* RenderHexByte(uint8_t byte, char* at);
char* RenderHexWord(uint16_t word, char* at);
char* RenderDecimal(uint32_t value, char* at);

}  // namespace velkor
