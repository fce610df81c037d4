#include "velkor/analysis/jump_tables.hpp"

#include <optional>
#include <vector>

#include "velkor/analysis/settings.hpp"
#include "velkor/analysis/trace_flow.hpp"
#include "velkor/isa/flow.hpp"
#include "velkor/platform/ti85_addresses.hpp"

namespace velkor {

namespace {

// A call of the ROM's LD_HL_MHL, which loads HL with the word at (HL) and
// comes back.
bool LoadsWordAtHl(const Instruction& instruction) {
  return instruction.flow == Flow::kCalls && CallsAt(instruction, kLoadHlFromHl);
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
void LabelDataTable(const TraceState& state, OffsetTables& tables, const Reference& use) {
  const int entries = TableEntries(state, use.target, [&](int64_t target) {
    tables.entries.push_back({target, use.from});
  });
  if (entries > 1) tables.tables.push_back({use.target, DataShape::kWordTable});
}

// A table that code jumps through: its handlers are followed.
void FollowHandlers(TraceState& state, OffsetTables& tables, int64_t table, int64_t jump) {
  const int entries = TableEntries(state, table, [&](int64_t handler) {
    Refer(state, handler, jump);
    tables.handlers.push_back(handler);
    state.parts.tableJumps.emplace_back(jump, handler);
  });
  if (entries > 0) tables.tables.push_back({table, DataShape::kWordTable});
  Walk(state);
}

// ---- tables of addresses in a raw image ----

// An instruction code goes to: its label is sure.
bool Targeted(const TraceState& state, int64_t address) {
  return state.Inside(address) && state.Kind(address) == ByteKind::kCodeStart &&
         state.targeted[state.At(address)] != 0;
}

// The first two words point at instructions that code goes to.
bool PointsAtCode(const TraceState& state, int64_t table) {
  for (int64_t a = table; a < table + 4; a += 2) {
    if (a + 1 >= state.End() || state.Kind(a) != ByteKind::kData ||
        state.Kind(a + 1) != ByteKind::kData || !Targeted(state, state.WordAt(a))) {
      return false;
    }
  }
  return true;
}

bool IsTable(const OffsetTables& tables, int64_t address) {
  for (const auto& [table, shape] : tables.tables) {
    if (table == address) return true;
  }
  return false;
}

// LD rr,nn of a data address inside the image, one not yet a table: where
// a table of the image's own addresses may start.
std::vector<Reference> ImageAddressLoads(const TraceState& state, const OffsetTables& tables) {
  std::vector<Reference> loads;
  for (const Instruction& instruction : state.parts.instructions) {
    if (instruction.form->effects.loadsConstant == Register::kNone) continue;
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      const Operand& operand = instruction.operands[i];
      if (operand.kind != OperandKind::kWord || !state.Inside(operand.value) ||
          state.Kind(operand.value) != ByteKind::kData || IsTable(tables, operand.value)) {
        continue;
      }
      loads.push_back({operand.value, instruction.address});
    }
  }
  return loads;
}

// In a raw image a word of a table is the address itself. Random bytes
// hold many words that point inside the image, so a table needs code that
// reads its words through HL (then jumps through them with JP (HL), or
// not), or its first two words must point at instructions code goes to.
// A table found makes the loaded address a data reference.
void LookForImageTables(TraceState& state, OffsetTables& tables, bool follow) {
  for (const Reference& load : ImageAddressLoads(state, tables)) {
    if (IsTable(tables, load.target)) continue;  // two loads of one table
    const bool reads = WordReadSoonAfter(state, load.from);
    const auto jump = reads && follow ? JumpSoonAfter(state, load.from) : std::nullopt;
    if (jump) {
      FollowHandlers(state, tables, load.target, *jump);
    } else if (reads || PointsAtCode(state, load.target)) {
      LabelDataTable(state, tables, load);
    }
    if (IsTable(tables, load.target)) tables.imageReferences.push_back(load);
  }
}

}  // namespace

void FindImageTables(TraceState& state, OffsetTables& tables) {
  if (!state.settings.zshell && state.settings.labelsAreAddresses) LookForImageTables(state, tables, false);
}

bool FollowJumpTables(TraceState& state, std::span<const Reference> relative, OffsetTables& tables) {
  const size_t claimedBefore = state.Claimed();
  if (!state.settings.zshell) {
    if (state.settings.labelsAreAddresses) LookForImageTables(state, tables, true);
    return state.Claimed() != claimedBefore;
  }
  for (const Reference& r : relative) {
    if (!state.Inside(r.target) || state.Kind(r.target) != ByteKind::kData) continue;
    if (const auto jump = JumpSoonAfter(state, r.from)) {
      FollowHandlers(state, tables, r.target, *jump);
    } else if (WordReadSoonAfter(state, r.from)) {
      LabelDataTable(state, tables, r);
    }
  }
  return state.Claimed() != claimedBefore;
}

}  // namespace velkor
