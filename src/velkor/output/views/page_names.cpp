#include "velkor/output/views/page_names.hpp"

namespace velkor::html {

NameTable::NameTable(std::span<const IndexedLabel> labels, std::span<const PageConstant> constants,
                     std::span<const NameMeaning> meanings) {
  entries_.reserve(labels.size() + constants.size() + meanings.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const Kind kind = labels[i].insideInstruction ? Kind::kEquate : Kind::kLabel;
    entries_.push_back({labels[i].name, kind, static_cast<uint32_t>(i), {}});
  }
  for (size_t i = 0; i < constants.size(); ++i) {
    entries_.push_back({constants[i].name, Kind::kConstant, static_cast<uint32_t>(i), {}});
  }
  for (const NameMeaning& meaning : meanings) {
    entries_.push_back({meaning.name, Kind::kMeaning, 0, meaning.meaning});
  }
  slots_.assign(std::bit_ceil(2 * entries_.size() + 2), 0);
  for (uint32_t i = 0; i < entries_.size(); ++i) Insert(i);
}

void NameTable::Insert(uint32_t index) {
  const std::string_view name = entries_[index].name;
  if (name.empty()) return;
  const size_t mask = slots_.size() - 1;
  size_t slot = Hash(name) & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (entries_[slots_[slot] - 1].name == name) return;
  }
  const size_t prefix = PrefixOf(name);
  lengths_ |= uint64_t{1} << LengthBit(name.size());
  prefixes_[prefix >> 6] |= uint64_t{1} << (prefix & 63);
  slots_[slot] = index + 1;
}

}  // namespace velkor::html
