// Flow tracing (--trace), which builds the program's model (trace_map.hpp):
// which bytes of the program are instructions that control can reach from
// the entry, which are data, and the labels that the listing needs.
//
// A ZShell program is moved in memory before it runs, so its absolute
// addresses (JP, CALL and RST targets) are never its own bytes and are not
// followed; only relative jumps and ZShell's relative calls are. A raw
// image is taken to run where it lies, and absolute targets inside it are
// followed. The map covers at most 64 KiB of addresses; the bytes behind
// are data.
//
// The same map is made without tracing (the linear model, for a user's map
// or the views without --trace): one instruction after the other from the
// start, as the default listing decodes them. In both, what the user's map
// says comes first: its data blocks are never code, its code blocks are
// decoded on their own, its names label their addresses.
#pragma once

#include <cstdint>
#include <span>

#include "velkor/analysis/trace_map.hpp"

namespace velkor {

// Traces bytes (at most kTraceSpan of them are mapped) from their first
// byte, or walks them linearly (settings.linear). Time and memory are
// linear in the bytes mapped.
TraceMap TraceProgram(std::span<const uint8_t> bytes, const TraceSettings& settings);

}  // namespace velkor
