// The map that --write-map brings up to date: the user's lines kept as
// they are, byte for byte, and one marked section at the end that holds
// what the run added. The section starts at the marker line and runs to
// the end of the file; each write-back replaces it whole.
#pragma once

#include <string>
#include <string_view>

namespace velkor {

// The line that starts the section of a written-back map.
inline constexpr std::string_view kAddedSectionMarker =
    "; ---- added by velkor --write-map: this section is replaced at each write-back ----";

// Whether the line (without its line end; a CR before it is allowed) is the marker.
bool IsAddedSectionMarker(std::string_view line);

// The map file that a run writes back into, as it was read.
struct KeptMap {
  bool given = false;     // a map read is the one written back
  std::string userLines;  // every byte before the marker line (the whole file without one)
};

// The text before the marker line, or the whole text.
std::string_view UserLinesOf(std::string_view text);

// The kept lines followed by a new section: the marker and the lines
// given, each ending in LF. A last user line without its line end gets
// one, so that the marker stands on a line of its own. Without added
// lines nothing follows the user's lines.
std::string WrittenBack(const KeptMap& kept, std::string_view addedLines);

}  // namespace velkor
