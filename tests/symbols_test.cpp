#include "velkor/names/symbols.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {
namespace {

constexpr bool kDataOn = true;  // option R
constexpr bool kDataOff = false;
constexpr bool kConstantsOn = true;
constexpr bool kConstantsOff = false;  // option N
constexpr int32_t kWide = 0xFFFF;      // an rangeEnd that lets every address pass
constexpr bool kLoadsDe = true;        // the word is loaded into DE

TEST(SymbolTables, FindOrAddKeepsTheIndexOfFirstAdding) {
  SymbolTables t(kDataOn, kConstantsOn);
  using Add = std::optional<int32_t> (SymbolTables::*)(uint16_t);
  using Count = int32_t (SymbolTables::*)() const;
  const struct {
    std::string_view table;
    Add add;
    Count count;
  } tables[] = {
      {"labels", &SymbolTables::AddLabel, &SymbolTables::labelCount},
      {"data", &SymbolTables::AddData, &SymbolTables::dataCount},
      {"constants", &SymbolTables::AddConstant, &SymbolTables::constantCount},
  };
  for (const auto& c : tables) {
    EXPECT_EQ((t.*c.add)(0x1234), 0) << c.table;
    EXPECT_EQ((t.*c.count)(), 1) << c.table;
    EXPECT_EQ((t.*c.add)(0x1234), 0) << c.table;
    EXPECT_EQ((t.*c.count)(), 1) << c.table;
    EXPECT_EQ((t.*c.add)(0x0000), 1) << c.table;
    EXPECT_EQ((t.*c.add)(0xFFFF), 2) << c.table;
    EXPECT_EQ((t.*c.add)(0x1234), 0) << c.table;
    EXPECT_EQ((t.*c.count)(), 3) << c.table;
  }
  EXPECT_EQ(t.labels().value(2), 0xFFFF);
  // Only constants count their uses: every call that finds or adds.
  EXPECT_EQ(t.constants().uses(0), 3u);
  EXPECT_EQ(t.constants().uses(1), 1u);
}

TEST(SymbolTables, SwitchedOffTablesStayEmpty) {
  SymbolTables t(kDataOff, kConstantsOff);
  EXPECT_EQ(t.AddData(0x1234), std::nullopt);
  EXPECT_EQ(t.AddConstant(0x1234), std::nullopt);
  EXPECT_EQ(t.ConstantStep(0x1234, 1, 4), std::nullopt);
  EXPECT_EQ(t.ConstantStep(0x1234, 2, 0), std::nullopt);
  EXPECT_EQ(t.DataTest(0x1234, kWide, kLoadsDe), std::nullopt);
  t.MarkItemStart(0x1234);
  EXPECT_EQ(t.dataCount(), 0);
  EXPECT_EQ(t.constantCount(), 0);
  EXPECT_EQ(t.DataAt(0x1234), std::nullopt);
  EXPECT_EQ(t.AddLabel(0x1234), 0);  // labels are never switched off
}

// A table at its capacity neither adds nor finds, and counts nothing; the
// label lines of entries it holds are still written.
TEST(SymbolTables, FullTablesGiveNoIndex) {
  SymbolTables t(kDataOn, kConstantsOn);
  for (int v = 0; v < kLabelCapacity; ++v) ASSERT_EQ(t.AddLabel(static_cast<uint16_t>(v)), v);
  for (int v = 0; v < kDataCapacity; ++v) ASSERT_EQ(t.AddData(static_cast<uint16_t>(v)), v);
  for (int v = 0; v < kConstantCapacity; ++v) ASSERT_EQ(t.AddConstant(static_cast<uint16_t>(v)), v);
  ASSERT_EQ(t.labelCount(), 10000);
  ASSERT_EQ(t.dataCount(), 2000);
  ASSERT_EQ(t.constantCount(), 2000);

  EXPECT_EQ(t.AddLabel(10000), std::nullopt);  // new
  EXPECT_EQ(t.AddLabel(5), std::nullopt);      // held
  EXPECT_EQ(t.AddData(2000), std::nullopt);
  EXPECT_EQ(t.AddData(5), std::nullopt);
  EXPECT_EQ(t.AddConstant(2000), std::nullopt);
  EXPECT_EQ(t.AddConstant(5), std::nullopt);
  EXPECT_EQ(t.labelCount(), 10000);
  EXPECT_EQ(t.dataCount(), 2000);
  EXPECT_EQ(t.constantCount(), 2000);
  EXPECT_EQ(t.constants().uses(5), 1u);

  t.MarkItemStart(5);  // marking still finds the entries
  EXPECT_TRUE(t.labels().startsItem(5));
  EXPECT_TRUE(t.data().startsItem(5));
  EXPECT_EQ(t.LabelAt(5), 5);
  EXPECT_EQ(t.DataAt(5), 5);
  EXPECT_EQ(t.LabelTest(5, kWide), std::nullopt);
  EXPECT_EQ(t.DataTest(5, kWide, kLoadsDe), std::nullopt);
  for (const uint16_t threshold : {uint16_t{0}, uint16_t{4}}) {
    EXPECT_EQ(t.ConstantStep(5, 2, threshold), std::nullopt);
  }
  EXPECT_EQ(t.constants().uses(5), 1u);
  EXPECT_EQ(t.labelCount(), 10000);
}

// With threshold 0 a new constant passes the naming test at once; when that
// first call filled the table the second finds it full and the operand is hex.
TEST(SymbolTables, SecondCallOfTheConstantStepFindsTheTableFull) {
  SymbolTables t(kDataOff, kConstantsOn);
  for (int v = 0; v < kConstantCapacity - 1; ++v) t.AddConstant(static_cast<uint16_t>(v));
  ASSERT_EQ(t.constantCount(), 1999);
  EXPECT_EQ(t.ConstantStep(0xBEEF, 2, 0), std::nullopt);
  EXPECT_EQ(t.constantCount(), 2000);
  EXPECT_EQ(t.constants().uses(1999), 1u);
}

TEST(SymbolTables, MarkingMatchesTheWholeAddress) {
  const struct {
    int32_t pc;
    bool marks;
  } cases[] = {
      {0x0100, true},
      {0x10100, false},                            // 65536 higher
      {static_cast<int32_t>(0xFFFF0100u), false},  // negative, same low 16 bits
      {-1, false},
      {0x00FF, false},
  };
  for (const auto& c : cases) {
    SymbolTables t(kDataOn, kConstantsOn);
    t.AddLabel(0x0100);
    t.AddData(0x0100);
    t.MarkItemStart(c.pc);
    EXPECT_EQ(t.labels().startsItem(0), c.marks) << c.pc;
    EXPECT_EQ(t.data().startsItem(0), c.marks) << c.pc;
    EXPECT_EQ(t.LabelAt(c.pc).has_value(), c.marks) << c.pc;
  }
  SymbolTables noData(kDataOff, kConstantsOn);
  noData.MarkItemStart(0x0100);
  EXPECT_EQ(noData.dataCount(), 0);
}

TEST(SymbolTables, RangeTestHasOnlyAnUpperBound) {
  const struct {
    uint16_t v;
    int32_t rangeEnd;
    bool inRange;
  } cases[] = {
      {0x0000, 0x0000, true},  {0x0100, 0x0100, true},
      {0x0101, 0x0100, false}, {0xFFFF, 0xFFFF, true},
      {0xFFFF, 0x10000, true}, {0xFFFF, 0xFFFE, false},
      {0x0000, -1, false},     {0x0000, std::numeric_limits<int32_t>::min(), false},
  };
  for (const auto& c : cases) {
    SymbolTables t(kDataOn, kConstantsOn);
    t.LabelTest(c.v, c.rangeEnd);
    t.DataTest(c.v, c.rangeEnd, kLoadsDe);
    EXPECT_EQ(t.labelCount(), c.inRange ? 1 : 0) << c.v << " " << c.rangeEnd;
    EXPECT_EQ(t.dataCount(), c.inRange ? 1 : 0) << c.v << " " << c.rangeEnd;
  }
}

TEST(SymbolTables, LabelTestNamesOnlyMarkedAddresses) {
  SymbolTables t(kDataOff, kConstantsOn);
  // Referred to ahead of its item: added, not yet named.
  EXPECT_EQ(t.LabelTest(0x0010, kWide), std::nullopt);
  EXPECT_EQ(t.labelCount(), 1);
  t.MarkItemStart(0x0010);
  EXPECT_EQ(t.LabelTest(0x0010, kWide), 0);
  // Referred to after its item in the same pass: the flag is still clear.
  t.MarkItemStart(0x0020);
  EXPECT_EQ(t.LabelTest(0x0020, kWide), std::nullopt);
  EXPECT_EQ(t.labelCount(), 2);
  t.MarkItemStart(0x0020);  // the next pass reaches the item
  EXPECT_EQ(t.LabelTest(0x0020, kWide), 1);
  EXPECT_EQ(t.labelCount(), 2);
}

// The data test adds every word operand within the range before it looks
// at the instruction; only the load of DE is named.
TEST(SymbolTables, DataTestAddsBeforeTheLoadCheck) {
  SymbolTables t(kDataOn, kConstantsOn);
  EXPECT_EQ(t.DataTest(0x4000, kWide, !kLoadsDe), std::nullopt);
  EXPECT_EQ(t.dataCount(), 1);
  EXPECT_EQ(t.DataTest(0x4000, kWide, kLoadsDe), std::nullopt);  // not marked yet
  t.MarkItemStart(0x4000);
  EXPECT_EQ(t.DataTest(0x4000, kWide, !kLoadsDe), std::nullopt);
  EXPECT_EQ(t.DataTest(0x4000, kWide, kLoadsDe), 0);
  EXPECT_EQ(t.DataTest(0x4001, 0x4000, kLoadsDe), std::nullopt);  // beyond the range
  EXPECT_EQ(t.dataCount(), 1);
  EXPECT_EQ(t.labelCount(), 0);
}

// Runs a value through the constant step u times in each pass and records
// pass 2's outcome per occurrence: N named, h hex.
std::string ConstantOutcomes(int u, uint16_t threshold, uint32_t* finalCount) {
  SymbolTables t(kDataOff, kConstantsOn);
  for (int j = 0; j < u; ++j) EXPECT_EQ(t.ConstantStep(0x4321, 1, threshold), 0);
  std::string outcomes;
  for (int j = 0; j < u; ++j) {
    const auto named = t.ConstantStep(0x4321, 2, threshold);
    if (named) {
      EXPECT_EQ(*named, 0);
    }
    outcomes += named ? 'N' : 'h';
  }
  *finalCount = t.constants().uses(0);
  return outcomes;
}

TEST(SymbolTables, ConstantStepCountsAcrossBothPasses) {
  const struct {
    int u;
    uint16_t threshold;
    std::string outcomes;
    uint32_t finalCount;
  } cases[] = {
      {1, 4, "h", 2},
      {2, 4, "hh", 4},
      {3, 4, "hNN", 8},
      {4, 4, "NNNN", 12},
      {1, 1, "N", 3},  // option C0
      {1, 0, "N", 3},
      {2, 2, "NN", 6},
      // Counters are 32 bits: past 255 they go on counting and comparing.
      {127, 255, std::string(127, 'h'), 254},
      {128, 255, std::string(127, 'h') + "N", 257},
      {200, 255, std::string(55, 'h') + std::string(145, 'N'), 200 + 200 + 145},
      {300, 4, std::string(300, 'N'), 900},
      {3, 65535, "hhh", 6},
  };
  for (const auto& c : cases) {
    uint32_t finalCount = 0;
    EXPECT_EQ(ConstantOutcomes(c.u, c.threshold, &finalCount), c.outcomes)
        << "u=" << c.u << " threshold=" << c.threshold;
    EXPECT_EQ(finalCount, c.finalCount) << "u=" << c.u << " threshold=" << c.threshold;
  }
}

}  // namespace
}  // namespace velkor
