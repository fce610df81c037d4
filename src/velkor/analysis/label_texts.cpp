#include "velkor/analysis/label_texts.hpp"

#include <algorithm>

namespace velkor {

namespace {

// The label line names this many of the routines that refer to a label.
constexpr size_t kNamedReferrers = 3;

}  // namespace

LabelTexts::LabelTexts(const TraceMap& map, NameTextOf nameText) : map_(map), nameText_(nameText) {
  for (const TraceLabel& label : map.labels()) {
    // A name inside an instruction starts no routine.
    if (label.code && !label.insideInstruction) codeLabels_.push_back(&label);
  }
}

std::string LabelTexts::Text(const TraceLabel& label) const {
  return nameText_(TracedLabels::NameOf(&label), 0, map_.givenNames());
}

const TraceLabel* LabelTexts::RoutineOf(int64_t address) const {
  const auto it = std::upper_bound(codeLabels_.begin(), codeLabels_.end(), address,
                                   [](int64_t a, const TraceLabel* l) { return a < l->address; });
  return it == codeLabels_.begin() ? nullptr : *(it - 1);
}

std::string LabelTexts::Comment(const TraceLabel& label) const {
  if (label.unreached) return "nothing reaches this";
  // The referrers are sorted, so the routines come in order: a repeat is
  // the one before. The first few are named as they come.
  std::string comment;
  const TraceLabel* previous = nullptr;
  size_t routines = 0;
  for (const int64_t from : label.referrers) {
    const TraceLabel* routine = RoutineOf(from);
    if (routine == nullptr || routine == previous) continue;
    previous = routine;
    if (routines < kNamedReferrers) {
      comment += routines == 0 ? "from " : ", ";
      comment += Text(*routine);
    }
    ++routines;
  }
  if (routines == 0) return label.entry ? "entry" : "";
  if (routines > kNamedReferrers) {
    comment += " and " + std::to_string(routines - kNamedReferrers) + " more";
  }
  // The program starts here whatever else comes back to it.
  if (label.entry && label.address == map_.base()) comment = "entry; " + comment;
  return comment;
}

}  // namespace velkor
