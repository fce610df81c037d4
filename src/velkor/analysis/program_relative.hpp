// Program-relative data: a ZShell program finds its own bytes by adding
// (PROGRAM_ADDR) to an offset, in place or in a routine that does it. The
// offsets so used become data references, with a shape when a ROM call
// shows a string through them.
#pragma once

#include "velkor/analysis/trace_state.hpp"

namespace velkor {

// Finds them in the code claimed so far, replacing what an earlier call
// found (only for a ZShell program).
void FindProgramRelativeData(TraceState& state);

}  // namespace velkor
