// Finds the data that the traced code draws as sprites: bytes whose
// address a routine is given in a pointer and copies, ORs or XORs row by
// row into the screen (VIDEO_MEM) or the graph buffer (GRAPH_MEM). The
// page draws them; the listing writes them as it always has.
#pragma once

#include <cstdint>
#include <vector>

#include "velkor/analysis/trace_map.hpp"

namespace velkor {

struct FoundSprite {
  int64_t first = 0;
  int64_t end = 0;  // the next label, code byte or map block: the data's stretch
  int width = 8;    // pixels: one byte a row
};

// The sprites of a traced map, in address order; a linear map has none.
std::vector<FoundSprite> FindSprites(const TraceMap& map, bool zshell);

}  // namespace velkor
