/*
 * Tests the path from raw bytes to listing text at two levels. The parameterized listing cases run
 * the whole disassembler and compare the listing body line by line, while the remaining tests
 * mostly use Rig, which feeds one item at a time through decoding, naming and rendering. Rig keeps
 * its symbol tables between items, so labels and constant counters gathered in pass 1 influence
 * the names given in pass 2. Tests that run both passes therefore have to reuse one Rig and switch
 * the pass number between them. The last tests check that the constants named in the source agree
 * with those the include file defines.
 */
#include "velkor/isa/decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"
#include "velkor/output/include_file.hpp"
#include "velkor/input/input.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/platform/ti85_names.hpp"
#include "velkor/output/renderer.hpp"
#include "velkor/names/symbols.hpp"
#include "velkor/core/text.hpp"

namespace velkor::test {
namespace {

using Lines = std::vector<std::string>;

// The lines between the header and the closing line of a listing made
// with options D and N (two header lines).
Lines Body(const std::string& listing) {
  Lines lines;
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) {
    // Listings end their lines in CR LF and getline removes only the LF, so the CR has to go
    // before lines can be compared with plain literals.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  // A listing too short to hold two header lines and a closing line gives an empty body; without
  // this check the iterators below would cross.
  if (lines.size() < 3) return {};
  return Lines(lines.begin() + 2, lines.end() - 1);
}

// A listing-layout statement line: address and bytes in a 20-column field.
std::string At(std::string field, std::string_view statement) {
  // Cuts as well as pads: a field over 20 characters would lose its end. Five bytes still fit,
  // since four address digits and five groups of three make 19 characters, leaving one space
  // before the statement. That is why the five-byte cases can be written as plain literals.
  field.resize(20, ' ');
  return field + std::string(statement);
}

// One run of the disassembler. The name becomes the test's suffix, so it has to be unique within
// the suite and made of letters and digits.
struct ListingCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> options;
  Lines body;
};

class DecodedListing : public testing::TestWithParam<ListingCase> {};

// Compares whole vectors, so a missing, extra or reordered line fails the case just as a wrong
// text does.
TEST_P(DecodedListing, MatchesTheRules) {
  const ListingCase& c = GetParam();
  EXPECT_EQ(Body(Disassemble(c.bytes, c.options).listing), c.body);
}

// Cases that add /L expect the address and byte columns; those that pass only /D and /N expect
// statements behind four spaces.
const std::vector<std::string> kL = {"/D", "/N", "/L"};

// Puts the tail at the offset given by the zero count, so that with a start option of 0x100 the
// first listed byte is the first byte of the tail.
Bytes ZerosThen(size_t zeros, const Bytes& tail) {
  Bytes b(zeros + tail.size(), 0);
  std::copy(tail.begin(), tail.end(), b.begin() + static_cast<std::ptrdiff_t>(zeros));
  return b;
}

// Word operands are low byte first, so 34 12 reads as $1234. Relative jumps count from the byte
// after the instruction: 18 fc at 0000 gives 0 + 2 - 4 = -2, shown as $fffe, and 18 fe at 0100
// gives 0100 again. When an instruction does not fit, only its first byte becomes data and
// decoding resumes at the next one: ed 43 34 lacks its fourth byte, so 43 is then read as LD B,E.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, DecodedListing,
    testing::Values(
        ListingCase{"RomCallByName",
                    {0xCD, 0x09, 0x8C, 0x0B},
                    kL,
                    {At("0000 cd 09 8c 0b", "ROM_CALL(D_ZT_STR)")}},
        ListingCase{"RelativeCallOutOfRange",
                    {0xCD, 0x0F, 0x8C, 0x34, 0x12},
                    kL,
                    {"0000 cd 0f 8c 34 12 CALL_($1234)"}},
        ListingCase{"RelativeCallToItself",
                    {0xCD, 0x0F, 0x8C, 0x00, 0x00},
                    kL,
                    {"0000 ------ Label0:", "0000 cd 0f 8c 00 00 CALL_(Label0)"}},
        ListingCase{"ConditionalRelativeJumpDropsItsCondition",
                    {0xCA, 0x27, 0x8C, 0x05, 0x00, 0x00},
                    kL,
                    {"0000 ca 27 8c 05 00 JUMP_(Label0)",
                     "0005 ------ Label0:", At("0005 00", "NOP     ")}},
        ListingCase{"ConditionalRomCallDropsItsCondition",
                    {0xC4, 0x09, 0x8C, 0x00},
                    kL,
                    {At("0000 c4 09 8c 00", "ROM_CALL(TX_CHARPUT)")}},
        ListingCase{
            "CallNumbers",
            {0xCD, 0x09, 0x8C, 0x80, 0xCD, 0x09, 0x8C, 0x0E, 0xCD, 0x09, 0x8C, 0x0F, 0xCD, 0x09,
             0x8C, 0xFF},
            kL,
            {At("0000 cd 09 8c 80", "ROM_CALL(FIND_PIXEL)"),
             At("0004 cd 09 8c 0e", "ROM_CALL(FIND_PIXEL)"),
             At("0008 cd 09 8c 0f", "ROM_CALL($0f)"), At("000c cd 09 8c ff", "ROM_CALL($ff)")}},
        // The call number and the target are read past the end (as 0 here).
        ListingCase{"ZShellFormsReadPastTheRange",
                    {0xCD, 0x09, 0x8C},
                    kL,
                    {At("0000 cd 09 8c 00", "ROM_CALL(TX_CHARPUT)")}},
        ListingCase{"RelativeCallTargetPastTheRange",
                    {0xC3, 0x0F, 0x8C, 0x34},
                    kL,
                    {At("0000 c3 0f 8c 34 00", "CALL_($0034)")}},
        ListingCase{
            "RomRoutine", {0xC3, 0x33, 0x00}, kL, {At("0000 c3 33 00", "JP      LD_HL_MHL")}},
        ListingCase{
            "RamName", {0x21, 0x3C, 0x8C}, kL, {At("0000 21 3c 8c", "LD      HL,PROGRAM_ADDR")}},
        // Each placeholder consults its own tables only.
        ListingCase{"EachPlaceholderItsOwnNames",
                    {0xC3, 0x3C, 0x8C, 0x21, 0x33, 0x00, 0x21, 0x0F, 0x8C, 0x21, 0x3D, 0x8C, 0xC3,
                     0x6F, 0xFA},
                    {"/D", "/N"},
                    {"    JP      $8c3c", "    LD      HL,$0033", "    LD      HL,$8c0f",
                     "    LD      HL,$8c3d", "    JP      $fa6f"}},
        ListingCase{
            "Ports",
            {0xDB, 0x03, 0xD3, 0x06, 0xD3, 0x04, 0xDB, 0x07, 0xDB, 0x08, 0x3E, 0x03, 0xED, 0x74,
             0x03, 0xD3, 0x00, 0xDB, 0x02},
            {"/D", "/N"},
            {"    IN      A,($03) ; Port 3 ON Status, LCD Power",
             "    OUT     ($06),A ; Port 6 Power Mode",
             "    OUT     ($04),A ; Port 4 Video Buffer Width, Mystery Speed Control?",
             "    IN      A,($07) ; Port 7 Link Port", "    IN      A,($08)", "    LD      A,$03",
             "    TSTIO   $03", "    OUT     ($00),A ; Port 0 Video Buffer Offset",
             "    IN      A,($02) ; Port 2 Contrast"}},
        ListingCase{"IndexDisplacementIsUnsigned",
                    {0xFD, 0x36, 0xFE, 0x0A},
                    kL,
                    {At("0000 fd 36 fe 0a", "LD      (IY+$fe),$0a")}},
        ListingCase{"IndexedBitOperations",
                    {0xDD, 0xCB, 0x05, 0x4E, 0xFD, 0xCB, 0x80, 0xFE, 0xDD, 0xCB,
                     0x05, 0x96, 0xDD, 0xCB, 0x05, 0x0E, 0xFD, 0xCB, 0x05, 0x3E},
                    kL,
                    {At("0000 dd cb 05 4e", "BIT     1,(IX+$05)"),
                     At("0004 fd cb 80 fe", "SET     7,(IY+$80)"),
                     At("0008 dd cb 05 96", "RES     2,(IX+$05)"),
                     At("000c dd cb 05 0e", "RRC     (IX+$05)"),
                     At("0010 fd cb 05 3e", "SRL     (IY+$05)")}},
        // Unnamed indexed bit operations cover the prefix and CB only.
        ListingCase{"UnnamedIndexedBitOperation",
                    {0xDD, 0xCB, 0x05, 0x47},
                    kL,
                    {At("0000 dd cb", "!!!!!   !!!!!"), At("0002 05", "DEC     B"),
                     At("0003 47", "LD      B,A")}},
        ListingCase{"IndexedSlotSixHasNoName",
                    {0xFD, 0xCB, 0x05, 0x36},
                    kL,
                    {At("0000 fd cb", "!!!!!   !!!!!"), At("0002 05", "DEC     B"),
                     At("0003 36", ".db     $36 ; '6'")}},
        ListingCase{"EndsAtTheEndOfTheRange",
                    {0xED, 0x43, 0x34, 0x12},
                    kL,
                    {At("0000 ed 43 34 12", "LD      ($1234),BC")}},
        ListingCase{"RunsPastTheEndOfTheRange",
                    {0xED, 0x43, 0x34},
                    kL,
                    {At("0000 ed", ".db     $ed ; '\xED'"), At("0001 43", "LD      B,E"),
                     At("0002 34", "INC     (HL)")}},
        ListingCase{"PrefixedPairEndsTheRange", {0xDD, 0xE1}, kL, {At("0000 dd e1", "POP     IX")}},
        ListingCase{"BytesWithoutRows",
                    {0xED, 0x45, 0xCB, 0x07, 0x9E, 0xDD, 0x34, 0xFD, 0x09},
                    {"/D", "/N"},
                    {"    .db     $ed ; '\xED'", "    LD      B,L", "    .db     $cb ; '\xCB'",
                     "    RLCA    ", "    .db     $9e ; '\x9E'", "    .db     $dd ; '\xDD'",
                     "    INC     (HL)", "    .db     $fd ; '\xFD'", "    ADD     HL,BC"}},
        ListingCase{
            "RelativeTargetWrapsBelowZero", {0x18, 0xFC}, kL, {At("0000 18 fc", "JR      $fffe")}},
        // $0002 is rangeEnd: in range, but no item starts there.
        ListingCase{
            "RelativeTargetAtTheEnd", {0x18, 0x00}, kL, {At("0000 18 00", "JR      $0002")}},
        ListingCase{"JumpToItselfAt0100",
                    ZerosThen(0x100, {0x18, 0xFE}),
                    {"/S0x100", "/N", "/L"},
                    {"0100 ------ Label0:", At("0100 18 fe", "JR      Label0")}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// Decoding, naming and rendering on their own, over bytes in memory.
struct Rig {
  // The range end goes to both the decoder, which uses it to decide whether a form fits, and the
  // naming rules, which use it to decide whether a target may become a label. The two have to
  // agree for an item to be treated as in a real run.
  explicit Rig(Bytes b, int64_t rangeEnd, bool dataLabels = false, bool constants = true)
      : bytes(std::move(b)), symbols(dataLabels, constants), decoder(rangeEnd) {
    rules.rangeEnd = rangeEnd;
  }

  // One item as the passes run it: the byte at `offset` has address pc.
  bool Decode(int32_t pc, int32_t offset) {
    // Marking comes before naming, so a label added in an earlier pass counts as starting an item
    // by the time this item's operands are named. With the order reversed, a jump to itself would
    // still print as hex in pass 2.
    symbols.MarkItemStart(pc);
    // Clamped because subspan past the end is undefined; an offset beyond the bytes yields an
    // empty span instead.
    const auto from = std::min(bytes.size(), static_cast<size_t>(offset));
    // The span runs to the end of the bytes, not to the range end, so a ZShell form can pick up
    // its extra bytes from beyond the range.
    instruction = decoder.Decode(std::span<const uint8_t>(bytes).subspan(from), pc);
    names = NameOperands(instruction, symbols, rules);
    // False means the item fell back to a data byte. The instruction and names are stored either
    // way, so a test can still inspect them.
    return !instruction.isDataByte();
  }
  // For images whose first byte has address 0, where address and offset are the same number.
  bool Decode(int32_t pc) { return Decode(pc, pc); }
  // Renders the item decoded last; a test that wants to compare two items has to save the first
  // text before decoding again.
  std::string out() const { return StatementText(instruction, names); }
  // The hex forms of the bytes the item covers.
  std::string covered() const {
    std::string s;
    // Reads the bytes kept in the instruction rather than the Rig's own, so the check also covers
    // what the decoder stored. Each byte is followed by a space, the last one included.
    for (unsigned i = 0; i < instruction.length; ++i) {
      s += HexAtLeast(instruction.bytes[i], 2) + " ";
    }
    return s;
  }

  Bytes bytes;
  // Survives from one Decode to the next: labels, item starts and constant counters add up until
  // the Rig is destroyed.
  SymbolTables symbols;
  // Tests change the pass and the constant threshold here between calls; Decode reads the current
  // values each time.
  NamingRules rules;
  Decoder decoder;
  Instruction instruction;
  OperandNames names;
};

// The fallback length is 1 even where the range end is 0 or negative. In the case ed 43 34 the
// form needs four bytes and the range holds three, so the prefix alone is taken.
TEST(Decoder, ByteWithoutAFormIsADataByte) {
  struct Case {
    Bytes bytes;
    int32_t rangeEnd;
  };
  const Case cases[] = {
      {{0x9E}, 1},              // no form
      {{0xED, 0x45}, 2},        // prefix without the second byte's form
      {{0xCB, 0x07}, 2},        //
      {{0xED, 0x43, 0x34}, 3},  // runs past the end
      {{0x00}, 0},              // the end at the start: nothing fits
      {{0x00}, -5},             //
  };
  // A new Rig for each case keeps symbols of one case out of the next.
  for (const Case& c : cases) {
    Rig rig(c.bytes, c.rangeEnd);
    EXPECT_FALSE(rig.Decode(0));
    EXPECT_EQ(rig.instruction.length, 1);
    EXPECT_EQ(rig.instruction.bytes[0], c.bytes[0]);
    EXPECT_EQ(rig.instruction.operandCount, 0);
  }
}

// The item covers exactly the bytes of the instruction.
TEST(Decoder, TakenFormCoversItsBytes) {
  struct Case {
    Bytes bytes;
    int32_t rangeEnd;
    std::string out;
    std::string covered;
    Flow flow;
  };
  const Case cases[] = {
      {{0xC9}, 1, "RET     ", "c9 ", Flow::kReturns},
      {{0xDD, 0xE1}, 2, "POP     IX", "dd e1 ", Flow::kFallsThrough},
      {{0xED, 0x43, 0x34, 0x12}, 4, "LD      ($1234),BC", "ed 43 34 12 ", Flow::kFallsThrough},
      {{0xDD, 0xCB, 0x05, 0x4E}, 4, "BIT     1,(IX+$05)", "dd cb 05 4e ", Flow::kFallsThrough},
      {{0xDD, 0xCB, 0x05, 0x47}, 4, "!!!!!   !!!!!", "dd cb ", Flow::kFallsThrough},
      {{0xCD, 0x09, 0x8C, 0x0B}, 4, "ROM_CALL(D_ZT_STR)", "cd 09 8c 0b ", Flow::kRomCall},
      {{0xCD, 0x0F, 0x8C, 0x34, 0x12}, 5, "CALL_($1234)", "cd 0f 8c 34 12 ", Flow::kRelativeCall},
      {{0xC3, 0x27, 0x8C, 0x34, 0x12}, 5, "JUMP_($1234)", "c3 27 8c 34 12 ", Flow::kRelativeJump},
  };
  for (const Case& c : cases) {
    Rig rig(c.bytes, c.rangeEnd);
    rig.rules.pass = 2;
    // Stops the test on failure, because the text, bytes and flow checked below would otherwise
    // describe a data byte.
    ASSERT_TRUE(rig.Decode(0)) << c.out;
    EXPECT_EQ(rig.out(), c.out);
    EXPECT_EQ(rig.covered(), c.covered);
    EXPECT_EQ(rig.instruction.flow, c.flow) << c.out;
  }
}

// Conditional and unconditional forms have to give different flows, except for ROM_CALL, where c4
// (a conditional call) gives the same flow as cd.
TEST(Decoder, FlowOfTheForms) {
  struct Case {
    Bytes bytes;
    Flow flow;
  };
  const Case cases[] = {
      {{0x00}, Flow::kFallsThrough},
      {{0x76}, Flow::kFallsThrough},  // HALT
      {{0xC3, 0, 0}, Flow::kJumps},
      {{0xC2, 0, 0}, Flow::kJumpsIf},
      {{0x18, 0}, Flow::kJumps},
      {{0x20, 0}, Flow::kJumpsIf},
      {{0x10, 0}, Flow::kJumpsIf},
      {{0xE9}, Flow::kEnds},  // JP (HL)
      {{0xCD, 0, 0}, Flow::kCalls},
      {{0xC4, 0, 0}, Flow::kCallsIf},
      {{0xFF}, Flow::kCalls},
      {{0xC9}, Flow::kReturns},
      {{0xC0}, Flow::kReturnsIf},
      {{0xED, 0x4D}, Flow::kReturns},  // RETI
      {{0xC4, 0x09, 0x8C, 0}, Flow::kRomCall},
  };
  for (const Case& c : cases) {
    // A range end of 5 leaves room for the longest form here, so no case turns into a data byte
    // for lack of space.
    Rig rig(c.bytes, 5);
    ASSERT_TRUE(rig.Decode(0));
    EXPECT_EQ(rig.instruction.flow, c.flow) << HexAtLeast(c.bytes[0], 2);
  }
}

// With zero operand bytes every form covers exactly its length, and the
// statement is the mnemonic in 8 columns and the template's operands.
TEST(Decoder, EveryFormCoversExactlyItsLength) {
  for (const InstructionForm& row : InstructionForms) {
    Bytes bytes = {row.opcode};
    if (row.secondOpcode != kNoSecondByte) bytes.push_back(row.secondOpcode);
    bytes.resize(row.length, 0);
    // These rows take their operation from the fourth byte. Left at zero, its low three bits would
    // not be 6, and the item would be the two-byte unnamed form instead of the row under test.
    const bool indexedBit = row.secondOpcode == 0xCB && row.length == 4;
    if (indexedBit) bytes[3] = 0xC6;  // SET 0: the row's own text
    // The range ends right after the form, so a form that claimed even one byte more than its
    // row's length would not fit and would come back as a data byte.
    Rig rig(bytes, row.length);
    rig.rules.pass = 2;
    ASSERT_TRUE(rig.Decode(0)) << row.mnemonic << " " << row.operandTemplate;
    EXPECT_EQ(rig.instruction.length, row.length) << row.mnemonic << " " << row.operandTemplate;
    std::string expected(row.mnemonic);
    expected.resize(8, ' ');
    for (size_t i = 0; i < row.operandTemplate.size(); ++i) {
      if (row.operandTemplate[i] != '#') {
        expected += row.operandTemplate[i];
        continue;
      }
      // Steps over the placeholder letter as well as the "#". Letters not handled below, such as
      // X, add no text.
      const char letter = row.operandTemplate[++i];
      if (letter == 'B') expected += "$00";
      if (letter == 'W' || letter == 'A') expected += "$0000";
      // A zero displacement points at the byte after the instruction, which at address 0 is the
      // row's length: a two-byte jump expects $0002. It stays hex because no item has been marked
      // there.
      if (letter == 'J') expected += '$' + HexAtLeast(row.length, 4);
    }
    EXPECT_EQ(rig.out(), expected);
  }
}

// The text of these forms is built from the fourth byte: 4e is 01 001 110, BIT 1, and de is 11 011
// 110, SET 3. Decoding the first one again after the second shows that nothing is left over, and
// the last check that the shared table row is unchanged.
TEST(Decoder, IndexedBitTextDoesNotCarryOver) {
  Rig rig({0xDD, 0xCB, 0x05, 0x4E, 0xFD, 0xCB, 0x01, 0xDE, 0xDD, 0xCB, 0x05, 0x4E}, 12);
  rig.rules.pass = 2;
  ASSERT_TRUE(rig.Decode(0));
  const std::string first = rig.out();
  ASSERT_TRUE(rig.Decode(4));
  EXPECT_EQ(rig.out(), "SET     3,(IY+$01)");
  ASSERT_TRUE(rig.Decode(8));
  EXPECT_EQ(rig.out(), first);
  EXPECT_EQ(DefaultForm(0xDD, 0xCB)->operandTemplate, "0,(IX+#B)#X");  // the table's own
}

// Fourth bytes whose low bits are not 6 name no instruction of ours: the
// line covers the prefix and CB, and the displacement starts the next item.
TEST(Decoder, UnnamedIndexedBitOperationsCoverTwoBytes) {
  for (const uint8_t prefix : {0xDD, 0xFD}) {
    // An int, because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int fourth = 0; fourth < 256; ++fourth) {
      // Skips 0x36 too, whose low bits are 6 but which has no name; the listing case
      // IndexedSlotSixHasNoName covers it.
      if ((fourth & 7) == 6) continue;
      Rig rig({prefix, 0xCB, 0x05, static_cast<uint8_t>(fourth)}, 4);
      rig.rules.pass = 2;
      ASSERT_TRUE(rig.Decode(0));
      EXPECT_EQ(rig.out(), "!!!!!   !!!!!") << fourth;
      EXPECT_EQ(rig.instruction.length, 2) << fourth;
    }
  }
}

// RAM names go with word operands only, ROM routines and ZShell entries
// with jump and call targets only.
TEST(OperandNames, EachPlaceholderConsultsOnlyItsOwnTables) {
  const auto decode = [](uint8_t opcode, uint16_t w) {
    // The range holds only the opcode and its word. The trailing 34 12 lies beyond it and is used
    // only when the word is a relative entry, which then reads $1234 as its target. A new Rig for
    // each call keeps the constant counters from building up and turning hex into names.
    Rig rig({opcode, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), 0x34, 0x12}, 3);
    rig.rules.pass = 2;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void and this
    // lambda returns the text.
    EXPECT_TRUE(rig.Decode(0));
    return rig.out();
  };
  const auto hex = [](uint16_t w) { return '$' + HexAtLeast(w, 4); };
  for (const NamedAddress& ram : RamNames) {
    EXPECT_EQ(decode(0x21, ram.address), "LD      HL," + std::string(ram.name));
    EXPECT_EQ(decode(0xC3, ram.address), "JP      " + hex(ram.address));
  }
  for (const NamedAddress& routine : RomRoutines) {
    EXPECT_EQ(decode(0xCD, routine.address), "CALL    " + std::string(routine.name));
    EXPECT_EQ(decode(0x21, routine.address), "LD      HL," + hex(routine.address));
  }
  // The same address gives the entry's name behind a jump opcode and plain hex as a word operand,
  // so the opcode's placeholder decides, not the value.
  for (const NamedAddress& rel : RelativeEntries) {
    EXPECT_EQ(decode(0xC3, rel.address), std::string(rel.name) + "($1234)");
    EXPECT_EQ(decode(0x21, rel.address), "LD      HL," + hex(rel.address));
  }
  EXPECT_EQ(decode(0x21, kRomCallEntry), "LD      HL,$8c09");
}

// The "#" rules of the template walk, on made-up templates behind a
// one-byte opcode.
TEST(OperandTemplate, HashRules) {
  struct Case {
    std::string_view par;
    std::string out;
    int32_t bytesRead;
  };
  const Case cases[] = {
      {"", "", 0},
      {"#Q", "Q", 0},           // not a placeholder: the "#" goes, the letter stays
      {"#q,#(", "q,(", 0},      //
      {"##W", "$3412", 2},      // the first "#" goes, the second reads a word
      {"#w", "$3412", 2},       // placeholder letters in either case
      {"#b,#B", "$12,$34", 2},  //
      {"(#X)", "()", 1},        // read, no text
      {"A#", "A", 0},           // a trailing "#" reads nothing
      {"#", "", 0},             //
      {"##", "", 0},            //
      {"#J", "$0014", 1},       // $12 + address of the byte + 1
  };
  for (const Case& c : cases) {
    // The form's length is the opcode plus what the template says it reads: "#b,#B" reads two
    // bytes, so the length is 3. The expected count is checked separately below, so a wrong
    // operandBytes does not go unnoticed.
    const uint8_t length = static_cast<uint8_t>(1 + OperandTemplate(c.par, 0x00).operandBytes);
    const InstructionForm form(0x00, kNoSecondByte, length, "X", c.par);
    Rig rig({0x00, 0x12, 0x34, 0x56}, 4);
    rig.rules.pass = 2;
    // Decodes with the made-up form directly instead of looking the opcode up, as the table's own
    // row for 00 is NOP.
    rig.instruction = DecodeForm(form, rig.bytes, 0);
    rig.names = NameOperands(rig.instruction, rig.symbols, rig.rules);
    EXPECT_EQ(rig.out(), "X       " + c.out) << c.par;
    EXPECT_EQ(rig.instruction.length - 1, c.bytesRead) << c.par;
  }
}

// Pass 1 meets the jump before the label exists, so it is clear there;
// pass 2 marks it at the start of the item and names it.
TEST(OperandNames, JumpToItselfIsNamedInPassTwo) {
  Rig rig({0x18, 0xFE}, 0x102);
  // Address 0x100 with offset 0: the two bytes are the whole image, but the item sits at 0x100, so
  // its target is 0x100 + 2 - 2.
  ASSERT_TRUE(rig.Decode(0x100, 0));
  ASSERT_EQ(rig.symbols.labelCount(), 1);
  EXPECT_FALSE(rig.symbols.labels().startsItem(0));
  rig.rules.pass = 2;
  ASSERT_TRUE(rig.Decode(0x100, 0));
  EXPECT_EQ(rig.out(), "JR      Label0");
}

// The range check uses the full target and the printed text its low 16 bits. At 0xFFFE, a
// displacement of 7f gives 0xFFFE + 2 + 0x7F = 0x1007F, printed as $007f. The target -2 prints as
// $fffe but is outside a range ending at 2, so it adds no label.
TEST(OperandNames, RelativeTargetsKeepTheirLow16Bits) {
  struct Case {
    int32_t pc;
    Bytes bytes;
    int32_t rangeEnd;
    std::string out;
    int32_t labels;  // entries added: only targets within the range
  };
  const Case cases[] = {
      {0, {0x18, 0xFC}, 2, "JR      $fffe", 0},
      {0, {0x18, 0xFC}, 0xFFFF, "JR      $fffe", 1},
      {0, {0x18, 0x00}, 2, "JR      $0002", 1},  // the target is rangeEnd: in range
      {0x10000, {0x10, 0x00}, 0x20000, "DJNZ    $0002", 1},
      {0xFFFE, {0x38, 0x7F}, 0x10000, "JR      C,$007f", 1},
  };
  for (const Case& c : cases) {
    Rig rig(c.bytes, c.rangeEnd);
    rig.rules.pass = 2;
    ASSERT_TRUE(rig.Decode(c.pc, 0));
    EXPECT_EQ(rig.out(), c.out);
    EXPECT_EQ(rig.symbols.labelCount(), c.labels) << c.out;
  }
}

// A full table names nothing: label, data and constant operands in hex.
TEST(OperandNames, FullTablesGiveHex) {
  // Data labels are switched on here, so that the operand of LD DE can be tried against a full
  // data table.
  Rig rig({0xC3, 0x00, 0x00, 0x11, 0x00, 0x00, 0x01, 0x00, 0x00}, 0x10000, true);
  rig.rules.pass = 2;
  for (int v = 0; v < kLabelCapacity; ++v) rig.symbols.AddLabel(static_cast<uint16_t>(v));
  for (int v = 0; v < kDataCapacity; ++v) rig.symbols.AddData(static_cast<uint16_t>(v));
  for (int v = 0; v < kConstantCapacity; ++v) {
    // Ten uses are well above the threshold of 4, so a low count cannot be the reason the constant
    // is not named.
    for (int use = 0; use < 10; ++use) rig.symbols.AddConstant(static_cast<uint16_t>(v));
  }
  rig.symbols.MarkItemStart(0);
  // Value 0 is in both tables and marked as an item start, so the hex operands below come from the
  // tables being full and not from a missing mark.
  ASSERT_TRUE(rig.symbols.labels().startsItem(0));
  ASSERT_TRUE(rig.symbols.data().startsItem(0));
  ASSERT_TRUE(rig.Decode(0));
  EXPECT_EQ(rig.out(), "JP      $0000");
  ASSERT_TRUE(rig.Decode(3));
  EXPECT_EQ(rig.out(), "LD      DE,$0000");
  ASSERT_TRUE(rig.Decode(6));
  EXPECT_EQ(rig.out(), "LD      BC,$0000");
  // Still the ten uses added above: decoding LD BC,$0000 did not count another one, as the table
  // is full.
  EXPECT_EQ(rig.symbols.constants().uses(0), 10u);
}

// A value used u times as a word constant in each pass: which pass-2
// occurrences are named, the final counter and the include file.
struct CountCase {
  // An occurrence in pass 2 is named once the counter, including that occurrence, exceeds this.
  // With threshold 4 and 3 uses, pass 1 leaves 3, the first occurrence makes 4 and stays hex, and
  // the second makes 5 and is named.
  uint16_t threshold;
  int uses;
  int firstNamed;  // 1-based occurrence of pass 2; 0: never named
  // Uses of both passes plus one more for each named occurrence. Three uses with threshold 4 name
  // two of them: 3 + 3 + 2 = 8. With threshold 253, 200 uses name 147, giving 547.
  uint32_t finalCount;
  bool defined;
};

class ConstantCounting : public testing::TestWithParam<CountCase> {};

TEST_P(ConstantCounting, NamesAndDefinesAsCounted) {
  const CountCase& c = GetParam();
  Bytes image;
  // Each use is a three-byte LD BC,$1234, so occurrence i starts at address 3 * i.
  for (int i = 0; i < c.uses; ++i) image.insert(image.end(), {0x01, 0x34, 0x12});
  Rig rig(image, static_cast<int32_t>(image.size()));
  rig.rules.constantThreshold = c.threshold;
  // Both passes share the Rig, because pass 2 goes on counting from the total pass 1 left.
  for (const int pass : {1, 2}) {
    rig.rules.pass = pass;
    for (int i = 0; i < c.uses; ++i) {
      ASSERT_TRUE(rig.Decode(3 * i));
      // Pass 1 only gathers counts, so its text is not checked.
      if (pass == 1) continue;
      const bool named = c.firstNamed != 0 && i + 1 >= c.firstNamed;
      EXPECT_EQ(rig.out(), named ? "LD      BC,Const0" : "LD      BC,$1234") << i + 1;
    }
    if (pass == 1) {
      EXPECT_EQ(rig.symbols.constants().uses(0), static_cast<uint32_t>(c.uses));
    }
  }
  EXPECT_EQ(rig.symbols.constants().uses(0), c.finalCount);
  StringOutput include;
  // Has to get the same threshold as the naming rules, since it decides from the final counter
  // which constants to define.
  WriteIncludeFile(include, rig.symbols, c.threshold);
  EXPECT_EQ(include.text(), c.defined ? "Const0 = $1234\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Counts, ConstantCounting,
                         testing::Values(CountCase{4, 2, 0, 4, false},  // the default threshold
                                         CountCase{4, 3, 2, 8, true}, CountCase{4, 4, 1, 12, true},
                                         CountCase{1, 1, 1, 3, true},  // option C0
                                         CountCase{253, 200, 54, 547, true},
                                         CountCase{254, 200, 55, 546, true},
                                         CountCase{255, 200, 56, 545, true},
                                         CountCase{255, 120, 0, 240, false},
                                         CountCase{65535, 1, 0, 2, true}));  // threshold wraps

// Constant numbers follow the order in which values are first met, named or not: $1111 takes
// number 0 but is used too rarely to be named, so the names start at Const1. Each word repeats one
// byte, so byte order plays no part.
TEST(ConstantCounting, ListingAndIncludeFile) {
  Bytes image;
  for (const auto& [byte, uses] : {std::pair<uint8_t, int>{0x11, 2}, {0x22, 3}, {0x33, 4}}) {
    for (int i = 0; i < uses; ++i) image.insert(image.end(), {0x01, byte, byte});
  }
  const Disassembled d = Disassemble(image, {"/D"});
  EXPECT_EQ(d.listing, CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0",
                             "    LD      BC,$1111", "    LD      BC,$1111", "    LD      BC,$2222",
                             "    LD      BC,Const1", "    LD      BC,Const1",
                             "    LD      BC,Const2", "    LD      BC,Const2",
                             "    LD      BC,Const2", "    LD      BC,Const2", "    .end"}));
  EXPECT_EQ(d.include, CrLf({"Const1 = $2222", "Const2 = $3333"}));
}

// Counters do not stop at 255: a value named in the source with C254 is
// defined in the include file.
TEST(ConstantCounting, HighThresholdStillDefinesNamedConstants) {
  Bytes image;
  for (int i = 0; i < 200; ++i) image.insert(image.end(), {0x21, 0x34, 0x12});
  // Option C254 works as threshold 255, just as C0 works as threshold 1 in the cases above.
  const Disassembled d = Disassemble(image, {"/D", "/C254"});
  const Lines body = Body(d.listing);
  ASSERT_EQ(body.size(), 201u);  // the origin line and 200 statements
  for (size_t i = 1; i < body.size(); ++i) {
    // Entry 0 is the origin line, so index i is also the occurrence number. Pass 1 leaves 200;
    // occurrence 55 makes 255, which does not exceed the threshold, and occurrence 56 makes 256
    // and is the first one named.
    EXPECT_EQ(body[i], i <= 55 ? "    LD      HL,$1234" : "    LD      HL,Const0") << i;
  }
  EXPECT_EQ(d.include, "Const0 = $1234\r\n");
}

}  // namespace
}  // namespace velkor::test
