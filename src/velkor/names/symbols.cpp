/*
 * Builds the three symbol tables on one zeroed block of 3 * 65536 slots; each table borrows its
 * own third by raw pointer, while SymbolTables owns the block.
 */
#include "velkor/names/symbols.hpp"

#include <cstdlib>
#include <new>

namespace velkor {

namespace {

constexpr size_t kSlots = 0x10000;

}  // namespace

AddressTable::AddressTable(int capacity, uint16_t* slots)
    : capacity_(capacity), slotOf_(slots) {
  values_.reserve(static_cast<size_t>(capacity_));
  startsItem_.reserve(static_cast<size_t>(capacity_));
  uses_.reserve(static_cast<size_t>(capacity_));
}

std::optional<int32_t> AddressTable::Add(uint16_t value) {
  values_.push_back(value);
  startsItem_.push_back(0);
  uses_.push_back(0);
  // Taken after the push, so this is index + 1: the first value stores 1 and returns 0, which
  // leaves 0 to mean absent.
  slotOf_[value] = static_cast<uint16_t>(values_.size());
  ++size_;
  return static_cast<int32_t>(values_.size() - 1);
}

uint16_t* SymbolTables::ZeroedSlots() {
  auto* block = static_cast<uint16_t*>(std::calloc(3 * kSlots, sizeof(uint16_t)));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// slots_ is declared before the tables, so the block exists when they take pointers into it.
SymbolTables::SymbolTables(bool dataLabels, bool constants)
    : slots_(ZeroedSlots()),
      dataLabels_(dataLabels),
      constantsOn_(constants),
      labels_(kLabelCapacity, slots_.get()),
      data_(kDataCapacity, slots_.get() + kSlots),
      constants_(kConstantCapacity, slots_.get() + 2 * kSlots) {}

}  // namespace velkor
