// The complete instruction set of --all-instructions: a superset of the
// default table, the flows of its new forms and the forms written as .db.
#include "velkor/isa/complete_instruction_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor::test {
namespace {

const Decoder kComplete(0x10000, InstructionSet::kComplete);

// The statement and its comment, as the listing writes them.
std::string Text(const Bytes& bytes) {
  const Instruction instruction = kComplete.Decode(bytes, 0);
  if (instruction.isDataByte()) return StatementText(instruction, OperandNames{});
  char room[kStatementRoom];
  const char* end = RenderComment(instruction, RenderStatement(instruction, OperandNames{}, room));
  return std::string(room, static_cast<size_t>(end - room));
}

// Every row of the default table is in the complete set with the same
// bytes, length and text, so that the two listings differ only where the
// default table has no row.
TEST(CompleteInstructionSet, HoldsEveryDefaultRowUnchanged) {
  for (const InstructionForm& row : InstructionForms) {
    const InstructionForm* same =
        IsPrefixByte(row.opcode) ? CompletePrefixedForm(row.opcode, row.secondOpcode)
                                 : &CompleteUnprefixedForm(row.opcode);
    ASSERT_NE(same, nullptr) << std::hex << int{row.opcode} << " " << int{row.secondOpcode};
    EXPECT_EQ(same->length, row.length);
    EXPECT_EQ(same->mnemonic, row.mnemonic);
    EXPECT_EQ(same->operandTemplate, row.operandTemplate);
    EXPECT_FALSE(same->writtenAsBytes);
  }
  for (int group = 0; group < 32; ++group) {
    const auto fourth = static_cast<uint8_t>(group << 3 | 6);
    for (const uint8_t prefix : {0xDD, 0xFD}) {
      const InstructionForm& ours = IndexedBitForm(prefix, fourth);
      if (ours.mnemonic == "!!!!!") continue;  // SLL (IX+d): only the complete set names it
      const InstructionForm& complete = CompleteIndexedBitForm(prefix, fourth);
      EXPECT_EQ(complete.mnemonic, ours.mnemonic);
      EXPECT_EQ(complete.operandTemplate, ours.operandTemplate);
    }
  }
}

struct FormCase {
  Bytes bytes;
  std::string text;
  Flow flow;
};

TEST(CompleteInstructionSet, TextsAndFlowsOfTheNewForms) {
  const FormCase cases[] = {
      {{0xCB, 0x6F}, "BIT     5,A", Flow::kFallsThrough},
      {{0xCB, 0xFF}, "SET     7,A", Flow::kFallsThrough},  // second byte FF
      {{0xCB, 0x37}, "SLL     A", Flow::kFallsThrough},
      {{0xDD, 0x72, 0x05}, "LD      (IX+$05),D", Flow::kFallsThrough},
      {{0xFD, 0x65}, "LD      IYH,IYL", Flow::kFallsThrough},
      {{0xDD, 0xCB, 0xFE, 0x11}, "RL      (IX+$fe),C", Flow::kFallsThrough},
      {{0xFD, 0xCB, 0x05, 0x36}, "SLL     (IY+$05)", Flow::kFallsThrough},
      {{0xED, 0x70}, "IN      F,(C)", Flow::kFallsThrough},
      {{0xED, 0x71}, "OUT     (C),0", Flow::kFallsThrough},
      {{0xED, 0x45}, "RETN    ", Flow::kReturns},
      {{0xED, 0x4D}, "RETI    ", Flow::kReturns},
      {{0xDD, 0xE9}, "JP      (IX)", Flow::kEnds},
      {{0xFD, 0xE9}, "JP      (IY)", Flow::kEnds},
      // no GNU as text makes these bytes: .db with the instruction beside
      {{0xED, 0x4C}, ".db     $ed,$4c ; NEG", Flow::kFallsThrough},
      {{0xED, 0x55}, ".db     $ed,$55 ; RETN", Flow::kReturns},
      {{0xED, 0x63, 0x34, 0x12}, ".db     $ed,$63,$34,$12 ; LD      ($1234),HL", Flow::kFallsThrough},
      {{0xDD, 0xCB, 0x05, 0x40}, ".db     $dd,$cb,$05,$40 ; BIT     0,(IX+$05)", Flow::kFallsThrough},
      // the Z180 forms of the default table stay
      {{0xED, 0x74, 0x20}, "TSTIO   $20", Flow::kFallsThrough},
  };
  for (const FormCase& c : cases) {
    const Instruction instruction = kComplete.Decode(c.bytes, 0);
    ASSERT_FALSE(instruction.isDataByte()) << c.text;
    EXPECT_EQ(instruction.length, c.bytes.size()) << c.text;
    EXPECT_EQ(Text(c.bytes), c.text);
    EXPECT_EQ(instruction.flow, c.flow) << c.text;
  }
}

// The registers a new form names are read from its template, as for the
// default rows.
TEST(CompleteInstructionSet, FormsNameTheirRegisters) {
  const auto registers = [](const Bytes& bytes) {
    const InstructionForm& form = *kComplete.Decode(bytes, 0).form;
    std::vector<std::pair<Register, bool>> named;
    for (unsigned i = 0; i < form.registerCount; ++i) {
      named.emplace_back(form.registers[i].name, form.registers[i].indirect);
    }
    return named;
  };
  using R = std::vector<std::pair<Register, bool>>;
  EXPECT_EQ(registers({0xFD, 0x65}), (R{{Register::kIYH, false}, {Register::kIYL, false}}));
  EXPECT_EQ(registers({0xED, 0x70}), (R{{Register::kF, false}, {Register::kC, true}}));
  EXPECT_EQ(registers({0xDD, 0xCB, 0x05, 0x10}), (R{{Register::kIX, true}, {Register::kB, false}}));
}

// A prefix before an opcode that it does not change is no instruction: the
// prefix is a data byte, as in the default listing.
TEST(CompleteInstructionSet, PrefixWithoutAFormIsADataByte) {
  for (const Bytes& bytes : {Bytes{0xDD, 0x00}, Bytes{0xFD, 0x41}, Bytes{0xED, 0x00}, Bytes{0xED, 0x77},
                             Bytes{0xDD, 0xDD}, Bytes{0xDD, 0x76}}) {
    const Instruction instruction = kComplete.Decode(bytes, 0);
    EXPECT_TRUE(instruction.isDataByte()) << Text(bytes);
    EXPECT_EQ(instruction.length, 1);
  }
}

// Without the option the default table decodes, as before.
TEST(CompleteInstructionSet, OnlyWithTheOption) {
  const Bytes bytes = {0xCB, 0x6F, 0xC9};
  EXPECT_NE(Disassemble(bytes, {"/D", "/N"}).listing.find(".db     $cb"), std::string::npos);
  const std::string listing = Disassemble(bytes, {"/D", "/N", "--all-instructions"}).listing;
  EXPECT_NE(listing.find("    BIT     5,A\r\n    RET     \r\n"), std::string::npos) << listing;
}

}  // namespace
}  // namespace velkor::test
