// libFuzzer target over the reading of maps. The fuzz input is split at its
// zero bytes into the texts of a few files, which include each other by
// name (main.map is the one read); beside surviving the read:
//  - an error names a file that was read and a line that it has, and is
//    printable text;
//  - a map read has sorted blocks, each either inside another or apart
//    from it, and one address for each name (of a name line or a block's
//    labels);
//  - the map written of it (as a run that used it would write it) reads
//    back with the same names in the same order at each address, the same
//    blocks, entries, comments, constants, operand lines, notes and
//    fields, and writing that again gives the same text.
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
#include "velkor/knowledge/program_map.hpp"
#include "velkor/output/views/map_file.hpp"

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
  std::vector<const velkor::MapBlock*> holders;  // the blocks that hold the one at hand
  for (size_t i = 0; i < map.blocks.size(); ++i) {
    const velkor::MapBlock& block = map.blocks[i];
    Check(block.first < block.end, "an empty block", block.name);
    if (i > 0) {
      const velkor::MapBlock& before = map.blocks[i - 1];
      Check(before.first < block.first || (before.first == block.first && before.end > block.end),
            "blocks out of order", block.name);
    }
    while (!holders.empty() && holders.back()->end <= block.first) holders.pop_back();
    Check(holders.empty() || holders.back()->end >= block.end, "blocks that overlap", block.name);
    holders.push_back(&block);
  }
  std::map<std::string, int64_t> addresses;
  const auto name = [&addresses](int64_t address, const std::string& text) {
    const auto [kept, added] = addresses.emplace(text, address);
    Check(added || kept->second == address, "one name at two addresses", text);
  };
  for (const velkor::MapName& given : map.names) name(given.address, given.name);
  for (const velkor::MapBlock& block : map.blocks) {
    for (const velkor::BlockLabel& label : velkor::BlockLabels(block)) name(label.address, label.name);
  }
}

// The names at each address in the order read, each once: the first is the
// one operands use.
std::map<int64_t, std::vector<std::string>> NamesByAddress(const velkor::ProgramMap& map) {
  std::vector<std::tuple<size_t, int64_t, std::string>> all;
  for (const velkor::MapName& name : map.names) all.emplace_back(name.sequence, name.address, name.name);
  for (const velkor::MapBlock& block : map.blocks) {
    for (const velkor::BlockLabel& label : velkor::BlockLabels(block)) {
      all.emplace_back(block.sequence, label.address, label.name);
    }
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::map<int64_t, std::vector<std::string>> names;
  for (const auto& [sequence, address, name] : all) {
    std::vector<std::string>& here = names[address];
    if (std::find(here.begin(), here.end(), name) == here.end()) here.push_back(name);
  }
  return names;
}

// The program's entry, which a run writes first.
constexpr int64_t kEntry = 0x28;

// What a run that used the map would write, with no label of its own.
velkor::ListingIndex IndexOf(const velkor::ProgramMap& map) {
  velkor::ListingIndex index;
  index.programName = "FUZZ.85S";
  for (const velkor::MapBlock& block : map.blocks) {
    velkor::IndexedBlock given;
    given.first = block.first;
    given.end = block.end;
    given.type = block.type;
    given.given = true;
    given.name = block.name;
    given.labeled = block.labeled && !block.z80dasmLabels;
    given.lastGiven = block.lastGiven;
    index.dataBlocks.push_back(given);
  }
  for (auto& [address, names] : NamesByAddress(map)) {
    velkor::IndexedLabel label;
    label.address = address;
    label.name = names.front();
    label.moreNames.assign(names.begin() + 1, names.end());
    label.given = true;
    index.labels.push_back(label);
  }
  index.entries.push_back(kEntry);
  for (const velkor::MapEntry& entry : map.entries) index.entries.push_back(entry.address);
  index.comments = map.comments;
  index.annotations = map.annotations;
  return index;
}

// The map's content without where each directive stood, and with the
// program's entry first.
auto Content(const velkor::ProgramMap& map) {
  std::vector<std::tuple<int64_t, int64_t, int, std::string, bool>> blocks;
  for (const velkor::MapBlock& b : map.blocks) {
    blocks.emplace_back(b.first, b.end, static_cast<int>(b.type), b.name, b.lastGiven);
  }
  std::vector<int64_t> entries{kEntry};
  for (const velkor::MapEntry& entry : map.entries) {
    if (entry.address != kEntry) entries.push_back(entry.address);
  }
  std::vector<std::pair<int64_t, std::string>> comments;
  for (const velkor::MapComment& c : map.comments) comments.emplace_back(c.address, c.text);
  return std::make_tuple(NamesByAddress(map), blocks, entries, comments,
                         velkor::AnnotationLines(map.annotations));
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

  // Read as the map written back into: the same content, its user's lines
  // kept as a prefix of the file, and in front of what a write-back writes.
  velkor::ProgramMap kept;
  const auto keptError = velkor::ReadMap("m/main.map", files, kept, true);
  Check(!keptError, "the map written back into does not read", keptError ? keptError->message : "");
  Check(Content(kept) == Content(map), "the map written back into reads as another", "");
  const std::string& main = files.files().at("m/main.map");
  Check(kept.kept.given && main.starts_with(kept.kept.userLines), "the user's lines are not kept", main);
  const std::string back = velkor::MapWriteBackText(IndexOf(kept), kept);
  Check(back.starts_with(kept.kept.userLines), "a write-back changes the user's lines", back);
  return 0;
}
