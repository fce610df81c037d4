// Following the flow: claiming the bytes of instructions, from the entries
// or one after the other, and the branches that the trace goes on at.
#pragma once

#include <cstdint>

#include "velkor/analysis/trace_state.hpp"
#include "velkor/isa/flow.hpp"

namespace velkor {

// Whether the listing writes the instruction as a statement that assembles
// to its bytes. The trace stops in front of one that does not.
bool Assembles(const Instruction& instruction);

// Claims one instruction after the other from `from` to `to`, as far as they
// assemble and keep to the region of their first byte; a byte that starts
// none is data. Their branches are queued (unless the model is linear).
void ClaimLinearly(TraceState& state, int64_t from, int64_t to);

// Queues an address to follow, if it is unclaimed.
void Follow(TraceState& state, int64_t target);

// Refers to the target from the instruction at `from` and queues it.
void Refer(TraceState& state, int64_t target, int64_t from);

// Records the instruction's branches; whether control goes on after it.
bool Branches(TraceState& state, const Instruction& instruction);

// Claims the instruction's bytes unless one is claimed already or lies
// outside the region given (0: outside the map's blocks).
bool Claim(TraceState& state, const Instruction& instruction, int32_t region = 0);

// Follows every queued address as far as control falls through.
void Walk(TraceState& state);

}  // namespace velkor
