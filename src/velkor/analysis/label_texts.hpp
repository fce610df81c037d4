// The model's labels as the listing shows them: by the names the namer
// asks for, and on their label lines with the comment that says who
// refers to them (by routine), that nothing reaches them, or that the
// program starts there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "velkor/analysis/trace_map.hpp"
#include "velkor/names/namer.hpp"
#include "velkor/names/operand_names.hpp"

namespace velkor {

// The TraceMap's labels as the namer asks for them.
class TracedLabels final : public ProgramLabels {
 public:
  explicit TracedLabels(const TraceMap& map) : map_(map) {}
  OperandName LabelNameAt(int64_t address) const override { return NameOf(map_.LabelAt(address)); }
  OperandName WordLabelNameOf(int64_t instructionAddress, uint16_t value) const override {
    const TraceLabel* label = map_.WordLabelOf(instructionAddress);
    OperandName name = NameOf(label);
    if (label != nullptr) name.offset = static_cast<int16_t>(value - label->address);
    return name;
  }
  std::span<const std::string> givenNames() const override { return map_.givenNames(); }

  static OperandName NameOf(const TraceLabel* label) {
    if (label == nullptr) return {};
    if (label->given != TraceLabel::kNoGivenName) return {NameKind::kGiven, label->given};
    return {label->code ? NameKind::kLabel : NameKind::kData, label->index};
  }

 private:
  const TraceMap& map_;
};

// The text of each label and the comment of its label line. The text of
// a name is the renderer's to make: it is handed in, so that this floor
// does not reach up to the listing's.
class LabelTexts {
 public:
  using NameTextOf = std::string (*)(const OperandName& name, uint16_t value,
                                     std::span<const std::string> given);

  LabelTexts(const TraceMap& map, NameTextOf nameText);

  std::string Text(const TraceLabel& label) const;
  // "from Draw, Label4, Label7 and 2 more", "nothing reaches this",
  // "entry", or empty.
  std::string Comment(const TraceLabel& label) const;
  // The code label at or before an address: the routine an instruction is in.
  const TraceLabel* RoutineOf(int64_t address) const;

 private:
  const TraceMap& map_;
  NameTextOf nameText_;
  std::vector<const TraceLabel*> codeLabels_;  // in address order
};

}  // namespace velkor
