// The labels of a trace: at the targets of code and data references, the
// tables, the entries and handlers, the map's names; numbered in address
// order, and checked against the map's given names.
#pragma once

#include <cstdint>
#include <span>

#include "velkor/analysis/jump_tables.hpp"
#include "velkor/analysis/program_relative.hpp"
#include "velkor/analysis/trace_state.hpp"

namespace velkor {

// What the stages found besides the flow's references to code.
struct TraceFindings {
  const RelativeData& relative;
  const OffsetTables& tables;
  std::span<const int64_t> unreached;  // code shown on proof
};

void MakeLabels(TraceState& state, const TraceFindings& found);

}  // namespace velkor
