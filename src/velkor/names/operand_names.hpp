// How each operand of an instruction is written: by a label, data or
// constant name, by a TI-85 or ZShell name, or in hex. Choosing consults
// the symbol tables in a fixed order and so also fills them: pass 1 calls
// this for the tables alone, pass 2 for the names as well.
#pragma once

#include <array>
#include <cstdint>

#include "velkor/isa/instruction.hpp"
#include "velkor/names/symbols.hpp"

namespace velkor {

// Where an operand's name comes from: the symbol tables (label, data,
// constant entries) or the fixed TI-85 and ZShell tables (their rows).
enum class NameKind : uint8_t {
  kHex,
  kLabel,
  kData,
  kConstant,
  kRamName,     // RamNames
  kRomRoutine,  // RomRoutines
  kRomCall,     // RomCallNames
  kHere,        // a relative target as "$" and the distance (index) from the instruction
  kGiven,       // a name from the user's map: its index in the names the listing is given
  // Only in the listing of the program's model:
  kOuterName,   // a name of the map's for an address outside the program: also an index there
  kVariable,    // a RAM variable without a name: "Var" and its address (index) in hex
  kKeyCode,     // KeyCodes
  kFlagByte,    // FlagBytes
  kSystemFlag,  // SystemFlags
  kCharacter,   // a character in quotes: 'o' (index: its code)
};

struct OperandName {
  constexpr OperandName() = default;
  constexpr OperandName(NameKind kind_, int32_t index_, int16_t offset_ = 0)
      : kind(kind_), offset(offset_), index(index_) {}

  NameKind kind = NameKind::kHex;
  // The model's names stand for an address this far from what they name
  // (inside a RAM area or a map's name with a size, or a byte before or
  // after a label: Data3-1): the name, the sign and the offset.
  int16_t offset = 0;
  int32_t index = 0;  // the entry or row
};
static_assert(sizeof(OperandName) == 8);

using OperandNames = std::array<OperandName, kMaxOperands>;

struct NamingRules {
  int pass = 1;
  int64_t rangeEnd = 0;            // targets above it are never labels
  uint16_t constantThreshold = 4;  // a constant is named once its uses exceed it
};

OperandNames NameOperands(const Instruction& instruction, SymbolTables& symbols,
                          const NamingRules& rules);

}  // namespace velkor
