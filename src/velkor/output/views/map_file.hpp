// --write-map: what a run used and found, as a map that --map reads back
// (the same listing comes out): the entry points, a name line for every
// label, the map's own blocks as it gave them and a block for every run of
// data the listing writes, and the map's comments.
#pragma once

#include <string>

#include "velkor/analysis/listing_index.hpp"

namespace velkor {

// Lines end in LF; every address in hex as 0x and four digits (more for
// addresses past 64 KiB). After a header comment: the entry points, each
// once; then by address a name line per label, except that a label at the
// start of a found data run names that run's block (a run without one is
// an unlabeled block_XXXX); last the comments in the map's order.
std::string MapFileText(const ListingIndex& index);

}  // namespace velkor
