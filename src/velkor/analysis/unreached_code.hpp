// Code that nothing reaches: a gap behind an instruction after which
// control never falls through, which decodes to a few documented
// instructions that end unconditionally and touch nothing but traced code,
// is shown as code on that proof.
#pragma once

#include "velkor/analysis/trace_state.hpp"

namespace velkor {

// Claims the gaps that prove to be code; says whether it claimed any.
bool ShowUnreachedCode(TraceState& state);

}  // namespace velkor
