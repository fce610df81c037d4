// The comments of the model's label lines: the routines that refer to a
// label, each once and the first three by name, or what else the label is.
#include <gtest/gtest.h>

#include <string>

#include "support.hpp"
#include "velkor/analysis/label_texts.hpp"
#include "velkor/analysis/trace.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor::test {
namespace {

// A raw image: the entry calls five routines at $10, $14, $18, $1C and $20,
// each of which calls the RET at $27 (the last one twice).
Bytes FiveCallers() {
  return {0xCD, 0x10, 0x00, 0xCD, 0x14, 0x00, 0xCD, 0x18, 0x00, 0xCD, 0x1C, 0x00, 0xCD, 0x20, 0x00,
          0xC9,  // the entry
          0xCD, 0x27, 0x00, 0xC9, 0xCD, 0x27, 0x00, 0xC9,  // $10, $14
          0xCD, 0x27, 0x00, 0xC9, 0xCD, 0x27, 0x00, 0xC9,  // $18, $1C
          0xCD, 0x27, 0x00, 0xCD, 0x27, 0x00, 0xC9, 0xC9};  // $20, $27
}

TEST(LabelTexts, CommentsNameTheReferringRoutines) {
  const TraceMap map = TraceProgram(FiveCallers(), {0, false});
  const LabelTexts texts(map, &NameText);
  const auto commentAt = [&](int64_t address) {
    const TraceLabel* label = map.LabelAt(address);
    EXPECT_NE(label, nullptr) << address;
    return label != nullptr ? texts.Comment(*label) : std::string();
  };
  EXPECT_EQ(commentAt(0x00), "entry");
  EXPECT_EQ(commentAt(0x10), "from Label0");
  EXPECT_EQ(commentAt(0x27), "from Label1, Label2, Label3 and 2 more");
  EXPECT_EQ(texts.Text(*map.LabelAt(0x27)), "Label6");
  EXPECT_EQ(texts.RoutineOf(0x23), map.LabelAt(0x20));
}

TEST(LabelTexts, LabelsWithoutReferringRoutines) {
  const TraceMap map = TraceProgram(FiveCallers(), {0, false});
  const LabelTexts texts(map, &NameText);
  struct Case {
    const char* what;
    TraceLabel label;
    std::string comment;
  };
  TraceLabel unreached;
  unreached.unreached = true;
  unreached.referrers = {0x10};
  TraceLabel nothing;
  TraceLabel entry;
  entry.entry = true;
  const Case cases[] = {
      {"nothing reaches it, whoever refers to it", unreached, "nothing reaches this"},
      {"no referrer", nothing, ""},
      {"the entry, without a referrer", entry, "entry"},
  };
  for (const Case& c : cases) EXPECT_EQ(texts.Comment(c.label), c.comment) << c.what;
}

}  // namespace
}  // namespace velkor::test
