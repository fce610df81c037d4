// Code that nothing reaches: a gap behind an instruction after which
// control never falls through, which decodes to a few documented
// instructions that end unconditionally and touch nothing but traced code
// or other such gaps, is shown as code on that proof. Gaps that call or
// jump into each other are proved together.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velkor/analysis/trace_state.hpp"

namespace velkor {

// Claims the gaps that prove to be code, and gives the address of each.
// A gap that code refers to as data (the references given) is none.
std::vector<int64_t> ShowUnreachedCode(TraceState& state, std::span<const Reference> relative,
                                       std::span<const Reference> tableEntries);

}  // namespace velkor
