// --graph: the program's call graph in Graphviz's dot language. A node per
// routine (an entry point or the target of a call), named as the listing
// names it; an edge from the routine that holds a call to what it calls.
// ROM routines and ROM calls are nodes of their own kind.
#pragma once

#include <string>

#include "velkor/analysis/listing_index.hpp"

namespace velkor {

std::string CallGraphDot(const ListingIndex& index);

}  // namespace velkor
