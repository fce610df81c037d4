#include "velkor/output/views/map_file.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace velkor {

namespace {

// The program's name in the header comment: a control character in a file
// name would end the comment line.
std::string Header(const std::string& programName) {
  std::string line = "; velkor map";
  if (programName.empty()) return line + "\n";
  line += " of ";
  for (const char c : programName) {
    line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return line + "\n";
}

std::string BlockLine(const std::string& name, bool labeled, const IndexedBlock& block,
                      bool lastGiven) {
  std::string line = name + ": ";
  if (!labeled) line += "unlabeled ";
  line += "start " + MapAddressText(block.first);
  line += lastGiven ? " last " + MapAddressText(block.end - 1) : " end " + MapAddressText(block.end);
  line += " type ";
  if (block.spriteWidth != 0) return line + "sprite " + std::to_string(block.spriteWidth) + "\n";
  line += BlockTypeName(block.type);
  return line + "\n";
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// What the user's own lines give (every map read, but the added section of
// the one written back): a write-back keeps those lines and repeats none of
// it. Null for a map written whole.
struct UsersLines {
  std::set<std::string> names;  // names and the blocks' labels
  std::set<int64_t> entries;
  std::set<std::tuple<int64_t, int64_t, std::string>> blocks;  // first, end, name

  explicit UsersLines(const ProgramMap& map) {
    for (const MapName& name : map.names) {
      if (!name.origin.added) names.insert(name.name);
    }
    for (const MapBlock& block : map.blocks) {
      if (block.origin.added) continue;
      blocks.insert({block.first, block.end, block.name});
      for (const BlockLabel& label : BlockLabels(block)) names.insert(label.name);
    }
    for (const MapEntry& entry : map.entries) {
      if (!entry.origin.added) entries.insert(entry.address);
    }
  }
  bool Named(const std::string& name) const { return names.contains(name); }
  bool HasBlock(const IndexedBlock& block) const {
    return block.given && blocks.contains({block.first, block.end, block.name});
  }
};

// A line of the address-ordered part. At one address: a block that carries
// the first name of the label there, the names, the other blocks; so that
// the names are read back in their order.
struct AddressLine {
  int64_t address = 0;
  int rank = 0;  // 0 a block that carries the label's first name, 1 a name, 2 another block
  std::string text;
};

// The row whose address is the one given, in rows sorted by it; or null.
template <typename Row>
const Row* StartingAt(const std::vector<Row>& rows, int64_t address, int64_t Row::*field) {
  const auto it = std::lower_bound(rows.begin(), rows.end(), address,
                                   [&](const Row& row, int64_t a) { return row.*field < a; });
  return it != rows.end() && (*it).*field == address ? &*it : nullptr;
}

// A found block is named by the label at its start; a given block keeps
// its own name, and labels its start only when that name is the label's
// first (else the name comes back as a name line).
// A write-back never writes a name of the user's lines again.
bool Carries(const IndexedBlock& block, const IndexedLabel* label, const UsersLines* users) {
  if (label == nullptr || (users != nullptr && users->Named(label->name))) return false;
  return !block.given || (block.labeled && block.name == label->name);
}

std::vector<AddressLine> LabelAndBlockLines(const ListingIndex& index, const UsersLines* users) {
  std::vector<AddressLine> lines;
  const auto labelAt = [&](int64_t address) {
    return StartingAt(index.labels, address, &IndexedLabel::address);
  };
  std::vector<int64_t> carried;  // the addresses whose label's first name a block line carries
  for (const IndexedBlock& block : index.dataBlocks) {
    if (users != nullptr && users->HasBlock(block)) continue;
    const IndexedLabel* label = labelAt(block.first);
    const bool carries = Carries(block, label, users);
    if (carries) carried.push_back(block.first);
    std::string text;
    if (block.given) {
      const bool labeled = block.labeled && (carries || label == nullptr);
      text = BlockLine(block.name, labeled, block, block.lastGiven);
    } else if (carries) {
      text = BlockLine(label->name, true, block, false);
    } else {
      text = BlockLine("block_" + MapAddressText(block.first).substr(2), false, block, false);
    }
    lines.push_back({block.first, carries ? 0 : 2, std::move(text)});
  }
  std::sort(carried.begin(), carried.end());
  const auto nameLine = [&](const std::string& name, int64_t address) {
    if (users != nullptr && users->Named(name)) return;
    lines.push_back({address, 1, name + ": equ " + MapAddressText(address) + "\n"});
  };
  for (const IndexedLabel& label : index.labels) {
    if (!std::binary_search(carried.begin(), carried.end(), label.address)) {
      nameLine(label.name, label.address);
    }
    for (const std::string& more : label.moreNames) nameLine(more, label.address);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const AddressLine& a, const AddressLine& b) {
    return a.address != b.address ? a.address < b.address : a.rank < b.rank;
  });
  return lines;
}

// The lines after the header: entries, names and blocks by address, the
// names outside the program, the comments.
std::string MapLines(const ListingIndex& index, const UsersLines* users) {
  std::string text;
  std::vector<int64_t> entries;
  for (const int64_t entry : index.entries) {
    if (std::find(entries.begin(), entries.end(), entry) != entries.end()) continue;
    entries.push_back(entry);
    if (users != nullptr && users->entries.contains(entry)) continue;
    text += "entry " + MapAddressText(entry) + "\n";
  }
  for (const AddressLine& line : LabelAndBlockLines(index, users)) text += line.text;
  for (const MapName& name : index.outerNames) {
    if (users != nullptr && !name.origin.added) continue;
    text += name.name + ": equ " + MapAddressText(name.address);
    if (name.size != 0) text += " size " + std::to_string(name.size);
    text += "\n";
  }
  for (const MapComment& comment : index.comments) {
    if (users != nullptr && !comment.origin.added) continue;
    text += "comment " + MapAddressText(comment.address) + " " + Quoted(comment.text) + "\n";
  }
  return text + AnnotationLines(index.annotations);
}

}  // namespace

std::string MapFileText(const ListingIndex& index) {
  return Header(index.programName) + MapLines(index, nullptr);
}

std::string MapWriteBackText(const ListingIndex& index, const ProgramMap& map) {
  const UsersLines users(map);
  return WrittenBack(map.kept, MapLines(index, &users));
}

}  // namespace velkor
