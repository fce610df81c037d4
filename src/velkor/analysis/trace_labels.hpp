// The labels of a trace: at the targets of code and data references, the
// tables, the entries and handlers, the map's names; numbered in address
// order, and checked against the map's given names.
#pragma once

#include "velkor/analysis/trace_state.hpp"

namespace velkor {

void MakeLabels(TraceState& state);

}  // namespace velkor
