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
// an unlabeled block_XXXX); then the comments in the map's order; last the
// map's constants, fields, operand lines and notes.
std::string MapFileText(const ListingIndex& index);

// --write-map into a map that was read (map.kept): the user's lines of it
// as they are, then a section of what the run adds (as MapFileText writes
// it, without the header): no name, entry, block, name outside the program
// or comment that a user's line gives (in any map read, its includes too).
// The section of the earlier write-back is not the user's: it is replaced.
std::string MapWriteBackText(const ListingIndex& index, const ProgramMap& map);

}  // namespace velkor
