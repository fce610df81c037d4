#include "velkor/names/symbols.hpp"

#include <cstdlib>
#include <new>

namespace velkor {

namespace {

constexpr size_t kSlots = 0x10000;

}  // namespace

AddressTable::AddressTable(int capacity, uint16_t* slots)
    : capacity_(static_cast<size_t>(capacity)), slotOf_(slots) {
  values_.reserve(capacity_);
  startsItem_.reserve(capacity_);
  uses_.reserve(capacity_);
}

std::optional<int32_t> AddressTable::FindOrAdd(uint16_t value) {
  if (values_.size() >= capacity_) return std::nullopt;
  if (const auto found = IndexOf(value)) return found;
  values_.push_back(value);
  startsItem_.push_back(0);
  uses_.push_back(0);
  slotOf_[value] = static_cast<uint16_t>(values_.size());
  ++size_;
  return static_cast<int32_t>(values_.size() - 1);
}

uint16_t* SymbolTables::ZeroedSlots() {
  auto* block = static_cast<uint16_t*>(std::calloc(3 * kSlots, sizeof(uint16_t)));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

SymbolTables::SymbolTables(bool dataLabels, bool constants)
    : slots_(ZeroedSlots()),
      dataLabels_(dataLabels),
      constantsOn_(constants),
      labels_(kLabelCapacity, slots_.get()),
      data_(kDataCapacity, slots_.get() + kSlots),
      constants_(kConstantCapacity, slots_.get() + 2 * kSlots) {}

std::optional<int32_t> SymbolTables::AddConstant(uint16_t value) {
  if (!constantsOn_) return std::nullopt;
  const auto index = constants_.FindOrAdd(value);
  if (index) constants_.CountUse(*index);
  return index;
}

// A label is named only where an item starts (its flag). The index is the
// one the find-or-add gave: a table that found the value was not full, so
// a second lookup would find the same entry.
std::optional<int32_t> SymbolTables::LabelTest(uint16_t target, int64_t rangeEnd) {
  if (!InRange(target, rangeEnd)) return std::nullopt;
  const auto index = AddLabel(target);
  if (!index || !labels_.startsItem(*index)) return std::nullopt;
  return index;
}

// Every word in range goes into the data table (with data labels on), but
// only the word loaded into DE is named by it.
std::optional<int32_t> SymbolTables::DataTest(uint16_t word, int64_t rangeEnd, uint8_t opcode) {
  if (!InRange(word, rangeEnd)) return std::nullopt;
  const auto index = AddData(word);
  if (!index || !data_.startsItem(*index)) return std::nullopt;
  if (opcode != kLoadDeImmediate) return std::nullopt;
  return index;
}

// Pass 1 only counts. In pass 2 an occurrence is named once the count,
// just raised, exceeds the threshold, and a named one counts a second use:
// that keeps every constant the listing names above the include file's
// threshold. The second use is a second find-or-add, not a bare count, as
// a table that the first call filled finds nothing (the operand then stays
// in hex).
std::optional<int32_t> SymbolTables::ConstantStep(uint16_t word, int pass, uint16_t threshold) {
  if (!constantsOn_) return std::nullopt;
  const auto first = AddConstant(word);
  if (pass == 1) return first;
  if (!first || constants_.uses(*first) <= threshold) return std::nullopt;
  return AddConstant(word);
}

}  // namespace velkor
