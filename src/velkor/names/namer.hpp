// The one namer: how each operand of an instruction is written, in the
// default listing (by the symbol tables, which naming fills as the passes
// go) and in the listing of the program's model (by the labels its
// analysis found, and the user's names), and the text of every name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "velkor/isa/instruction.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/names/symbols.hpp"

namespace velkor {

// The labels of the program's model, as the namer asks for them: each by
// the name it is written with (NameKind::kHex for none).
class ProgramLabels {
 public:
  virtual ~ProgramLabels() = default;
  virtual OperandName LabelNameAt(int64_t address) const = 0;
  // The label that the word operand (value) of the instruction at the
  // address stands for: the offset of a program-relative address, which
  // may lie next to the label (offset).
  virtual OperandName WordLabelNameOf(int64_t instructionAddress, uint16_t value) const = 0;
  // The user's names: NameKind::kGiven's index is a place in them.
  virtual std::span<const std::string> givenNames() const = 0;
};

// How the model names what it finds.
struct ModelNaming {
  const ProgramLabels* labels = nullptr;
  bool zshell = false;  // absolute addresses are the calculator's, never the program's
  // The listing's addresses are those it assembles to (no start offset),
  // so a label can stand for an absolute word.
  bool labelsAreAddresses = true;
};

class Namer {
 public:
  // The default listing's names, by the rules as they stand at each call
  // (the pass changes them).
  Namer(SymbolTables& symbols, const NamingRules& rules) : symbols_(symbols), rules_(rules) {}
  // From now on the model's names; the symbol tables name its constants.
  void UseModel(const ModelNaming& model) { model_ = model; }
  std::span<const std::string> givenNames() const {
    return model_.labels != nullptr ? model_.labels->givenNames() : std::span<const std::string>();
  }

  OperandNames Name(const Instruction& instruction) {
    if (model_.labels == nullptr) return NameOperands(instruction, symbols_, rules_);
    return ModelNames(instruction);
  }

 private:
  OperandNames ModelNames(const Instruction& instruction);

  SymbolTables& symbols_;
  const NamingRules& rules_;
  ModelNaming model_;
};

}  // namespace velkor
