#include "velkor/output/renderer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support.hpp"
#include "velkor/isa/complete_instruction_set.hpp"
#include "velkor/isa/decoder.hpp"

namespace velkor::test {
namespace {

// RenderDecimal returns the position just past the last digit, so subtracting room gives the
// length: 3 for 105. A uint32_t needs at most ten digits, which fit in the 16 bytes.
std::string Decimal(uint32_t value) {
  char room[16];
  return std::string(room, static_cast<size_t>(RenderDecimal(value, room) - room));
}

// Names take their index in decimal without leading zeros, at any length.
TEST(Renderer, DecimalOfEveryLength) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},       {9, "9"},       {10, "10"},       {99, "99"},
      {100, "100"},   {105, "105"},   {999, "999"},     {1000, "1000"},
      {1009, "1009"}, {9999, "9999"}, {10000, "10000"}, {4294967295u, "4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal(c.value), c.text) << c.value;
}

TEST(Renderer, EntryNames) {
  char room[32];
  EXPECT_EQ(std::string(room, RenderEntryName(NameKind::kLabel, 0, room)), "Label0");
  EXPECT_EQ(std::string(room, RenderEntryName(NameKind::kData, 1999, room)), "Data1999");
  EXPECT_EQ(std::string(room, RenderEntryName(NameKind::kConstant, 12, room)), "Const12");
}

// A data byte's statement carries no character comment: the layouts add it.
TEST(Renderer, StatementTextOfADataByteAndAnInstruction) {
  const Decoder decoder(0x10000);
  const uint8_t data[] = {0x9E};
  EXPECT_EQ(StatementText(decoder.Decode(data, 0), {}), ".db     $9e");
  const uint8_t in[] = {0xDB, 0x03};
  EXPECT_EQ(StatementText(decoder.Decode(in, 0), {}), "IN      A,($03)");
}

// The template read character by character, as its rows are written down:
// "#" and a placeholder letter is the next operand in hex ("#X" reads a
// byte that names none), "#" before any other character vanishes.
std::string TemplateWithOperands(const InstructionForm& form, const Instruction& instruction) {
  std::string text(form.mnemonic);
  text.resize(kMnemonicField, ' ');
  const std::string_view t = form.operandTemplate;
  unsigned next = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '#') {
      text += t[i];
      continue;
    }
    if (i + 1 == t.size()) break;
    const char letter = static_cast<char>(t[i + 1] & ~0x20);
    if (std::string_view("ABJWX").find(letter) == std::string_view::npos) continue;
    ++i;
    if (letter == 'X') continue;
    const Operand& operand = instruction.operands[next++];
    text += HexText(operand.value, !IsByteOperand(operand.kind));
  }
  return text;
}

// Every statement is its form's text with the operands between its blocks:
// for every form of both tables (the indexed bit operations too), the
// statement with its operands in hex is the template read by hand.
TEST(Renderer, EveryFormsStatementIsItsTemplate) {
  size_t checked = 0;
  const auto check = [&](const InstructionForm& form, const Decoder& decoder) {
    if (form.writtenAsBytes || form.mnemonic == "!!!!!") return;
    Bytes bytes = {form.opcode};
    if (form.secondOpcode != kNoSecondByte || IsPrefixByte(form.opcode)) {
      bytes.push_back(form.secondOpcode);
    }
    // Operands that name no ZShell entry: 0x9A34 is neither ROM_CALL nor
    // a relative entry.
    bytes.insert(bytes.end(), {0x34, 0x9A, 0x00, 0x00});
    if (form.isIndexedBit()) bytes[3] = static_cast<uint8_t>(form.opcode == 0xDD ? 0x46 : 0x4E);
    const Instruction instruction = decoder.Decode(bytes, 0x100);
    if (instruction.form != &form) return;  // an indexed form's fourth byte is fixed above
    EXPECT_EQ(StatementText(instruction, {}), TemplateWithOperands(form, instruction))
        << form.mnemonic << " " << form.operandTemplate;
    ++checked;
  };
  const Decoder defaultTable(0x10000);
  const Decoder complete(0x10000, InstructionSet::kComplete);
  for (const InstructionForm& form : InstructionForms) check(form, defaultTable);
  for (const InstructionForm& form : CompleteForms) check(form, complete);
  for (const uint8_t prefix : {0xDD, 0xFD}) {
    for (const uint8_t fourth : {0x46, 0x4E}) {
      check(IndexedBitForm(prefix, fourth), defaultTable);
      check(CompleteIndexedBitForm(prefix, fourth), complete);
    }
  }
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace velkor::test
