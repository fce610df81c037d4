#include "velkor/analysis/jump_tables.hpp"

#include <optional>

#include "velkor/analysis/trace_flow.hpp"

namespace velkor {

namespace {

// A JP (HL) this soon after a program-relative address makes the address a
// table of handler offsets.
constexpr int kMaxInstructionsToJump = 12;
constexpr int kMaxTableEntries = 128;
// The ROM's LD_HL_MHL: it loads HL with the word at (HL) and comes back.
constexpr uint16_t kLoadHlFromHl = 0x0033;

bool LoadsWordAtHl(const Instruction& instruction) {
  return instruction.flow == Flow::kCalls && instruction.operandCount == 1 &&
         instruction.operands[0].kind == OperandKind::kAddress &&
         instruction.operands[0].value == kLoadHlFromHl;
}

// The JP (HL) that straight-line code from the address reaches soon.
std::optional<int64_t> JumpSoonAfter(const TraceState& state, int64_t address) {
  for (int i = 0; i < kMaxInstructionsToJump && state.Inside(address); ++i) {
    if (state.Kind(address) != ByteKind::kCodeStart) return std::nullopt;
    const Instruction& instruction = state.ClaimedAt(address);
    if (instruction.flow == Flow::kEnds) return address;
    if (instruction.flow != Flow::kFallsThrough && !LoadsWordAtHl(instruction)) return std::nullopt;
    address += instruction.length;
  }
  return std::nullopt;
}

// Of a one-byte instruction: what the word-read pattern asks.
struct HlStep {
  Register loaded = Register::kNone;  // LD r,(HL)
  bool increments = false;            // INC HL
};

HlStep HlStepOf(const Instruction& instruction) {
  const FormEffects& effects = instruction.form->effects;
  return {effects.loadsFromHl, effects.incrementsHl};
}

// LD low,(HL) / INC HL / LD high,(HL) for E and D, C and B, or A and H.
bool ReadsWord(const HlStep& low, const HlStep& increment, const HlStep& high) {
  if (!increment.increments) return false;
  return (low.loaded == Register::kE && high.loaded == Register::kD) ||
         (low.loaded == Register::kC && high.loaded == Register::kB) ||
         (low.loaded == Register::kA && high.loaded == Register::kH);
}

// Whether straight-line code from the address soon reads a word through HL.
bool WordReadSoonAfter(const TraceState& state, int64_t address) {
  HlStep before[2];
  for (int i = 0; i < kMaxInstructionsToJump && state.Inside(address); ++i) {
    if (state.Kind(address) != ByteKind::kCodeStart) return false;
    const Instruction& instruction = state.ClaimedAt(address);
    if (LoadsWordAtHl(instruction)) return true;
    const HlStep step = HlStepOf(instruction);
    if (ReadsWord(before[0], before[1], step)) return true;
    before[0] = before[1];
    before[1] = step;
    if (instruction.flow != Flow::kFallsThrough) return false;
    address += instruction.length;
  }
  return false;
}

// The entries of a table of program offsets: words that point into the
// program outside the table, up to the first that does not.
template <class Entry>
int TableEntries(const TraceState& state, int64_t table, Entry entry) {
  int entries = 0;
  for (int64_t a = table; entries < kMaxTableEntries && a + 1 < state.End(); a += 2, ++entries) {
    if (state.Kind(a) != ByteKind::kData || state.Kind(a + 1) != ByteKind::kData) break;
    const int64_t target = state.WordAt(a);
    const bool inTable = target >= table && target < a + 2;
    if (!state.Inside(target) || inTable || state.Kind(target) == ByteKind::kCodeContinuation) break;
    entry(target);
  }
  return entries;
}

// A table whose words code reads: its entries are labelled.
void LabelDataTable(TraceState& state, const Reference& use) {
  const int entries = TableEntries(state, use.target, [&](int64_t target) {
    state.tableEntries.push_back({target, use.from});
  });
  if (entries > 1) state.tables.push_back({use.target, DataShape::kWordTable});
}

// A table that code jumps through: its handlers are followed.
void FollowHandlers(TraceState& state, int64_t table, int64_t jump) {
  const int entries = TableEntries(state, table, [&](int64_t handler) {
    Refer(state, handler, jump);
    state.handlers.push_back(handler);
    state.parts.tableJumps.emplace_back(jump, handler);
  });
  if (entries > 0) state.tables.push_back({table, DataShape::kWordTable});
  Walk(state);
}

}  // namespace

bool FollowJumpTables(TraceState& state) {
  const size_t claimedBefore = state.Claimed();
  for (const Reference& r : std::vector<Reference>(state.dataReferences)) {
    if (!state.Inside(r.target) || state.Kind(r.target) != ByteKind::kData) continue;
    if (const auto jump = JumpSoonAfter(state, r.from)) {
      FollowHandlers(state, r.target, *jump);
    } else if (WordReadSoonAfter(state, r.from)) {
      LabelDataTable(state, r);
    }
  }
  return state.Claimed() != claimedBefore;
}

}  // namespace velkor
