// Maps in memory for the tests: files handed out from a table, and a map's
// content as one line per directive, so that a whole map compares as text.
#pragma once

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include "velkor/knowledge/program_map.hpp"

namespace velkor::test {

class FakeMapFiles final : public MapFiles {
 public:
  explicit FakeMapFiles(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  MapFileRead Read(const std::string& path, std::string& text) override {
    const auto it = files_.find(path);
    if (it == files_.end()) return {ENOENT, {}};
    text = it->second;
    return {};
  }

 private:
  std::map<std::string, std::string> files_;
};

// The first name given to the address: a name line's, or a labeled block's start.
inline const std::string* NameAt(const ProgramMap& map, int64_t address) {
  for (const MapName& name : map.names) {
    if (name.address == address) return &name.name;
  }
  for (const MapBlock& block : map.blocks) {
    if (block.labeled && !block.z80dasmLabels && block.first == address) return &block.name;
  }
  return nullptr;
}

inline std::string MapAddress(int64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%04llx", static_cast<unsigned long long>(address));
  return text;
}

// One line per name, block, entry and comment, in that order, each ended by
// "@file:line" when withOrigins.
inline std::string Describe(const ProgramMap& map, bool withOrigins = true) {
  std::string text;
  const auto end = [&](const MapOrigin& origin) {
    if (withOrigins) text += " @" + origin.file + ":" + std::to_string(origin.line);
    text += "\n";
  };
  for (const MapName& name : map.names) {
    text += "name " + name.name + " " + MapAddress(name.address);
    if (name.size != 0) text += " size " + std::to_string(name.size);
    end(name.origin);
  }
  for (const MapBlock& block : map.blocks) {
    text += "block " + block.name + " " + MapAddress(block.first) + "-" + MapAddress(block.end) +
            " " + std::string(BlockTypeName(block.type)) + (block.labeled ? "" : " unlabeled") +
            (block.lastGiven ? " last" : "") +
            (block.spriteWidth != 0 ? " sprite " + std::to_string(block.spriteWidth) : "");
    if (block.z80dasmLabels) {
      text += " labels";
      for (const BlockLabel& label : BlockLabels(block)) {
        text += " " + label.name + "@" + MapAddress(label.address);
      }
    }
    end(block.origin);
  }
  for (const MapEntry& entry : map.entries) {
    text += "entry " + MapAddress(entry.address);
    end(entry.origin);
  }
  for (const MapComment& comment : map.comments) {
    text += "comment " + MapAddress(comment.address) + " [" + comment.text + "]";
    end(comment.origin);
  }
  return text;
}

}  // namespace velkor::test
