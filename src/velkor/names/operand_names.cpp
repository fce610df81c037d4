#include "velkor/names/operand_names.hpp"

#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

[[gnu::always_inline]] inline OperandName Indexed(NameKind kind, std::optional<int32_t> index) {
  if (!index) return {};
  return {kind, *index};
}

[[gnu::always_inline]] inline OperandName LabelOrHex(uint16_t target, SymbolTables& symbols,
                                                     const NamingRules& rules) {
  return Indexed(NameKind::kLabel, symbols.LabelTest(target, rules.rangeEnd));
}

// A jump or call target: a known ROM routine by its name, else a label.
[[gnu::always_inline]] inline OperandName AddressName(uint16_t address, SymbolTables& symbols,
                                                      const NamingRules& rules) {
  if (const auto row = FindRomRoutine(address)) return {NameKind::kRomRoutine, *row};
  return LabelOrHex(address, symbols, rules);
}

// A word: a RAM name, else a data name (the word loaded into DE), else a
// constant name once the constant is used often enough.
[[gnu::always_inline]] inline OperandName WordName(uint16_t word, bool loadsDe,
                                                   SymbolTables& symbols,
                                                   const NamingRules& rules) {
  if (const auto row = FindRamName(word)) return {NameKind::kRamName, *row};
  if (const auto data = symbols.DataTest(word, rules.rangeEnd, loadsDe)) {
    return {NameKind::kData, *data};
  }
  return Indexed(NameKind::kConstant,
                 symbols.ConstantStep(word, rules.pass, rules.constantThreshold));
}

}  // namespace

OperandNames NameOperands(const Instruction& instruction, SymbolTables& symbols,
                          const NamingRules& rules) {
  OperandNames names;
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    switch (operand.kind) {
      case OperandKind::kAddress: names[i] = AddressName(operand.value, symbols, rules); break;
      case OperandKind::kRelativeTarget:
      case OperandKind::kRelativeCall: names[i] = LabelOrHex(operand.value, symbols, rules); break;
      case OperandKind::kWord:
        names[i] = WordName(operand.value,
                            instruction.form->effects.loadsConstant == Register::kDE, symbols,
                            rules);
        break;
      case OperandKind::kRomCallNumber:
        if (const auto row = RomCallRow(static_cast<uint8_t>(operand.value))) {
          names[i] = {NameKind::kRomCall, *row};
        }
        break;
      default: break;  // bytes, ports and displacements are written in hex
    }
  }
  return names;
}

}  // namespace velkor
