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

namespace velkor {

inline constexpr int maxLabels = 9999;  // last valid indices
inline constexpr int maxData = 1999;
inline constexpr int maxEQUs = 1999;

// A find-or-add table of distinct 16-bit values with a flag and a use
// counter per entry. A full table neither adds nor finds: it gives no index.
class AddressTable {
 public:
  explicit AddressTable(int capacity);

  std::optional<int32_t> FindOrAdd(uint16_t value);
  // The index of the value if present, whether or not the table is full.
  std::optional<int32_t> IndexOf(uint16_t value) const {
    const uint16_t slot = slotOf_[value];
    if (slot == 0) return std::nullopt;
    return slot - 1;
  }
  int32_t size() const { return size_; }
  uint16_t value(int32_t i) const { return values_[static_cast<size_t>(i)]; }
  bool flag(int32_t i) const { return flags_[static_cast<size_t>(i)] != 0; }
  void SetFlag(int32_t i) { flags_[static_cast<size_t>(i)] = 1; }
  uint32_t uses(int32_t i) const { return uses_[static_cast<size_t>(i)]; }
  void CountUse(int32_t i) { ++uses_[static_cast<size_t>(i)]; }

 private:
  size_t capacity_;
  std::vector<uint16_t> values_;
  std::vector<uint8_t> flags_;
  std::vector<uint32_t> uses_;
  // value -> index + 1, 0 when absent. Zeroed by calloc, so the pages of a
  // table that is never filled are never touched.
  struct FreeSlots {
    void operator()(uint16_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint16_t[], FreeSlots> slotOf_;
  int32_t size_ = 0;              // values_.size(), which the progress reads at every item
};

class SymbolTables {
 public:
  // nde: data table off (no option R); noe: constants off (option N).
  SymbolTables(bool nde, bool noe);

  std::optional<int32_t> AddLabel(uint16_t w) { return NoteEntry(labels_.FindOrAdd(w), w); }
  std::optional<int32_t> AddData(uint16_t w) {
    if (nde_) return std::nullopt;
    return NoteEntry(data_.FindOrAdd(w), w);
  }
  std::optional<int32_t> AddEQU(uint16_t w);

  // Flags the label and data entries equal to pc: an item starts there.
  void MarkPC(int64_t pc) {
    if (!HasEntryAt(pc)) return;
    if (const auto i = EntryAt(labels_, pc)) labels_.SetFlag(*i);
    if (nde_) return;
    if (const auto i = EntryAt(data_, pc)) data_.SetFlag(*i);
  }

  // Whether a label or data entry has the address: one bit per address,
  // tested at every item of both passes before any table is looked at.
  bool HasEntryAt(int64_t pc) const {
    if (pc < 0 || pc > 0xFFFF) return false;
    const auto a = static_cast<uint32_t>(pc);
    return (entryBits_[a >> 6] >> (a & 63) & 1) != 0;
  }

  // The entry whose address is pc, for the label lines.
  std::optional<int32_t> LabelAt(int64_t pc) const { return EntryAt(labels_, pc); }
  std::optional<int32_t> DataAt(int64_t pc) const {
    if (nde_) return std::nullopt;
    return EntryAt(data_, pc);
  }

  // The tests that the operand expansion applies; each gives the index to
  // name the operand by, or nothing when it is written in hex.
  std::optional<int32_t> LabelTest(uint16_t v, int64_t mpc);
  std::optional<int32_t> DataTest(uint16_t v, int64_t mpc, uint8_t opcode);
  std::optional<int32_t> ConstantStep(uint16_t v, int pass, uint16_t mineq);

  const AddressTable& labels() const { return labels_; }
  const AddressTable& data() const { return data_; }
  const AddressTable& equs() const { return equs_; }
  int32_t lbls() const { return labels_.size(); }
  int32_t nd() const { return data_.size(); }
  int32_t nequs() const { return equs_.size(); }

 private:
  static bool InRange(uint16_t v, int64_t mpc) { return int64_t{v} <= mpc; }
  static std::optional<int32_t> EntryAt(const AddressTable& table, int64_t pc) {
    if (pc < 0 || pc > 0xFFFF) return std::nullopt;  // 16-bit entries never equal it
    return table.IndexOf(static_cast<uint16_t>(pc));
  }

  std::optional<int32_t> NoteEntry(std::optional<int32_t> index, uint16_t w) {
    if (index) entryBits_[w >> 6] |= uint64_t{1} << (w & 63);
    return index;
  }

  bool nde_;
  bool noe_;
  std::array<uint64_t, 0x10000 / 64> entryBits_{};
  AddressTable labels_;
  AddressTable data_;
  AddressTable equs_;
};

}  // namespace velkor
