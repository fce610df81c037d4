// The names the page marks up in the listing's text: the labels, which
// link to their lines, and the TI-85 and ZShell names and the constants,
// which carry their meaning (a constant's: its value).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/output/views/html_page.hpp"
#include "velkor/platform/name_meanings.hpp"

namespace velkor::html {

// The names the page looks up in its text, labels and TI-85 names, in an
// open-addressing table. Most identifiers of a listing (mnemonics,
// registers) are turned away by their length or first two characters
// before any hashing.
class NameTable {
 public:
  enum class Kind : uint8_t { kLabel, kEquate, kMeaning, kConstant, kNumberedConstant };
  struct Entry {
    std::string_view name;
    Kind kind = Kind::kLabel;
    // a label's index in the labels, a constant's in the constants, ConstN's N
    uint32_t label = 0;
    std::string_view meaning;
  };

  // A label before a constant of the map, a constant before a TI-85 name;
  // ConstN's value is constantValues[N].
  NameTable(std::span<const IndexedLabel> labels, std::span<const PageConstant> constants,
            std::span<const NameMeaning> meanings, std::span<const uint16_t> constantValues = {});

  // The entry of the name, or null.
  [[gnu::always_inline]] const Entry* Find(std::string_view name) const {
    if (name.empty() || !MayHold(name)) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = Hash(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const Entry& entry = entries_[slots_[slot] - 1];
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }

 private:
  static uint64_t Hash(std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash ^ (hash >> 29);
  }
  static unsigned LengthBit(size_t length) { return static_cast<unsigned>(std::min<size_t>(length, 63)); }

  // The first two bytes of a name (a second of 0 for a one-byte name).
  static size_t PrefixOf(std::string_view name) {
    const auto second = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0u;
    return static_cast<size_t>(static_cast<unsigned char>(name[0])) << 8 | second;
  }

  bool MayHold(std::string_view name) const {
    const size_t prefix = PrefixOf(name);
    return (lengths_ >> LengthBit(name.size()) & 1) != 0 &&
           (prefixes_[prefix >> 6] >> (prefix & 63) & 1) != 0;
  }

  // The first of entries with the same name stays: a label before a
  // TI-85 name.
  void Insert(uint32_t index);

  std::vector<Entry> entries_;
  // The constants' names and values in text, which their entries view: a
  // vector's buffer stays where it is when the table is moved.
  std::vector<char> constantTexts_;
  std::vector<uint32_t> slots_;  // entry index + 1; 0: empty
  uint64_t lengths_ = 0;         // bit n: a name of n characters (63: of 63 or more)
  // bit 256 * c + d: a name that starts with bytes c and d
  std::vector<uint64_t> prefixes_ = std::vector<uint64_t>(0x10000 / 64, 0);
};

}  // namespace velkor::html
