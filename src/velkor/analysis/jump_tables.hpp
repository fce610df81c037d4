// Tables of program offsets: a program-relative address that code soon
// jumps through with JP (HL) is a table of handlers, whose entries are
// followed; one whose words code soon reads is a table of data offsets,
// whose entries get labels.
#pragma once

#include "velkor/analysis/trace_state.hpp"

namespace velkor {

// Follows the handlers of every jump table that the data references found
// so far reach; says whether any new code was claimed.
// In a raw image, tables of its own addresses count as well.
bool FollowJumpTables(TraceState& state);

// The tables of a raw image's own addresses that code reads, labelled and
// not followed (for the linear model).
void FindImageTables(TraceState& state);

}  // namespace velkor
