/*
 * Cuts the image into adjoining stretches of one kind, from the first address to the end.
 * MapRanges walks the data blocks in order and fills the gaps between them with code, which the
 * labels split into reached and unreached.
 */
#include "velkor/output/views/page_ranges.hpp"

#include <algorithm>

namespace velkor::html {

bool IsStrings(BlockType type) {
  return type == BlockType::kText || type == BlockType::kZeroString || type == BlockType::kLengthString;
}

std::vector<MapRange> MapRanges(const ListingIndex& index, std::span<const IndexedLabel> labels) {
  std::vector<MapRange> ranges;
  const auto add = [&](int64_t first, int64_t end, std::string_view kind) {
    if (end <= first) return;
    // Neighbours of one kind that touch become one range.
    if (!ranges.empty() && ranges.back().kind == kind && ranges.back().end == first) {
      ranges.back().end = end;
    } else {
      ranges.push_back({first, end, kind, kind == "code" || kind == "unreached"});
    }
  };
  // The code ranges come in address order: the labels are walked once.
  size_t next = 0;
  // With code from 100 to 200, an unreached label at 140 and a reached routine at 170, this adds
  // code to 140, unreached to 170 and code to 200. Other code labels and data labels change
  // nothing.
  const auto addCode = [&](int64_t first, int64_t end) {
    bool unreached = false;
    while (next < labels.size() && labels[next].address < first) ++next;
    for (; next < labels.size() && labels[next].address < end; ++next) {
      const IndexedLabel& label = labels[next];
      if (!label.code) continue;
      if (!label.unreached && !label.routine) continue;
      add(first, label.address, unreached ? "unreached" : "code");
      first = label.address;
      unreached = label.unreached;
    }
    add(first, end, unreached ? "unreached" : "code");
  };
  int64_t at = index.firstAddress;
  for (const IndexedBlock& block : index.dataBlocks) {
    if (block.type == BlockType::kCode || block.end <= at) continue;
    addCode(at, block.first);
    // Where blocks overlap, only the part past the earlier one is added: 110 to 130 after 100 to
    // 120 gives 120 to 130.
    add(std::max(at, block.first), block.end, IsStrings(block.type) ? "strings" : "data");
    at = block.end;
  }
  addCode(at, index.endAddress);
  return ranges;
}

}  // namespace velkor::html
