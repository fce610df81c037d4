// Tables of program offsets: a program-relative address that code soon
// jumps through with JP (HL) is a table of handlers, whose entries are
// followed; one whose words code soon reads is a table of data offsets,
// whose entries get labels.
#pragma once

#include <span>
#include <vector>

#include "velkor/analysis/trace_state.hpp"

namespace velkor {

// The tables found, from round to round.
struct OffsetTables {
  std::vector<int64_t> handlers;  // the entries of jump tables
  std::vector<ShapeAt> tables;
  std::vector<Reference> entries;  // the entries of tables of data offsets
  // In a raw image, the loads of a table's address: data references.
  std::vector<Reference> imageReferences;
};

// Follows the handlers of every jump table that the program-relative data
// references reach; says whether any new code was claimed. In a raw image,
// tables of its own addresses count as well.
bool FollowJumpTables(TraceState& state, std::span<const Reference> relative, OffsetTables& tables);

// The tables of a raw image's own addresses that code reads, labelled and
// not followed (for the linear model).
void FindImageTables(TraceState& state, OffsetTables& tables);

}  // namespace velkor
