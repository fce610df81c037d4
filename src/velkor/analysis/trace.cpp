#include "velkor/analysis/trace.hpp"

#include <algorithm>

#include "velkor/analysis/jump_tables.hpp"
#include "velkor/analysis/program_relative.hpp"
#include "velkor/analysis/settings.hpp"
#include "velkor/analysis/trace_flow.hpp"
#include "velkor/analysis/trace_labels.hpp"
#include "velkor/analysis/trace_state.hpp"
#include "velkor/analysis/unreached_code.hpp"

namespace velkor {

namespace {

// The program-relative data depends only on the code claimed and the
// references to it: it is found again only when one of them has grown
// since the last time.
class RelativeDataFinder {
 public:
  const RelativeData& Update(const TraceState& state) {
    if (found_ && claimed_ == state.Claimed() && references_ == state.codeReferences.size()) return data_;
    data_ = FindProgramRelativeData(state);
    found_ = true;
    claimed_ = state.Claimed();
    references_ = state.codeReferences.size();
    return data_;
  }
  const RelativeData& data() const { return data_; }

 private:
  RelativeData data_;
  bool found_ = false;
  size_t claimed_ = 0;
  size_t references_ = 0;
};

// What the stages after the flow found, handed to the labels.
struct Findings {
  RelativeData relative;
  OffsetTables tables;
  std::vector<int64_t> unreached;
};

Findings Linear(TraceState& state) {
  Findings found;
  ClaimLinearly(state, state.settings.base, state.End());
  state.work.clear();  // nothing is followed
  found.relative = FindProgramRelativeData(state);
  if (state.settings.map != nullptr) FindImageTables(state, found.tables);
  return found;
}

// The map's code blocks, the program's entry, then the map's entries, which
// cannot override the program's own.
void FollowEntries(TraceState& state) {
  for (const MapBlock& block : state.parts.blocks) {
    if (block.type == BlockType::kCode && state.Inside(block.first)) {
      ClaimLinearly(state, block.first, std::min(block.end, state.End()));
    }
  }
  Follow(state, state.settings.base);
  Walk(state);
  if (state.settings.map == nullptr) return;
  for (const MapEntry& entry : state.settings.map->entries) Follow(state, entry.address);
  Walk(state);
}

Findings Trace(TraceState& state) {
  Findings found;
  FollowEntries(state);
  RelativeDataFinder relative;
  relative.Update(state);
  // Handlers that a jump table of the program reaches hold more patterns,
  // and so does the code shown on proof.
  for (int round = 0; round < kMaxTableRounds; ++round) {
    if (!FollowJumpTables(state, relative.data().references, found.tables)) break;
    relative.Update(state);
  }
  found.unreached = ShowUnreachedCode(state, relative.data().references, found.tables.entries);
  found.relative = relative.Update(state);
  return found;
}

}  // namespace

TraceMap TraceProgram(std::span<const uint8_t> bytes, const TraceSettings& settings) {
  TraceState state(bytes, settings);
  if (state.bytes.empty()) return TraceMap(std::move(state.parts));
  const Findings found = settings.linear ? Linear(state) : Trace(state);
  MakeLabels(state, {found.relative, found.tables, found.unreached});
  return TraceMap(std::move(state.parts));
}

}  // namespace velkor
