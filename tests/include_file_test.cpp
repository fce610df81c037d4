/*
 * Checks which counted constants get a definition line, first by filling symbol tables by hand and
 * comparing the text written from them, then through whole disassembly runs. The hand-filled cases
 * pin down the threshold arithmetic and the numbering. The runs check that the names in the
 * listing, the definitions and the options fit together, and whether the file is created at all.
 */
#include "velkor/output/include_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/names/symbols.hpp"

namespace velkor::test {
namespace {

// Constants added in order, each counted `uses` times.
struct Counted {
  uint16_t value;
  // Wider than 16 bits so that a case can ask for 65536 uses.
  uint32_t uses;
};

std::string IncludeOf(const std::vector<Counted>& constants, uint16_t mineq) {
  SymbolTables tables(false, true);
  for (const Counted& c : constants) {
    // One call per use, so the table's own counting is exercised instead of a counter being set
    // directly.
    for (uint32_t i = 0; i < c.uses; ++i) tables.AddConstant(c.value);
  }
  StringOutput out;
  WriteIncludeFile(out, tables, mineq);
  return out.text();
}

TEST(IncludeFile, NoConstantsGiveAnEmptyFile) { EXPECT_EQ(IncludeOf({}, 4), ""); }

TEST(IncludeFile, CountersAboveTheThresholdWithGapsInTheNumbering) {
  const std::vector<Counted> constants = {
      {0x000a, 6}, {0x1234, 5}, {0xbeef, 2}, {0x1234 + 1, 7}, {0xffff, 1},
  };
  // The threshold is 4 + 1 = 5 and a counter must exceed it: 6 and 7 pass, 5 does not. A skipped
  // constant keeps its number, so Const3 follows Const0.
  EXPECT_EQ(IncludeOf(constants, 4), CrLf({"Const0 = $000a", "Const3 = $1235"}));
  EXPECT_EQ(IncludeOf(constants, 3), CrLf({"Const0 = $000a", "Const1 = $1234", "Const3 = $1235"}));
  EXPECT_EQ(IncludeOf(constants, 0),
            CrLf({"Const0 = $000a", "Const1 = $1234", "Const2 = $beef", "Const3 = $1235"}));
  // mineq + 1 is cut to 16 bits: at 65535 the threshold is 0 and every
  // counted constant is defined.
  EXPECT_EQ(IncludeOf(constants, 65535), CrLf({"Const0 = $000a", "Const1 = $1234", "Const2 = $beef",
                                               "Const3 = $1235", "Const4 = $ffff"}));
  EXPECT_EQ(IncludeOf(constants, 65534), "");
}

// The whole counter is compared, so one that went past 16 bits still counts.
TEST(IncludeFile, CountersBeyond16Bits) {
  // The threshold is 65535. Cut to 16 bits, 65536 would compare as 0 and lose its definition;
  // 65535 itself is not above the threshold.
  EXPECT_EQ(IncludeOf({{0x0042, 65536}, {0x0043, 65535}}, 65534), CrLf({"Const0 = $0042"}));
  // Here 300 is above 255, but its low byte alone, 44, would not be.
  EXPECT_EQ(IncludeOf({{0x0042, 300}}, 254), CrLf({"Const0 = $0042"}));
}

// LD BC,$1234 three times: named from its second use in pass 2 and defined.
const Bytes kThreeLoads = {0x01, 0x34, 0x12, 0x01, 0x34, 0x12, 0x01, 0x34, 0x12};

TEST(IncludeFile, EveryNamedConstantIsDefined) {
  const auto d = Disassemble(kThreeLoads, {"/D"});
  EXPECT_EQ(d.listing, CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0",
                             "    LD      BC,$1234", "    LD      BC,Const0",
                             "    LD      BC,Const0", "    .end"}));
  // The listing mixes $1234 and Const0 for one value, so the two named lines depend on this
  // definition.
  EXPECT_TRUE(d.includeCreated);
  EXPECT_EQ(d.include, CrLf({"Const0 = $1234"}));
}

TEST(IncludeFile, RunsOfTheThresholdOption) {
  const Bytes oneLoad = {0x01, 0x34, 0x12};
  const struct {
    std::vector<std::string> options;
    const Bytes& input;
    std::string operand;
    std::string include;
  } cases[] = {
      {{"/D"}, oneLoad, "$1234", ""},                            // counted, not often enough
      {{"/D", "/C0"}, oneLoad, "Const0", "Const0 = $1234\r\n"},  // once per pass is enough
      {{"/D", "/C65534"}, oneLoad, "$1234", "Const0 = $1234\r\n"},
      {{"/D", "/C9"}, kThreeLoads, "$1234", ""},
  };
  for (const auto& c : cases) {
    const auto d = Disassemble(c.input, c.options);
    // The line end in the pattern makes the operand match whole. One matching line is enough.
    EXPECT_NE(d.listing.find("LD      BC," + c.operand + "\r\n"), std::string::npos)
        << c.options.back();
    // Holds for the rows with no definitions too: the file is then created empty.
    EXPECT_TRUE(d.includeCreated);
    EXPECT_EQ(d.include, c.include) << c.options.back();
  }
}

TEST(IncludeFile, OptionNWritesNone) {
  const auto d = Disassemble(kThreeLoads, {"/D", "/N"});
  EXPECT_FALSE(d.includeCreated);
  EXPECT_EQ(d.listing.find("#include OUT.INC"), std::string::npos);
  // Two numeric loads in a row tell this apart from the run without /N, where the second load
  // already reads Const0.
  EXPECT_NE(d.listing.find("LD      BC,$1234\r\n    LD      BC,$1234\r\n"), std::string::npos);
}

TEST(IncludeFile, ARunWithoutWordOperandsCreatesItEmpty) {
  // NOP and RET carry no word operand, so no constant is ever counted.
  const auto d = Disassemble({0x00, 0xC9}, {"/D"});
  EXPECT_TRUE(d.includeCreated);
  EXPECT_EQ(d.include, "");
}

}  // namespace
}  // namespace velkor::test
