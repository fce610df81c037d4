// libFuzzer target over the reading of maps. The fuzz input is split at its
// zero bytes into the texts of a few files, which include each other by
// name (main.map is the one read); beside surviving the read:
//  - an error names a file that was read and a line that it has, and is
//    printable text;
//  - a map read has sorted blocks that do not overlap, and one name at
//    most for each address (of a name line or a labeled block's start);
//  - the map written of it (as a run that used it would write it) reads
//    back with the same names, blocks, entries and comments, and writing
//    that again gives the same text.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "output_checks.hpp"
#include "velkor/analysis/listing_index.hpp"
#include "velkor/analysis/program_map.hpp"
#include "velkor/output/map_file.hpp"

namespace {

using velkor::fuzz::Check;

constexpr std::string_view kFileNames[] = {"m/main.map", "m/a.map", "m/sub/b.map", "c.map"};

class PieceFiles final : public velkor::MapFiles {
 public:
  explicit PieceFiles(std::string_view data) {
    for (const std::string_view name : kFileNames) {
      const size_t zero = data.find('\0');
      files_[std::string(name)] = std::string(data.substr(0, zero));
      if (zero == std::string_view::npos) break;
      data.remove_prefix(zero + 1);
    }
  }
  velkor::MapFileRead Read(const std::string& path, std::string& text) override {
    const auto it = files_.find(path);
    if (it == files_.end()) return {ENOENT, {}};
    text = it->second;
    return {};
  }
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  std::map<std::string, std::string> files_;
};

// The message starts with "FILE:LINE: " for a file read and one of its lines.
void CheckErrorPlace(const std::string& message, const PieceFiles& files) {
  for (const auto& [name, text] : files.files()) {
    if (!message.starts_with(name + ":")) continue;
    const size_t digits = name.size() + 1;
    const size_t colon = message.find(": ", digits);
    Check(colon != std::string::npos && colon > digits, "an error without a line", message);
    const std::string line = message.substr(digits, colon - digits);
    Check(std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }),
          "an error with a bad line number", message);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    Check(line.size() < 9 && std::stoul(line) >= 1 && std::stoul(line) <= lines,
          "an error at a line the file does not have", message);
    return;
  }
  Check(false, "an error that names no file read", message);
}

void CheckBlocksAndNames(const velkor::ProgramMap& map) {
  for (size_t i = 0; i < map.blocks.size(); ++i) {
    const velkor::MapBlock& block = map.blocks[i];
    Check(block.first < block.end, "an empty block", block.name);
    Check(i == 0 || map.blocks[i - 1].end <= block.first, "blocks out of order or overlapping");
  }
  std::map<int64_t, std::string_view> named;
  const auto name = [&named](int64_t address, const std::string& text) {
    const auto [kept, added] = named.emplace(address, text);
    Check(added || kept->second == text, "two names for one address", text);
  };
  for (const velkor::MapName& given : map.names) name(given.address, given.name);
  for (const velkor::MapBlock& block : map.blocks) {
    if (block.labeled) name(block.first, block.name);
  }
}

// What a run that used the map would write, with no label of its own.
velkor::ListingIndex IndexOf(const velkor::ProgramMap& map) {
  velkor::ListingIndex index;
  index.programName = "FUZZ.85S";
  std::map<int64_t, std::string> labels;
  for (const velkor::MapName& name : map.names) labels[name.address] = name.name;
  for (const velkor::MapBlock& block : map.blocks) {
    if (block.labeled) labels[block.first] = block.name;
    velkor::IndexedBlock given;
    given.first = block.first;
    given.end = block.end;
    given.type = block.type;
    given.given = true;
    given.name = block.name;
    given.labeled = block.labeled;
    given.lastGiven = block.lastGiven;
    index.dataBlocks.push_back(given);
  }
  for (const auto& [address, name] : labels) {
    velkor::IndexedLabel label;
    label.address = address;
    label.name = name;
    label.given = true;
    index.labels.push_back(label);
  }
  for (const velkor::MapEntry& entry : map.entries) index.entries.push_back(entry.address);
  index.comments = map.comments;
  return index;
}

// The map's content without where each directive stood.
auto Content(const velkor::ProgramMap& map) {
  std::set<std::pair<int64_t, std::string>> names;
  for (const velkor::MapName& name : map.names) names.insert({name.address, name.name});
  std::vector<std::tuple<int64_t, int64_t, int, std::string, bool, bool>> blocks;
  for (const velkor::MapBlock& b : map.blocks) {
    if (b.labeled) names.insert({b.first, b.name});
    blocks.emplace_back(b.first, b.end, static_cast<int>(b.type), b.name, b.labeled, b.lastGiven);
  }
  std::vector<int64_t> entries;
  for (const velkor::MapEntry& entry : map.entries) entries.push_back(entry.address);
  std::vector<std::pair<int64_t, std::string>> comments;
  for (const velkor::MapComment& c : map.comments) comments.emplace_back(c.address, c.text);
  return std::make_tuple(names, blocks, entries, comments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PieceFiles files(std::string_view(reinterpret_cast<const char*>(data), size));
  velkor::ProgramMap map;
  if (const auto error = velkor::ReadMap("m/main.map", files, map)) {
    Check(error->errorNumber == 0, "an error number for a file that is there", error->message);
    CheckErrorPlace(error->message, files);
    Check(std::all_of(error->message.begin(), error->message.end(),
                      [](char c) { return c >= ' ' && c <= '~'; }),
          "an error that is not printable text", error->message);
    return 0;
  }
  CheckBlocksAndNames(map);
  (void)velkor::CheckMapAddresses(map, 0x28, 0x1000);

  const std::string written = velkor::MapFileText(IndexOf(map));
  PieceFiles again(written);
  velkor::ProgramMap reread;
  const auto error = velkor::ReadMap("m/main.map", again, reread);
  Check(!error, "the written map does not read back", error ? error->message : "");
  Check(Content(reread) == Content(map), "the written map reads back as another", written);
  Check(velkor::MapFileText(IndexOf(reread)) == written, "the map written twice differs", written);
  return 0;
}
