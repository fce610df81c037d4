/*
 * Answers lookups over the finished map by binary search in pair vectors, which must therefore
 * already be sorted by their first member.
 */
#include "velkor/analysis/trace_map.hpp"

#include <algorithm>
#include <cstdint>

namespace velkor {

std::vector<int64_t> TraceMap::TableReferrersOf(int64_t address) const {
  std::vector<int64_t> words;
  // INT64_MIN sorts before any word address, so the search lands on the target's first pair and
  // the loop gathers the rest in ascending order.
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
