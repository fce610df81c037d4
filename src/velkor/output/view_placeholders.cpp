// Stand-ins for the views and the map's checks until their own code is in.
#include "velkor/analysis/program_map.hpp"
#include "velkor/output/call_graph.hpp"
#include "velkor/output/html_page.hpp"
#include "velkor/output/map_file.hpp"

namespace velkor {

std::string_view BlockTypeName(BlockType) { return "block"; }
std::string MapFileText(const ListingIndex&) { return {}; }
std::string CallGraphDot(const ListingIndex&) { return {}; }
std::string HtmlPage(const ListingIndex&, std::string_view, std::span<const int64_t>) { return {}; }
std::string Where(const MapOrigin& origin) { return origin.file + ":" + std::to_string(origin.line) + ": "; }
std::optional<MapError> CheckMapAddresses(const ProgramMap&, int64_t, int64_t) { return std::nullopt; }

}  // namespace velkor
