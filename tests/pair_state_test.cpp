// Where paths join, what a pair holds does not depend on the order in
// which the paths are joined.
#include "velkor/analysis/pair_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace velkor {
namespace {

// Each load gets its own single-offset state, and Join gathers them, so the states the tests start
// from are built by the method they check. Load 1 becomes the pair {101, 1}, whose two numbers
// differ, so a swap of them would show. No loads give a default state.
PairState Holding(PairState::Kind kind, std::vector<uint16_t> loads) {
  PairState state;
  for (const uint16_t at : loads) {
    PairState one;
    one.Hold(kind, {static_cast<uint16_t>(at + 100), at});
    state.Join(one);
  }
  return state;
}

// As a set, the loads compare equal whatever order the joins left the offsets in.
std::set<uint16_t> LoadsOf(const PairState& state) {
  std::set<uint16_t> loads;
  for (const Offset& offset : state.Offsets()) loads.insert(offset.loadedAt);
  return loads;
}

struct JoinCase {
  std::string_view what;
  std::vector<PairState> paths;
  PairState::Kind kind;  // after every order of joining
  std::set<uint16_t> loads;
};

TEST(PairStateJoin, GivesTheSameInEveryOrder) {
  // One load more than a pair keeps. The last case shares load 4 between its two paths, so their
  // union is exactly this list.
  std::vector<uint16_t> nine(kMaxJoinedOffsets + 1);
  for (size_t i = 0; i < nine.size(); ++i) nine[i] = static_cast<uint16_t>(i);
  const JoinCase cases[] = {
      {"an unknown path adds nothing", {PairState{}, Holding(PairState::kConstant, {1})},
       PairState::kConstant, {1}},
      {"one kind keeps every path's offsets",
       {Holding(PairState::kConstant, {1}), Holding(PairState::kConstant, {2, 1})}, PairState::kConstant,
       {1, 2}},
      {"two known kinds conflict",
       {Holding(PairState::kConstant, {1}), Holding(PairState::kPointer, {2}), PairState{}},
       PairState::kConflict, {}},
      {"a conflict stays one",
       {Holding(PairState::kConstant, {1}), Holding(PairState::kPointer, {2}),
        Holding(PairState::kConstant, {3})},
       PairState::kConflict, {}},
      {"more offsets than are kept conflict",
       {Holding(PairState::kConstant, std::vector<uint16_t>(nine.begin(), nine.begin() + 5)),
        Holding(PairState::kConstant, std::vector<uint16_t>(nine.begin() + 4, nine.end()))},
       PairState::kConflict, {}},
  };
  for (const JoinCase& c : cases) {
    std::vector<size_t> order(c.paths.size());
    // std::next_permutation reaches every order only from the ascending one: three paths then give
    // six orders.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      PairState joined;
      for (const size_t i : order) joined.Join(c.paths[i]);
      EXPECT_EQ(joined.kind, c.kind) << c.what;
      EXPECT_EQ(LoadsOf(joined), c.loads) << c.what;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Join returns whether it changed the state: a constant meeting a pointer does, a third path after
// the conflict does not. Settle then turns the conflict into an unknown pair without offsets.
TEST(PairStateJoin, AConflictIsUnknownBehindTheJoin) {
  PairState joined = Holding(PairState::kConstant, {1});
  EXPECT_TRUE(joined.Join(Holding(PairState::kPointer, {2})));
  EXPECT_FALSE(joined.Join(Holding(PairState::kConstant, {3})));  // nothing more to learn
  joined.Settle();
  EXPECT_EQ(joined.kind, PairState::kUnknown);
  EXPECT_TRUE(joined.Offsets().empty());
}

}  // namespace
}  // namespace velkor
