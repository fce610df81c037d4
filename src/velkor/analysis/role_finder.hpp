// Finds what the traced code does with the numbers it names outside the
// program (names/operand_roles.hpp).
#pragma once

#include <cstdint>
#include <span>

#include "velkor/analysis/trace_map.hpp"
#include "velkor/names/operand_roles.hpp"

namespace velkor {

// The roles in the traced map of the bytes; a linear map has none. A raw
// image's addresses inside it are its own, never RAM variables.
OperandRoles FindOperandRoles(const TraceMap& map, std::span<const uint8_t> bytes, bool zshell);

}  // namespace velkor
