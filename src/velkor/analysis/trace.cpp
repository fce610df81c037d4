#include "velkor/analysis/trace.hpp"

#include <algorithm>

#include "velkor/analysis/jump_tables.hpp"
#include "velkor/analysis/program_relative.hpp"
#include "velkor/analysis/trace_flow.hpp"
#include "velkor/analysis/trace_labels.hpp"
#include "velkor/analysis/trace_state.hpp"
#include "velkor/analysis/unreached_code.hpp"

namespace velkor {

namespace {

// Handlers that a jump table reaches may hold more tables; this many
// rounds of them are followed.
constexpr int kMaxTableRounds = 8;

// The program-relative data depends only on the code claimed and the
// references to it: it is found again only when one of them has grown
// since the last time.
class ProgramRelativeData {
 public:
  void Update(TraceState& state) {
    if (found_ && claimed_ == state.Claimed() && references_ == state.codeReferences.size()) return;
    FindProgramRelativeData(state);
    found_ = true;
    claimed_ = state.Claimed();
    references_ = state.codeReferences.size();
  }

 private:
  bool found_ = false;
  size_t claimed_ = 0;
  size_t references_ = 0;
};

void Linear(TraceState& state) {
  ClaimLinearly(state, state.settings.base, state.End());
  state.work.clear();  // nothing is followed
  FindProgramRelativeData(state);
  if (state.settings.map != nullptr) FindImageTables(state);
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

void Trace(TraceState& state) {
  FollowEntries(state);
  ProgramRelativeData data;
  data.Update(state);
  // Handlers that a jump table of the program reaches hold more patterns,
  // and so does the code shown on proof.
  for (int round = 0; round < kMaxTableRounds && FollowJumpTables(state); ++round) data.Update(state);
  ShowUnreachedCode(state);
  data.Update(state);
}

}  // namespace

TraceMap TraceMap::Build(std::span<const uint8_t> bytes, const TraceSettings& settings) {
  TraceState state(bytes, settings);
  if (state.bytes.empty()) return TraceMap(std::move(state.parts));
  if (settings.linear) {
    Linear(state);
  } else {
    Trace(state);
  }
  MakeLabels(state);
  return TraceMap(std::move(state.parts));
}

std::vector<int64_t> TraceMap::TableReferrersOf(int64_t address) const {
  std::vector<int64_t> words;
  auto it = std::lower_bound(parts_.tableReferrers.begin(), parts_.tableReferrers.end(),
                             std::pair<int64_t, int64_t>{address, INT64_MIN});
  for (; it != parts_.tableReferrers.end() && it->first == address; ++it) words.push_back(it->second);
  return words;
}

const TraceLabel* TraceMap::WordLabelOf(int64_t instructionAddress) const {
  const auto it = std::lower_bound(parts_.wordLabels.begin(), parts_.wordLabels.end(),
                                   std::pair<int64_t, int64_t>{instructionAddress, INT64_MIN});
  if (it == parts_.wordLabels.end() || it->first != instructionAddress) return nullptr;
  return LabelAt(it->second);
}

}  // namespace velkor
