#include "velkor/names/namer.hpp"

#include "velkor/names/platform_names.hpp"

namespace velkor {

// Relative targets by their labels (else as the distance, which moves with
// the code and also holds for a target that wraps around the address
// space); absolute ones by ROM routine, and by label in a raw image; words
// by the label of a program-relative address, a RAM name or a constant.
OperandNames Namer::ModelNames(const Instruction& instruction) {
  const ProgramLabels& labels = *model_.labels;
  OperandNames names;
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    switch (operand.kind) {
      case OperandKind::kRelativeTarget:
        names[i] = labels.LabelNameAt(operand.value);
        if (names[i].kind == NameKind::kHex) {
          const auto distance = static_cast<int16_t>(
              static_cast<uint16_t>(operand.value - static_cast<uint16_t>(instruction.address)));
          names[i] = {NameKind::kHere, distance};
        }
        break;
      case OperandKind::kRelativeCall:
        if (model_.labelsAreAddresses) names[i] = labels.LabelNameAt(operand.value);
        break;
      case OperandKind::kAddress:
        if (const auto row = FindRomRoutine(operand.value)) {
          names[i] = {NameKind::kRomRoutine, *row};
        } else if (!model_.zshell && model_.labelsAreAddresses) {
          names[i] = labels.LabelNameAt(operand.value);
        }
        break;
      case OperandKind::kWord: {
        const OperandName label = model_.labelsAreAddresses
                                      ? labels.WordLabelNameOf(instruction.address, operand.value)
                                      : OperandName{};
        if (label.kind != NameKind::kHex) {
          names[i] = label;
        } else if (const auto row = FindRamName(operand.value)) {
          names[i] = {NameKind::kRamName, *row};
        } else if (const auto index =
                       symbols_.ConstantStep(operand.value, rules_.pass, rules_.constantThreshold)) {
          names[i] = {NameKind::kConstant, *index};
        }
        break;
      }
      case OperandKind::kRomCallNumber:
        if (const auto row = RomCallRow(static_cast<uint8_t>(operand.value))) {
          names[i] = {NameKind::kRomCall, *row};
        }
        break;
      default: break;
    }
  }
  return names;
}

}  // namespace velkor
