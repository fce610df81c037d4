// Program-relative data: a ZShell program finds its own bytes by adding
// (PROGRAM_ADDR) to an offset, in place or in a routine that does it. The
// offsets so used become data references, with a shape when a ROM call
// shows a string through them.
#pragma once

#include <vector>

#include "velkor/analysis/trace_state.hpp"

namespace velkor {

// The words that code makes into the program's addresses, and the shapes
// that the ROM calls showing them give.
struct RelativeData {
  std::vector<Reference> references;
  std::vector<ShapeAt> shapes;
};

// Finds them in the code claimed so far (only in a ZShell program).
RelativeData FindProgramRelativeData(const TraceState& state);

}  // namespace velkor
