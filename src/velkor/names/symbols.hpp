// The label, data and constant tables that the passes fill and consult.
// Entries keep the index they got when first added; an address index beside
// each array makes every lookup O(1).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "velkor/core/address.hpp"

namespace velkor {

// How many entries each table holds.
inline constexpr int kLabelCapacity = 10000;
inline constexpr int kDataCapacity = 2000;
inline constexpr int kConstantCapacity = 2000;

// A find-or-add table of distinct 16-bit values with a flag and a use
// counter per entry: the flag says that an item (an instruction or a data
// byte) starts at the entry's address. A full table neither adds nor
// finds: it gives no index.
class AddressTable {
 public:
  // slots: 64K zeroed entries, the value -> index + 1 map (0 when absent).
  AddressTable(int capacity, uint16_t* slots);

  std::optional<int32_t> FindOrAdd(uint16_t value) {
    if (size_ >= capacity_) return std::nullopt;
    if (const auto found = IndexOf(value)) return found;
    return Add(value);
  }
  // The index of the value if present, whether or not the table is full.
  std::optional<int32_t> IndexOf(uint16_t value) const {
    const uint16_t slot = slotOf_[value];
    if (slot == 0) return std::nullopt;
    return slot - 1;
  }
  int32_t size() const { return size_; }
  uint16_t value(int32_t i) const { return values_[static_cast<size_t>(i)]; }
  bool startsItem(int32_t i) const { return startsItem_[static_cast<size_t>(i)] != 0; }
  void MarkStartsItem(int32_t i) { startsItem_[static_cast<size_t>(i)] = 1; }
  uint32_t uses(int32_t i) const { return uses_[static_cast<size_t>(i)]; }
  void CountUse(int32_t i) { ++uses_[static_cast<size_t>(i)]; }

 private:
  std::optional<int32_t> Add(uint16_t value);  // a value not in the table, which has room

  int32_t capacity_;
  std::vector<uint16_t> values_;
  std::vector<uint8_t> startsItem_;
  std::vector<uint32_t> uses_;
  uint16_t* slotOf_;  // value -> index + 1, 0 when absent
  int32_t size_ = 0;  // values_.size(), which the progress reads
};

class SymbolTables {
 public:
  // dataLabels: option R; constants: on unless option N.
  SymbolTables(bool dataLabels, bool constants);

  std::optional<int32_t> AddLabel(uint16_t value) {
    return NoteEntry(labels_.FindOrAdd(value), value);
  }
  std::optional<int32_t> AddData(uint16_t value) {
    if (!dataLabels_) return std::nullopt;
    return NoteEntry(data_.FindOrAdd(value), value);
  }
  std::optional<int32_t> AddConstant(uint16_t value);

  // Flags the label and data entries at the address: an item starts there.
  void MarkItemStart(int64_t address) {
    if (!HasEntryAt(address)) return;
    if (const auto i = EntryAt(labels_, address)) labels_.MarkStartsItem(*i);
    if (!dataLabels_) return;
    if (const auto i = EntryAt(data_, address)) data_.MarkStartsItem(*i);
  }

  // Whether a label or data entry has the address: one bit per address,
  // tested at every item of both passes before any table is looked at.
  bool HasEntryAt(int64_t address) const {
    if (!Fits16(address)) return false;
    const auto a = static_cast<uint32_t>(address);
    return (entryBits_[a >> 6] >> (a & 63) & 1) != 0;
  }

  // The entry at the address, for the label lines.
  std::optional<int32_t> LabelAt(int64_t address) const { return EntryAt(labels_, address); }
  std::optional<int32_t> DataAt(int64_t address) const {
    if (!dataLabels_) return std::nullopt;
    return EntryAt(data_, address);
  }

  // The tests that choose an operand's name; each gives the index to name
  // the operand by, or nothing when it is written in hex. They fill the
  // tables as they go, in both passes.
  // Here, so that the naming of an operand is one function.
  std::optional<int32_t> LabelTest(uint16_t target, int64_t rangeEnd);
  // loadsDe: the word is loaded into DE (LD DE,nn), the one load whose word
  // becomes a data name.
  std::optional<int32_t> DataTest(uint16_t word, int64_t rangeEnd, bool loadsDe);
  std::optional<int32_t> ConstantStep(uint16_t word, int pass, uint16_t threshold);

  const AddressTable& labels() const { return labels_; }
  const AddressTable& data() const { return data_; }
  const AddressTable& constants() const { return constants_; }
  int32_t labelCount() const { return labels_.size(); }
  int32_t dataCount() const { return data_.size(); }
  int32_t constantCount() const { return constants_.size(); }

 private:
  // There is no lower bound: addresses below the start of the range pass.
  static bool InRange(uint16_t v, int64_t rangeEnd) { return int64_t{v} <= rangeEnd; }
  static std::optional<int32_t> EntryAt(const AddressTable& table, int64_t address) {
    if (!Fits16(address)) return std::nullopt;  // 16-bit entries never equal it
    return table.IndexOf(static_cast<uint16_t>(address));
  }
  std::optional<int32_t> NoteEntry(std::optional<int32_t> index, uint16_t value) {
    if (index) entryBits_[value >> 6] |= uint64_t{1} << (value & 63);
    return index;
  }

  // The three tables' slot maps in one zeroed block: large enough to be
  // mapped fresh, so its pages are zeroed by the system when first touched
  // and those of a table never filled are never touched.
  struct FreeBlock {
    void operator()(uint16_t* p) const { std::free(p); }
  };
  static uint16_t* ZeroedSlots();

  std::unique_ptr<uint16_t[], FreeBlock> slots_;
  bool dataLabels_;
  bool constantsOn_;
  AddressTable labels_;
  AddressTable data_;
  AddressTable constants_;
  std::array<uint64_t, 0x10000 / 64> entryBits_{};
};

inline std::optional<int32_t> SymbolTables::AddConstant(uint16_t value) {
  if (!constantsOn_) return std::nullopt;
  const auto index = constants_.FindOrAdd(value);
  if (index) constants_.CountUse(*index);
  return index;
}

// A label is named only where an item starts (its flag). The index is the
// one the find-or-add gave: a table that found the value was not full, so
// a second lookup would find the same entry.
inline std::optional<int32_t> SymbolTables::LabelTest(uint16_t target, int64_t rangeEnd) {
  if (!InRange(target, rangeEnd)) return std::nullopt;
  const auto index = AddLabel(target);
  if (!index || !labels_.startsItem(*index)) return std::nullopt;
  return index;
}

// Every word in range goes into the data table (with data labels on), but
// only the word loaded into DE is named by it.
inline std::optional<int32_t> SymbolTables::DataTest(uint16_t word, int64_t rangeEnd,
                                                    bool loadsDe) {
  if (!InRange(word, rangeEnd)) return std::nullopt;
  const auto index = AddData(word);
  if (!index || !data_.startsItem(*index)) return std::nullopt;
  if (!loadsDe) return std::nullopt;
  return index;
}

// Pass 1 only counts. In pass 2 an occurrence is named once the count,
// just raised, exceeds the threshold, and a named one counts a second use:
// that keeps every constant the listing names above the include file's
// threshold. The second use is a second find-or-add, not a bare count, as
// a table that the first call filled finds nothing (the operand then stays
// in hex).
inline std::optional<int32_t> SymbolTables::ConstantStep(uint16_t word, int pass,
                                                        uint16_t threshold) {
  if (!constantsOn_) return std::nullopt;
  const auto first = AddConstant(word);
  if (pass == 1) return first;
  if (!first || constants_.uses(*first) <= threshold) return std::nullopt;
  return AddConstant(word);
}

}  // namespace velkor
