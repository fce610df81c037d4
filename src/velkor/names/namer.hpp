// The one namer: how each operand of an instruction is written, in the
// default listing (by the symbol tables, which naming fills as the passes
// go) and in the listing of the program's model (by the labels its
// analysis found, and the user's names), and the text of every name.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velkor/names/operand_roles.hpp"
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

// A name of the map's for an address outside the program (RAM, ROM, a
// port, a number), which spans size bytes from it.
struct OuterName {
  std::string name;
  uint16_t address = 0;
  uint16_t size = 1;
};

// A name that the listing uses and its include file defines: "name = $hhhh".
struct Equate {
  std::string name;
  uint16_t value = 0;
};

// The texts that the map's operand lines give the statement at the
// address, by operand: an empty one leaves the operand named as before.
struct GivenOperandTexts {
  int64_t address = 0;
  std::array<std::string, kMaxOperands> texts;
  std::string bit;  // BIT, SET and RES: the bit number's, which the listing writes
};

// A map's fields: from first to end, every (IX+d) (or (IY+d)) whose d is
// a field's value is written by the field's name.
struct GivenFields {
  int64_t first = 0;
  int64_t end = 0;
  bool iy = false;
  std::vector<std::pair<uint8_t, std::string>> fields;  // the displacement, the name
};

// How the model names what it finds.
struct ModelNaming {
  const ProgramLabels* labels = nullptr;
  bool zshell = false;  // absolute addresses are the calculator's, never the program's
  // The listing's addresses are those it assembles to (no start offset),
  // so a label can stand for an absolute word.
  bool labelsAreAddresses = true;
  // What the trace found the code doing with RAM, keys and flags (null:
  // nothing is named for it).
  const OperandRoles* roles = nullptr;
  std::span<const OuterName> outerNames;
  // The map's own: its constants (for the include file), operand lines
  // (sorted by address) and fields.
  std::span<const Equate> constants;
  std::span<const GivenOperandTexts> operandTexts;
  std::span<const GivenFields> fields;
};

// Which text writes one displacement through one index register at each
// address: the fields lines paint their ranges in the order given, the
// last over an address deciding.
class FieldPainting {
 public:
  void Paint(int64_t first, int64_t end, int32_t text);
  // The text at the address, or -1.
  int32_t At(int64_t address) const;

 private:
  struct Run {
    int64_t end;
    int32_t text;
  };
  void Split(int64_t at);
  std::map<int64_t, Run> runs_;  // by their first address; none overlap
};

class Namer {
 public:
  // The default listing's names, by the rules as they stand at each call
  // (the pass changes them).
  Namer(SymbolTables& symbols, const NamingRules& rules) : symbols_(symbols), rules_(rules) {}
  // From now on the model's names; the symbol tables name its constants.
  void UseModel(const ModelNaming& model);
  // The texts of the names of NameKind::kGiven and kOuterName: the map's
  // names of labels, then its names outside the program.
  std::span<const std::string> givenNames() const { return texts_; }
  // What the include file defines for the model's names that the listing
  // used: the map's names outside the program, the variables, the key
  // codes and the system flags.
  std::vector<Equate> ModelEquates() const;

  OperandNames Name(const Instruction& instruction) {
    if (model_.labels == nullptr) return NameOperands(instruction, symbols_, rules_);
    return ModelNames(instruction);
  }
  // Whether naming the instruction in the model notes anything: a constant
  // in the tables, or a variable, key code or flag for the include file.
  // The other names change nothing until they are written.
  bool ModelNamingNotes(const Instruction& instruction) const;

 private:
  OperandNames ModelNames(const Instruction& instruction);
  OperandName ModelWordName(const Instruction& instruction, uint16_t word);
  OperandName OuterNameOf(uint16_t value) const;
  void TakeGivenTexts();
  OperandName VariableName(uint16_t address);
  void NameSystemFlag(const Instruction& instruction, OperandNames& names);
  void NameGivenOperands(const Instruction& instruction, OperandNames& names) const;

  SymbolTables& symbols_;
  const NamingRules& rules_;
  ModelNaming model_;
  std::vector<std::string> texts_;
  size_t firstOuterText_ = 0;   // where the texts of the names outside the program start
  std::vector<int32_t> outerAt_;  // value -> outerNames index + 1 (nearest start); empty for none
  // The texts of the operand lines and fields, as indices into texts_
  // (-1: none), in the order of model_.operandTexts and model_.fields.
  std::vector<std::array<int32_t, kMaxOperands>> operandTextIndex_;
  // By index register (IX, IY) and displacement.
  std::map<std::pair<bool, uint8_t>, FieldPainting> fieldTexts_;
  // What the listing used, for the include file.
  std::vector<uint8_t> usedVariables_;
  std::vector<uint8_t> usedKeys_;
  std::vector<uint8_t> usedFlagBytes_;
  std::vector<uint8_t> usedFlags_;
};

}  // namespace velkor
