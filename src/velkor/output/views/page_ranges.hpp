// The image as the page's overview draws it: stretches of one kind (code,
// data, strings, unreached code) in address order, for the memory map's
// table and strip and for the routines' sizes. Private to the page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "velkor/analysis/listing_index.hpp"

namespace velkor::html {

struct MapRange {
  int64_t first = 0;
  int64_t end = 0;
  std::string_view kind;  // code, data, strings, unreached
  bool code = false;      // code or unreached
};

bool IsStrings(BlockType type);

// The listing's data runs and the map's data blocks (strings apart), code
// between them, and from a label of code that nothing reaches to the next
// reached routine, unreached code. `labels` in address order.
std::vector<MapRange> MapRanges(const ListingIndex& index, std::span<const IndexedLabel> labels);

}  // namespace velkor::html
