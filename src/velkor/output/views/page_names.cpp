/*
 * Builds the table through which the page finds known names in the listing's text. The constructor
 * gathers entries from four sources and then inserts them in that order; since Insert keeps the
 * first of equal names, the order of gathering is the order of precedence. Insert also sets the
 * length and prefix bits that Find tests before it hashes. Label names are viewed, not copied, so
 * the labels must outlive the table.
 */
#include "velkor/output/views/page_names.hpp"

#include "velkor/output/renderer.hpp"

namespace velkor::html {

namespace {

// "Const12" and "$1a2b", the name a constant has in the listing and its value.
constexpr size_t kConstantText = 24;

}  // namespace

NameTable::NameTable(std::span<const IndexedLabel> labels, std::span<const PageConstant> constants,
                     std::span<const NameMeaning> meanings, std::span<const uint16_t> constantValues) {
  entries_.reserve(labels.size() + constants.size() + meanings.size() + constantValues.size());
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
  // Takes its full size before any entry views it: growing later could move the buffer and leave
  // the views dangling.
  constantTexts_.resize(constantValues.size() * kConstantText);
  for (size_t i = 0; i < constantValues.size(); ++i) {
    // Each constant has its own 24 chars, so number 2 starts at 48. The name's view ends where the
    // "$" of the value begins.
    char* const name = constantTexts_.data() + i * kConstantText;
    char* const value = RenderEntryName(NameKind::kConstant, static_cast<int32_t>(i), name);
    *value = '$';
    char* const end = RenderHexWord(constantValues[i], value + 1);
    entries_.push_back({std::string_view(name, static_cast<size_t>(value - name)), Kind::kNumberedConstant,
                        static_cast<uint32_t>(i),
                        std::string_view(value, static_cast<size_t>(end - value))});
  }
  // A power of two lets the mask replace a modulo, and at least half the slots stay empty, so each
  // probe ends: 3 entries give 8 slots, none give 2.
  slots_.assign(std::bit_ceil(2 * entries_.size() + 2), 0);
  for (uint32_t i = 0; i < entries_.size(); ++i) Insert(i);
}

void NameTable::Insert(uint32_t index) {
  const std::string_view name = entries_[index].name;
  // PrefixOf reads the first byte, so an empty name must not get that far.
  if (name.empty()) return;
  const size_t mask = slots_.size() - 1;
  size_t slot = Hash(name) & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (entries_[slots_[slot] - 1].name == name) return;
  }
  const size_t prefix = PrefixOf(name);
  lengths_ |= uint64_t{1} << LengthBit(name.size());
  prefixes_[prefix >> 6] |= uint64_t{1} << (prefix & 63);
  // Stored one higher, as 0 marks an empty slot.
  slots_[slot] = index + 1;
}

}  // namespace velkor::html
