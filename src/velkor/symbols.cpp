/*
 * Fills the tables of distinct 16-bit values and decides whether an operand is named by a table
 * index or gets none. The tests enter an in-range value first and then look at its flag or use
 * count, so asking can change the tables even when the answer is no.
 */
#include "velkor/symbols.hpp"

#include <new>

namespace velkor {

AddressTable::AddressTable(int capacity)
    : capacity_(static_cast<size_t>(capacity)),
      slotOf_(static_cast<uint16_t*>(std::calloc(0x10000, sizeof(uint16_t)))) {
  if (!slotOf_) throw std::bad_alloc();
  values_.reserve(capacity_);
  flags_.reserve(capacity_);
  uses_.reserve(capacity_);
}

std::optional<int32_t> AddressTable::FindOrAdd(uint16_t value) {
  if (values_.size() >= capacity_) return std::nullopt;
  if (const auto found = IndexOf(value)) return found;
  values_.push_back(value);
  flags_.push_back(0);
  uses_.push_back(0);
  slotOf_[value] = static_cast<uint16_t>(values_.size());
  ++size_;
  return static_cast<int32_t>(values_.size() - 1);
}

SymbolTables::SymbolTables(bool nde, bool noe)
    : nde_(nde), noe_(noe), labels_(maxLabels + 1), data_(maxData + 1), equs_(maxEQUs + 1) {}

std::optional<int32_t> SymbolTables::AddEQU(uint16_t w) {
  if (noe_) return std::nullopt;
  const auto index = equs_.FindOrAdd(w);
  if (index) equs_.CountUse(*index);
  return index;
}

std::optional<int32_t> SymbolTables::LabelTest(uint16_t v, int64_t mpc) {
  if (!InRange(v, mpc)) return std::nullopt;
  const auto index = AddLabel(v);
  if (!index || !labels_.flag(*index)) return std::nullopt;
  return AddLabel(v);
}

std::optional<int32_t> SymbolTables::DataTest(uint16_t v, int64_t mpc, uint8_t opcode) {
  if (!InRange(v, mpc)) return std::nullopt;
  const auto index = AddData(v);
  if (!index || !data_.flag(*index)) return std::nullopt;
  if (nde_ || opcode != 0x11) return std::nullopt;
  return AddData(v);
}

// Each call counts a use, and naming the operand counts another. With mineq 2, a value seen twice
// in pass 1 starts pass 2 at 2 uses; its next operand makes 3, which is more than 2, and is named.
std::optional<int32_t> SymbolTables::ConstantStep(uint16_t v, int pass, uint16_t mineq) {
  if (noe_) return std::nullopt;
  const auto first = AddEQU(v);
  if (pass == 1) return first;
  if (!first || equs_.uses(*first) <= mineq) return std::nullopt;
  return AddEQU(v);
}

}  // namespace velkor
