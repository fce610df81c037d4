#include "velkor/isa/flow.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/isa/decoder.hpp"

namespace velkor {
namespace {

constexpr int64_t kAt = 0x9000;

struct FlowCase {
  std::string_view what;
  std::vector<uint8_t> bytes;
  bool zshell;
  std::vector<int64_t> successors;  // the jump's target first
  std::optional<int64_t> target;
  bool call;
};

// The successors follow the jump's target (when the program holds it) and
// the next byte unless control never reaches it; calls are taken to come back.
class InstructionFlow : public testing::TestWithParam<FlowCase> {};

TEST_P(InstructionFlow, GivesTargetAndSuccessors) {
  const FlowCase& c = GetParam();
  const Instruction instruction = Decoder(0x10000).Decode(c.bytes, kAt);
  const std::optional<int64_t> target = BranchTarget(instruction, c.zshell);
  EXPECT_EQ(target, c.target);
  EXPECT_EQ(IsCall(instruction.flow), c.call);
  std::vector<int64_t> successors;
  VisitSuccessors(instruction, target, [&](int64_t next) { successors.push_back(next); });
  EXPECT_EQ(successors, c.successors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstructionFlow,
    testing::Values(
        FlowCase{"NOP falls through", {0x00}, false, {kAt + 1}, std::nullopt, false},
        FlowCase{"JP nn in a raw image", {0xC3, 0x34, 0x12}, false, {0x1234}, 0x1234, false},
        // A ZShell program runs where it was moved: an absolute address is not its own.
        FlowCase{"JP nn in a ZShell program", {0xC3, 0x34, 0x12}, true, {}, std::nullopt, false},
        FlowCase{"JR Z both ways", {0x28, 0x02}, true, {kAt + 4, kAt + 2}, kAt + 4, false},
        FlowCase{"CALL comes back", {0xCD, 0x34, 0x12}, false, {kAt + 3}, 0x1234, true},
        FlowCase{"RET ends", {0xC9}, false, {}, std::nullopt, false},
        FlowCase{"RET NZ goes on", {0xC0}, false, {kAt + 1}, std::nullopt, false},
        FlowCase{"JP (HL) ends", {0xE9}, false, {}, std::nullopt, false},
        FlowCase{"CALL ROM_CALL comes back", {0xCD, 0x09, 0x8C, 0x0B}, true, {kAt + 4},
                 std::nullopt, true},
        // ROM_CALL's routine returns to the caller of a JP to it.
        FlowCase{"JP ROM_CALL ends", {0xC3, 0x09, 0x8C, 0x0B}, true, {}, std::nullopt, true},
        FlowCase{"CALL_ to a relative target", {0xCD, 0x0F, 0x8C, 0x10, 0x00}, true, {kAt + 5},
                 0x0010, true},
        // JUMP_ (8C27) is always taken; JUMP_Z (8C24) only on its condition.
        FlowCase{"JUMP_ ends", {0xCD, 0x27, 0x8C, 0x10, 0x00}, true, {0x0010}, 0x0010, false},
        FlowCase{"JUMP_Z goes on", {0xCD, 0x24, 0x8C, 0x10, 0x00}, true, {0x0010, kAt + 5},
                 0x0010, false}),
    [](const testing::TestParamInfo<FlowCase>& info) {
      std::string name;
      for (const char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A call of a routine, on a condition or not; a jump to it is no call.
TEST(RoutineCall, IsACallOfTheRoutinesAddress) {
  const Decoder decoder(0x10000);
  const auto calls = [&](std::vector<uint8_t> bytes) {
    return CallsAt(decoder.Decode(bytes, kAt), 0x01BE);
  };
  EXPECT_TRUE(calls({0xCD, 0xBE, 0x01}));
  EXPECT_TRUE(calls({0xCC, 0xBE, 0x01}));
  EXPECT_FALSE(calls({0xCD, 0xBF, 0x01}));
  EXPECT_FALSE(calls({0xC3, 0xBE, 0x01}));
  EXPECT_FALSE(calls({0x21, 0xBE, 0x01}));
}

}  // namespace
}  // namespace velkor
