/*
 * Checks the disassembler's static instruction table from several sides: which opcode and
 * second-byte pairs have a row, and what text, length, registers and condition a row carries. Most
 * tests walk InstructionForms directly or through the small scanning helpers, so a fault in the
 * first-byte index cannot hide a fault in the rows. The index then gets its own test, which
 * compares each of its spans with a scan. The tests only read the table and share no other state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/isa/instruction_table.hpp"

namespace velkor {
namespace {

// A linear scan of the rows, independent of the first-byte index.
const InstructionForm* FindRow(uint8_t opcode, uint8_t sop) {
  for (const InstructionForm& row : InstructionForms) {
    // The first match wins, so a second row with the same pair would go unseen here. The total row
    // count checked further down is what exposes such a repeat.
    if (row.opcode == opcode && row.secondOpcode == sop) return &row;
  }
  return nullptr;
}

// Collects into a set, so the order of the rows does not matter and repeated rows collapse into
// one entry. The elements are int rather than uint8_t so that a failed comparison prints numbers,
// not characters.
std::set<int> SecondBytesOf(uint8_t prefix) {
  std::set<int> s;
  for (const InstructionForm& row : InstructionForms) {
    // A row for the bare prefix byte is skipped here; the test of the unprefixed group is the one
    // that rejects it.
    if (row.opcode == prefix && row.secondOpcode != kNoSecondByte) s.insert(row.secondOpcode);
  }
  return s;
}

// Joins mnemonic and operands with one space, the form that the expected strings use. A row
// without operands gets no trailing space, so 0x76 gives "HALT" and not "HALT ".
std::string Text(const InstructionForm& row) {
  std::string s(row.mnemonic);
  if (!row.operandTemplate.empty()) s += " " + std::string(row.operandTemplate);
  return s;
}

// Takes an int because the callers count from 0 to 255 in an int, which a uint8_t loop variable
// could not do against a bound of 256.
bool IsPrefix(int b) { return b == 0xCB || b == 0xDD || b == 0xED || b == 0xFD; }

TEST(InstructionTable, UnprefixedGroupIsEveryByteButThePrefixesAnd9E) {
  std::set<int> expected;
  for (int b = 0; b < 256; ++b) {
    if (!IsPrefix(b) && b != 0x9E) expected.insert(b);
  }
  std::set<int> actual;
  for (const InstructionForm& row : InstructionForms) {
    if (row.secondOpcode == kNoSecondByte) actual.insert(row.opcode);
  }
  EXPECT_EQ(actual, expected);
  // 256 byte values less the four prefixes and 0x9E leave 251.
  EXPECT_EQ(actual.size(), 251u);
  // The set comparison already fails on a row for a bare prefix; this loop adds a message that
  // names the byte.
  for (int b = 0; b < 256; ++b) {
    if (IsPrefix(b)) {
      EXPECT_EQ(FindRow(static_cast<uint8_t>(b), kNoSecondByte), nullptr) << b;
    }
  }
}

TEST(InstructionTable, PrefixGroupsHoldExactlyTheListedSecondBytes) {
  const std::set<int> cb = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0E, 0x10, 0x11,
                            0x12, 0x13, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
                            0x20, 0x21, 0x23, 0x24, 0x27, 0x2F, 0x38, 0x39, 0x3A, 0x3C, 0x3F, 0x40,
                            0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x49, 0x4F, 0x56, 0x57, 0x5C,
                            0x5D, 0x5F, 0x66, 0x6E, 0x76, 0x77, 0x7C, 0x7D, 0x7E, 0x7F, 0x86, 0x87,
                            0x8F, 0x96, 0xA6, 0xAE, 0xC6, 0xC7, 0xCE, 0xCF, 0xDE};
  const std::set<int> dd = {0x09, 0x19, 0x21, 0x23, 0x2A, 0x2B, 0x36, 0x39, 0x46,
                            0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x70, 0x71, 0x74, 0x75,
                            0x77, 0x7E, 0xAE, 0xCB, 0xE1, 0xE5, 0xF9};
  const std::set<int> ed = {0x41, 0x42, 0x43, 0x44, 0x46, 0x47, 0x49, 0x4B, 0x4D, 0x51, 0x52,
                            0x53, 0x56, 0x59, 0x5A, 0x5B, 0x5E, 0x5F, 0x61, 0x62, 0x67, 0x69,
                            0x6F, 0x73, 0x74, 0x76, 0x79, 0x7B, 0x83, 0x8B, 0x93, 0x9B, 0xA0,
                            0xA2, 0xA8, 0xAA, 0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xBA, 0xBB};
  const std::set<int> fd = {0x21, 0x36, 0x77, 0xCB, 0xE1, 0xE5};
  // These three sizes check the lists above, not the table: a set drops repeated values, so a byte
  // typed twice in a list would show up as a smaller count.
  EXPECT_EQ(cb.size(), 69u);
  EXPECT_EQ(dd.size(), 25u);
  EXPECT_EQ(ed.size(), 43u);
  EXPECT_EQ(SecondBytesOf(0xCB), cb);
  EXPECT_EQ(SecondBytesOf(0xDD), dd);
  EXPECT_EQ(SecondBytesOf(0xED), ed);
  EXPECT_EQ(SecondBytesOf(0xFD), fd);
  // The groups add up to 251 + 69 + 25 + 43 + 6 = 394. Since the set comparisons cannot see a
  // repeated row, this total is what fails, at 395, when one is added. Adding or removing a row
  // means changing both its list and this number.
  EXPECT_EQ(InstructionForms.size(), 394u);
}

// Published instructions that the table leaves out on purpose: their bytes
// must come out as data.
TEST(InstructionTable, LeftOutInstructionsHaveNoRow) {
  // One first byte with the second bytes that must find no row after it. An unprefixed opcode is
  // written with kNoSecondByte as its only entry.
  struct Absent {
    uint8_t opcode;
    std::vector<uint8_t> sops;
  };
  const Absent absent[] = {
      {0x9E, {kNoSecondByte}},
      // RLC A, the SRA forms but SRA A, the undocumented 30-37.
      {0xCB,
       {0x07, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
        0x37}},
      {0xDD,
       {0x22, 0x29, 0x34, 0x35, 0x72, 0x73, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xB6, 0xBE, 0xE3, 0xE9}},
      // IN r,(C), RETN, ADC/SBC HL, LD R,A, LD A,I, LD HL via ED, CPI/CPD/CPDR, OUTI/OUTD,
      // and the Z180's IN0, OUT0, TST and MLT.
      {0xED, {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x78, 0x45, 0x4A, 0x6A, 0x7A,
              0x72, 0x4F, 0x57, 0x63, 0x6B, 0xA1, 0xA9, 0xB9, 0xA3, 0xAB, 0x00,
              0x01, 0x04, 0x38, 0x39, 0x3C, 0x4C, 0x5C, 0x6C, 0x7C, 0x64}},
      // The IY forms of the IX rows other than the six IY rows.
      {0xFD,
       {0x09, 0x19, 0x23, 0x2A, 0x2B, 0x39, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x70, 0x71, 0x74,
        0x75, 0x7E, 0xAE, 0xF9}},
  };
  for (const Absent& a : absent) {
    for (const uint8_t sop : a.sops) {
      // The int{} conversions matter: a uint8_t sent to a stream prints as a character, even with
      // std::hex set.
      EXPECT_EQ(FindRow(a.opcode, sop), nullptr) << std::hex << int{a.opcode} << " " << int{sop};
    }
  }
}

TEST(InstructionTable, NotableRowsReadExactly) {
  // An opcode without a prefix has 0xFF as its sop, so these entries depend on kNoSecondByte
  // having that value.
  struct Spot {
    uint8_t opcode, sop;
    std::string_view text;
    int len;
  };
  const Spot spots[] = {
      {0xCB, 0x40, "BIT 0,B", 2},
      {0xCB, 0x7E, "BIT 7,(HL)", 2},
      {0xCB, 0xDE, "SET 3,(HL)", 2},
      {0xCB, 0x5C, "BIT 3,H", 2},
      {0xCB, 0xCE, "SET 1,(HL)", 2},
      {0xCB, 0x2F, "SRA A", 2},
      {0x08, 0xFF, "EX AF,AF'", 1},
      {0x76, 0xFF, "HALT", 1},
      {0xC7, 0xFF, "RST 00H", 1},
      {0xFF, 0xFF, "RST 38H", 1},
      {0xE9, 0xFF, "JP (HL)", 1},
      {0xDB, 0xFF, "IN A,(#B)", 2},
      {0xD3, 0xFF, "OUT (#B),A", 2},
      {0xCD, 0xFF, "CALL #A", 3},
      {0xC4, 0xFF, "CALL NZ,#A", 3},
      {0x10, 0xFF, "DJNZ #J", 2},
      {0x22, 0xFF, "LD (#W),HL", 3},
      {0x11, 0xFF, "LD DE,#W", 3},
      {0xDD, 0x36, "LD (IX+#B),#B", 4},
      {0xFD, 0x36, "LD (IY+#B),#B", 4},
      {0xDD, 0xCB, "SET 0,(IX+#B)#X", 4},
      {0xFD, 0xCB, "SET 0,(IY+#B)#X", 4},
      {0xED, 0x43, "LD (#W),BC", 4},
      {0xED, 0x46, "IM 0", 2},
      {0xED, 0x74, "TSTIO #B", 3},
      {0xED, 0x76, "SLP", 2},
      {0xED, 0x83, "OTIM", 2},
      {0xED, 0x8B, "OTDM", 2},
      {0xED, 0x93, "OTIMR", 2},
      {0xED, 0x9B, "OTDMR", 2},
  };
  for (const Spot& s : spots) {
    const InstructionForm* row = FindRow(s.opcode, s.sop);
    // Has to be an ASSERT, because the row is dereferenced next. A missing row therefore ends the
    // whole test, while a wrong text or length lets the remaining entries run.
    ASSERT_NE(row, nullptr) << std::hex << int{s.opcode} << " " << int{s.sop};
    EXPECT_EQ(Text(*row), s.text);
    EXPECT_EQ(row->length, s.len) << s.text;
  }
}

// 40-BF follow the register field rules exactly, and so does the CB group.
TEST(InstructionTable, RegularBlocksFollowTheRegisterFields) {
  // Indexed by a three-bit register field, so the order is fixed by the encoding. Index 6 is the
  // memory operand (HL), not a register.
  const std::string_view reg[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
  // Each entry brings its own separator, since some operations name A and others do not: 0x86
  // gives "ADD A,(HL)" but 0x90 gives "SUB B".
  const std::string_view alu[] = {"ADD A,", "ADC A,", "SUB ", "SBC A,",
                                  "AND ",   "XOR ",   "OR ",  "CP "};
  // Entry 6 would serve CB 30 to 37, which have no row. If one were added, its expected text would
  // begin with a space and the comparison would fail.
  const std::string_view shifts[] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "", "SRL"};
  // Entry 0 is a filler that keeps the index equal to the top two bits; the value 0 takes its
  // names from the shifts instead.
  const std::string_view bits[] = {"", "BIT", "RES", "SET"};
  for (int op = 0x40; op < 0xC0; ++op) {
    const InstructionForm* row = FindRow(static_cast<uint8_t>(op), kNoSecondByte);
    // By its fields 0x9E would read "SBC A,(HL)" (y = 3, z = 6), but the table has no row for it,
    // so it must be passed over before the null check.
    if (op == 0x9E) continue;
    ASSERT_NE(row, nullptr) << op;
    // Bits 5 to 3 and bits 2 to 0 of the opcode. For 0x7E, y = 7 and z = 6, which gives "LD
    // A,(HL)".
    const int y = (op >> 3) & 7, z = op & 7;
    std::string expected;
    // The fields of 0x76 are y = 6 and z = 6, which would spell a load from (HL) to (HL); HALT
    // takes that place.
    if (op == 0x76) {
      expected = "HALT";
    } else if (op < 0x80) {
      expected = "LD " + std::string(reg[y]) + "," + std::string(reg[z]);
    } else {
      expected = std::string(alu[y]) + std::string(reg[z]);
    }
    EXPECT_EQ(Text(*row), expected) << std::hex << op;
  }
  // Walks the rows that exist instead of all 256 second bytes, because the CB group has gaps.
  for (const InstructionForm& row : InstructionForms) {
    if (row.opcode != 0xCB) continue;
    // The top two bits choose between a shift and a bit operation. CB 5C splits into x = 1, y = 3,
    // z = 4 and reads "BIT 3,H"; CB 2F splits into 0, 5, 7 and reads "SRA A".
    const int x = row.secondOpcode >> 6, y = (row.secondOpcode >> 3) & 7, z = row.secondOpcode & 7;
    const std::string expected =
        x == 0 ? std::string(shifts[y]) + " " + std::string(reg[z])
               : std::string(bits[x]) + " " + std::to_string(y) + "," + std::string(reg[z]);
    EXPECT_EQ(Text(row), expected) << std::hex << int{row.secondOpcode};
  }
}

// Every "#" starts one of the five placeholders, in upper case, and no
// template ends in a "#": the operand walk never meets the odd cases.
TEST(InstructionTable, TemplatesUseOnlyTheFivePlaceholders) {
  for (const InstructionForm& row : InstructionForms) {
    for (size_t i = 0; i < row.operandTemplate.size(); ++i) {
      if (row.operandTemplate[i] != '#') continue;
      // Guards the read of the next character below, so it must stop the test instead of only
      // noting the failure.
      ASSERT_LT(i + 1, row.operandTemplate.size()) << row.operandTemplate;
      EXPECT_NE(std::string_view("ABJWX").find(row.operandTemplate[i + 1]), std::string_view::npos)
          << row.operandTemplate;
    }
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    EXPECT_TRUE(std::none_of(row.mnemonic.begin(), row.mnemonic.end(), lower)) << row.mnemonic;
    EXPECT_TRUE(std::none_of(row.operandTemplate.begin(), row.operandTemplate.end(), lower))
        << row.operandTemplate;
    EXPECT_FALSE(row.mnemonic.empty());
  }
}

// The rule adds one opcode byte, or two with a second byte, to the size of each placeholder: two
// for #A and #W, one for #B, #J and #X. So "(IX+#B),#B" after a prefix is 2 + 1 + 1 = 4.
TEST(InstructionTable, LengthRuleCountsOpcodeAndOperandBytes) {
  EXPECT_EQ(LengthByRule(kNoSecondByte, ""), 1);
  EXPECT_EQ(LengthByRule(kNoSecondByte, "#A"), 3);
  EXPECT_EQ(LengthByRule(kNoSecondByte, "NZ,#J"), 2);
  EXPECT_EQ(LengthByRule(0x36, "(IX+#B),#B"), 4);
  EXPECT_EQ(LengthByRule(0xCB, "0,(IX+#B)#X"), 4);
  EXPECT_EQ(LengthByRule(0x43, "(#W),BC"), 4);
}

// The first-byte index gives the matcher exactly the rows a scan would try.
TEST(InstructionTable, FirstByteIndexCoversTheRowsOfEachByte) {
  for (int b = 0; b < 256; ++b) {
    const FormSpan span = FormsByFirstByte[static_cast<size_t>(b)];
    // Vectors, not sets, so that order and repeats count too. Equality requires the rows of one
    // first byte to stand together in the table.
    std::vector<int> scanned, indexed;
    for (int i = 0; i < static_cast<int>(kFormCount); ++i) {
      if (InstructionForms[static_cast<size_t>(i)].opcode == b) scanned.push_back(i);
    }
    // The span is half open, with last one past the final row. A byte without rows, such as 0x9E,
    // must have an empty span.
    for (int i = span.first; i < span.last; ++i) indexed.push_back(i);
    EXPECT_EQ(indexed, scanned) << b;
  }
}

// The registers and conditions that a form's template names.
TEST(InstructionTable, RegistersAndConditions) {
  using R = Register;
  // Registers are listed in the order in which the template names them, and the flag is true for
  // one inside parentheses. A condition is not a register: in JR C,e the C appears only as kCarry.
  const struct {
    uint8_t opcode;
    uint8_t second;
    std::vector<RegisterOperand> registers;
    Condition condition;
  } cases[] = {
      {0x7E, kNoSecondByte, {{R::kA, false}, {R::kHL, true}}, Condition::kAlways},  // LD A,(HL)
      {0x08, kNoSecondByte, {{R::kAF, false}, {R::kAlternateAF, false}}, Condition::kAlways},
      {0xC2, kNoSecondByte, {}, Condition::kNotZero},               // JP NZ,nn
      {0x38, kNoSecondByte, {}, Condition::kCarry},                 // JR C,e: C is the carry
      {0xE8, kNoSecondByte, {}, Condition::kParityEven},            // RET PE
      {0xE9, kNoSecondByte, {{R::kHL, true}}, Condition::kAlways},  // JP (HL)
      {0xE3, kNoSecondByte, {{R::kSP, true}, {R::kHL, false}}, Condition::kAlways},
      {0x32, kNoSecondByte, {{R::kA, false}}, Condition::kAlways},        // LD (nn),A
      {0xED, 0x41, {{R::kC, true}, {R::kB, false}}, Condition::kAlways},  // OUT (C),B
      {0xED, 0x5F, {{R::kA, false}, {R::kR, false}}, Condition::kAlways},
      {0xDD, 0x77, {{R::kIX, true}, {R::kA, false}}, Condition::kAlways},  // LD (IX+d),A
      {0xFD, 0xCB, {{R::kIY, true}}, Condition::kAlways},                  // SET 0,(IY+d)
      {0xCB, 0x5C, {{R::kH, false}}, Condition::kAlways},                  // BIT 3,H
      {0xFF, kNoSecondByte, {}, Condition::kAlways},                       // RST 38H
  };
  for (const auto& c : cases) {
    const InstructionForm* form =
        c.second == kNoSecondByte ? test::DefaultForm(c.opcode)
                                  : test::DefaultForm(c.opcode, c.second);
    ASSERT_NE(form, nullptr);
    const std::string what = std::string(form->mnemonic) + " " + std::string(form->operandTemplate);
    // Stops on a wrong count before the loop compares the entries by index.
    ASSERT_EQ(form->registerCount, c.registers.size()) << what;
    for (size_t i = 0; i < c.registers.size(); ++i) {
      EXPECT_EQ(form->registers[i].name, c.registers[i].name) << what;
      EXPECT_EQ(form->registers[i].indirect, c.registers[i].indirect) << what;
    }
    EXPECT_EQ(form->condition, c.condition) << what;
  }
  // The table has a single DD CB row, whose text is SET 0, so the form for another bit operation
  // comes from this function. 0x4E splits into x = 1, y = 1, z = 6.
  EXPECT_EQ(IndexedBitForm(0xDD, 0x4E).registers[0].name, Register::kIX);  // BIT 1,(IX+d)
}

}  // namespace
}  // namespace velkor
