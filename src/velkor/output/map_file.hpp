// --write-map: what a run used and found, as a map that --map reads back
// (the same listing comes out): the entry points, a name line for every
// label, the map's own blocks as it gave them and a block for every run of
// data the listing writes, and the map's comments.
#pragma once

#include <string>

#include "velkor/analysis/listing_index.hpp"

namespace velkor {

// Lines end in LF; every address in hex as 0x and four digits (more for
// addresses past 64 KiB).
std::string MapFileText(const ListingIndex& index);

}  // namespace velkor
