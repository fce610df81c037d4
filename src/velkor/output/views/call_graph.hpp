// --graph: the program's call graph in Graphviz's dot language. A node per
// routine (an entry point, the target of a call, a jump table's handler or
// code that nothing reaches), named as the listing names it; an edge from
// the routine that holds a call to what it calls, and a dashed one to the
// handlers of a table it jumps through. ROM routines and ROM calls are
// nodes of their own kind.
#pragma once

#include <string>

#include "velkor/analysis/listing_index.hpp"

namespace velkor {

std::string CallGraphDot(const ListingIndex& index);

}  // namespace velkor
