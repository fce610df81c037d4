#include "velkor/names/namer.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

void Use(std::vector<uint8_t>& used, size_t slot) {
  if (used.size() <= slot) used.resize(slot + 1, 0);
  used[slot] = 1;
}

bool Used(const std::vector<uint8_t>& used, size_t slot) { return slot < used.size() && used[slot] != 0; }

// A variable's name as the listing writes it: "Var" and the address in hex.
std::string VariableText(uint16_t address) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text = "Var";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[address >> shift & 0xF];
  return text;
}

}  // namespace

// The texts of the names are made here once, before any pass: the
// listing keeps a view of them.
void Namer::UseModel(const ModelNaming& model) {
  model_ = model;
  texts_.clear();
  if (model.labels != nullptr) {
    const auto given = model.labels->givenNames();
    texts_.assign(given.begin(), given.end());
  }
  firstOuterText_ = texts_.size();
  outerAt_.clear();
  TakeGivenTexts();
  if (model.outerNames.empty()) return;
  outerAt_.assign(0x10000, 0);
  for (size_t i = 0; i < model.outerNames.size(); ++i) {
    const OuterName& outer = model.outerNames[i];
    // name+n is written for offsets that the listing's names hold (a
    // name's first 32 KiB).
    const uint32_t span = std::min<uint32_t>(outer.size, 0x8000);
    for (uint32_t v = outer.address; v < uint32_t{outer.address} + span && v < 0x10000; ++v) {
      const int32_t held = outerAt_[v];
      // Where names overlap, the nearest start below names the byte; of
      // names with one start, the first.
      if (held == 0 || model.outerNames[static_cast<size_t>(held - 1)].address < outer.address) {
        outerAt_[v] = static_cast<int32_t>(i + 1);
      }
    }
  }
}

// The texts of the operand lines and the fields' names, after all others.
void Namer::TakeGivenTexts() {
  const auto add = [&](const std::string& text) {
    texts_.push_back(text);
    return static_cast<int32_t>(texts_.size() - 1);
  };
  // The outer names' texts come first: their indices follow the labels'.
  for (const OuterName& outer : model_.outerNames) texts_.push_back(outer.name);
  operandTextIndex_.clear();
  for (const GivenOperandTexts& given : model_.operandTexts) {
    std::array<int32_t, kMaxOperands> index{};
    for (size_t i = 0; i < kMaxOperands; ++i) index[i] = given.texts[i].empty() ? -1 : add(given.texts[i]);
    operandTextIndex_.push_back(index);
  }
  fieldTexts_.clear();
  for (const GivenFields& fields : model_.fields) {
    for (const auto& [value, name] : fields.fields) {
      fieldTexts_[{fields.iy, value}].Paint(fields.first, fields.end, add(name));
    }
  }
}

void FieldPainting::Split(int64_t at) {
  auto it = runs_.upper_bound(at);
  if (it == runs_.begin()) return;
  --it;
  if (it->first < at && at < it->second.end) {
    runs_.emplace_hint(std::next(it), at, it->second);
    it->second.end = at;
  }
}

void FieldPainting::Paint(int64_t first, int64_t end, int32_t text) {
  Split(first);
  Split(end);
  runs_.erase(runs_.lower_bound(first), runs_.lower_bound(end));
  runs_.emplace(first, Run{end, text});
}

int32_t FieldPainting::At(int64_t address) const {
  auto it = runs_.upper_bound(address);
  if (it == runs_.begin()) return -1;
  --it;
  return address < it->second.end ? it->second.text : -1;
}

// The operand lines' texts and the fields' names over what the model named.
void Namer::NameGivenOperands(const Instruction& instruction, OperandNames& names) const {
  const int64_t address = instruction.address;
  if (!fieldTexts_.empty()) {
    const InstructionForm& form = *instruction.form;
    for (const bool iy : {false, true}) {
      const Register index = iy ? Register::kIY : Register::kIX;
      bool through = false;
      for (unsigned r = 0; r < form.registerCount; ++r) {
        through = through || (form.registers[r].name == index && form.registers[r].indirect);
      }
      if (!through) continue;
      for (unsigned i = 0; i < instruction.operandCount; ++i) {
        if (instruction.operands[i].kind != OperandKind::kDisplacement) continue;
        const auto painting =
            fieldTexts_.find({iy, static_cast<uint8_t>(instruction.operands[i].value)});
        if (painting == fieldTexts_.end()) continue;
        if (const int32_t text = painting->second.At(address); text >= 0) {
          names[i] = {NameKind::kGiven, text};
        }
      }
    }
  }
  const auto& given = model_.operandTexts;
  const auto it = std::lower_bound(given.begin(), given.end(), address,
                                   [](const GivenOperandTexts& g, int64_t a) { return g.address < a; });
  if (it == given.end() || it->address != address) return;
  const auto& index = operandTextIndex_[static_cast<size_t>(it - given.begin())];
  for (size_t i = 0; i < kMaxOperands; ++i) {
    if (index[i] >= 0) names[i] = {NameKind::kGiven, index[i]};
  }
}

OperandName Namer::OuterNameOf(uint16_t value) const {
  if (outerAt_.empty() || outerAt_[value] == 0) return {};
  const auto i = static_cast<size_t>(outerAt_[value] - 1);
  return {NameKind::kOuterName, static_cast<int32_t>(firstOuterText_ + i),
          static_cast<int16_t>(value - model_.outerNames[i].address)};
}

// A RAM variable: by the TI-85 area it lies inside, else by its address.
OperandName Namer::VariableName(uint16_t address) {
  if (const auto area = FindRamArea(address)) {
    return {NameKind::kRamName, area->row, static_cast<int16_t>(area->offset)};
  }
  Use(usedVariables_, address);
  return {NameKind::kVariable, address};
}

// A word: the label of a program-relative address, a name of the map's, a
// TI-85 RAM name, a RAM variable (under --trace), else a constant.
OperandName Namer::ModelWordName(const Instruction& instruction, uint16_t word) {
  const ProgramLabels& labels = *model_.labels;
  const OperandName label =
      model_.labelsAreAddresses ? labels.WordLabelNameOf(instruction.address, word) : OperandName{};
  if (label.kind != NameKind::kHex) return label;
  // A value below $0100 is far more often a count than an address: a name
  // outside the program renames it only as a jump's or a call's target (a
  // constant and an operand line name such a number).
  if (const OperandName outer = word >= 0x100 ? OuterNameOf(word) : OperandName{};
      outer.kind != NameKind::kHex) {
    return outer;
  }
  if (const auto row = FindRamName(word)) return {NameKind::kRamName, *row};
  if (model_.roles != nullptr && model_.roles->IsVariable(word)) {
    return VariableName(word);
  }
  if (const auto index = symbols_.ConstantStep(word, rules_.pass, rules_.constantThreshold)) {
    return {NameKind::kConstant, *index};
  }
  return {};
}

// BIT, SET and RES on a system flag through IY: the flag byte by its name
// (the displacement, names[0]) and the flag by its (names[1]).
void Namer::NameSystemFlag(const Instruction& instruction, OperandNames& names) {
  const InstructionForm& form = *instruction.form;
  const bool throughIy = form.registerCount != 0 && form.registers[form.registerCount - 1].name == Register::kIY &&
                         form.registers[form.registerCount - 1].indirect;
  if (!throughIy || instruction.operands[0].kind != OperandKind::kDisplacement) return;
  const auto offset = static_cast<uint8_t>(instruction.operands[0].value);
  const auto byte = FindFlagByte(offset);
  if (!byte) return;
  Use(usedFlagBytes_, *byte);
  names[0] = {NameKind::kFlagByte, *byte};
  const uint8_t operation = instruction.bytes[3];
  if (!form.isIndexedBit() || operation >> 6 == 0) return;
  if (const auto flag = FindSystemFlag(offset, static_cast<uint8_t>(operation >> 3 & 7))) {
    Use(usedFlags_, *flag);
    names[1] = {NameKind::kSystemFlag, *flag};
  }
}

std::vector<Equate> Namer::ModelEquates() const {
  std::vector<Equate> equates;
  for (const OuterName& outer : model_.outerNames) equates.push_back({outer.name, outer.address});
  equates.insert(equates.end(), model_.constants.begin(), model_.constants.end());
  for (size_t v = 0; v < usedVariables_.size(); ++v) {
    if (!Used(usedVariables_, v)) continue;
    const auto address = static_cast<uint16_t>(v);
    equates.push_back({VariableText(address), address});
  }
  for (size_t i = 0; i < KeyCodes.size(); ++i) {
    if (Used(usedKeys_, i)) equates.push_back({std::string(KeyCodes[i].name), KeyCodes[i].value});
  }
  for (size_t i = 0; i < FlagBytes.size(); ++i) {
    if (Used(usedFlagBytes_, i)) equates.push_back({std::string(FlagBytes[i].name), FlagBytes[i].value});
  }
  for (size_t i = 0; i < SystemFlags.size(); ++i) {
    if (Used(usedFlags_, i)) equates.push_back({std::string(SystemFlags[i].name), SystemFlags[i].bit});
  }
  return equates;
}

bool Namer::ModelNamingNotes(const Instruction& instruction) const {
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    switch (instruction.operands[i].kind) {
      case OperandKind::kWord: return true;
      case OperandKind::kByte:
        if (model_.roles != nullptr && model_.roles->ComparesKey(instruction.address)) return true;
        break;
      case OperandKind::kDisplacement:
        if (model_.roles != nullptr && model_.roles->iyHoldsFlags) return true;
        break;
      default: break;
    }
  }
  return false;
}

// Relative targets by their labels (else, and across the wrap of the
// address space, as the distance, which moves with the code); absolute
// ones by ROM routine, by label in a raw image, else by the map's name;
// words as ModelWordName says. Under --trace also the key
// codes that A is compared with and the system flags through IY.
OperandNames Namer::ModelNames(const Instruction& instruction) {
  const ProgramLabels& labels = *model_.labels;
  OperandNames names;
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    switch (operand.kind) {
      case OperandKind::kRelativeTarget: {
        const auto distance = static_cast<int16_t>(
            static_cast<uint16_t>(operand.value - static_cast<uint16_t>(instruction.address)));
        // Across $FFFF/$0000 a label is out of the jump's reach for the
        // assembler, which does not wrap: the distance is written.
        const bool wraps = operand.value - instruction.address != distance;
        if (!wraps) names[i] = labels.LabelNameAt(operand.value);
        if (names[i].kind == NameKind::kHex) names[i] = {NameKind::kHere, distance};
        break;
      }
      case OperandKind::kRelativeCall:
        if (model_.labelsAreAddresses) names[i] = labels.LabelNameAt(operand.value);
        break;
      case OperandKind::kAddress:
        if (const auto row = FindRomRoutine(operand.value)) {
          names[i] = {NameKind::kRomRoutine, *row};
        } else if (!model_.zshell && model_.labelsAreAddresses) {
          names[i] = labels.LabelNameAt(operand.value);
        }
        if (names[i].kind == NameKind::kHex) names[i] = OuterNameOf(operand.value);
        break;
      case OperandKind::kWord: names[i] = ModelWordName(instruction, operand.value); break;
      case OperandKind::kByte:
        if (model_.roles != nullptr && model_.roles->ComparesKey(instruction.address)) {
          if (const auto key = FindKeyCode(static_cast<uint8_t>(operand.value))) {
            Use(usedKeys_, *key);
            names[i] = {NameKind::kKeyCode, *key};
          }
        }
        break;
      case OperandKind::kDisplacement:
        if (model_.roles != nullptr && model_.roles->iyHoldsFlags) NameSystemFlag(instruction, names);
        break;
      case OperandKind::kRomCallNumber:
        if (const auto row = RomCallRow(static_cast<uint8_t>(operand.value))) {
          names[i] = {NameKind::kRomCall, *row};
        }
        break;
      default: break;
    }
  }
  if (!model_.operandTexts.empty() || !model_.fields.empty()) NameGivenOperands(instruction, names);
  return names;
}

}  // namespace velkor
