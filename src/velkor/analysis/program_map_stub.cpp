// Stand-in until the map reader lands: blank and comment lines, and
// "NAME: equ VALUE" lines; any other line is refused.
#include <cstdlib>
#include <sstream>

#include "velkor/analysis/program_map.hpp"

namespace velkor {

std::string_view BlockTypeName(BlockType) { return "bytedata"; }

// Searches in reading order, so the first of several names at one address wins. The pointer is
// into names and is invalidated when that vector reallocates; null means no name is there.
const std::string* ProgramMap::NameAt(int64_t address) const {
  for (const MapName& n : names) {
    if (n.address == address) return &n.name;
  }
  return nullptr;
}

const MapBlock* ProgramMap::BlockAt(int64_t) const { return nullptr; }

std::string Where(const MapOrigin& origin) {
  return origin.file + ":" + std::to_string(origin.line) + ": ";
}

std::optional<MapError> ReadMap(const std::string& path, MapFiles& files, ProgramMap& map) {
  std::string text;
  if (const int error = files.Read(path, text); error != 0) return MapError{path, error};
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Without a ';', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::string name, equ, value;
    if (!(words >> name)) continue;
    const MapOrigin origin{path, number};
    // The colon must touch the name: "start : equ 5" puts ":" into equ and is refused. Names from
    // earlier lines stay in map.
    if (!(words >> equ >> value) || name.back() != ':' || equ != "equ") {
      return MapError{Where(origin) + "cannot read the line", 0};
    }
    name.pop_back();
    // Base 0 lets the prefix choose the radix: 0x10 gives 16, 010 gives 8.
    map.names.push_back({name, std::strtoll(value.c_str(), nullptr, 0), origin});
  }
  return std::nullopt;
}

std::optional<MapError> CheckMapAddresses(const ProgramMap&, int64_t, int64_t) {
  return std::nullopt;
}

}  // namespace velkor
