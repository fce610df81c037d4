#include "velkor/analysis/program_relative.hpp"

#include <array>
#include <optional>

#include "velkor/isa/zshell_entries.hpp"

namespace velkor {

namespace {

// A routine that adds (PROGRAM_ADDR) to its argument does so this soon.
constexpr int kMaxAddressRoutineInstructions = 6;

// The register pairs whose contents the pattern follows.
enum Pair : uint8_t { kBC, kDE, kHL, kIX, kIY, kPairCount, kNoPair = kPairCount };

Pair PairOf(Register pair) {
  switch (pair) {
    case Register::kBC: return kBC;
    case Register::kDE: return kDE;
    case Register::kHL: return kHL;
    case Register::kIX: return kIX;
    case Register::kIY: return kIY;
    default: return kNoPair;
  }
}

struct PairState {
  enum Kind : uint8_t { kUnknown, kProgramAddress, kConstant, kPointer } kind = kUnknown;
  uint16_t value = 0;    // the constant, or the offset a pointer has
  int64_t loadedAt = 0;  // the LD rr,n that set the constant
};

using Pairs = std::array<PairState, kPairCount>;

// LD rr,(PROGRAM_ADDR): the pair loaded.
Pair ProgramAddressLoad(const Instruction& instruction) {
  if (instruction.operands[0].value != kProgramAddress) return kNoPair;
  return PairOf(instruction.form->effects.loadsWordFromMemory);
}

// ADD HL/IX/IY,rr: the pair added to and the pair added.
std::optional<std::pair<Pair, Pair>> Addition(const Instruction& instruction) {
  const FormEffects& effects = instruction.form->effects;
  if (effects.addsTo == Register::kNone) return std::nullopt;
  return std::pair{PairOf(effects.addsTo), PairOf(effects.addsFrom)};
}

// The pairs that an instruction outside the pattern may change: all of
// them after a call, the one it writes otherwise.
void Forget(const Instruction& instruction, Pairs& pairs) {
  const bool calls = instruction.flow == Flow::kCalls || instruction.flow == Flow::kCallsIf ||
                     instruction.flow == Flow::kRomCall ||
                     instruction.flow == Flow::kRelativeCall;
  const FormEffects& effects = instruction.form->effects;
  if (calls || effects.pairChange == PairChange::kAll) {
    pairs.fill({});
  } else if (effects.pairChange == PairChange::kOne) {
    pairs[PairOf(effects.changedPair)] = {};
  }
}

// The argument pair of a routine that adds (PROGRAM_ADDR) to it, and the
// pair that holds the sum, found in its first few instructions.
std::optional<std::pair<Pair, Pair>> AddressRoutine(const TraceState& state, int64_t routine) {
  if (!state.Inside(routine) || state.Kind(routine) != ByteKind::kCodeStart) return std::nullopt;
  Pair loaded = kNoPair;
  int64_t address = routine;
  for (int i = 0; i < kMaxAddressRoutineInstructions && state.Inside(address); ++i) {
    if (state.Kind(address) != ByteKind::kCodeStart) return std::nullopt;
    const Instruction& instruction = state.ClaimedAt(address);
    if (const Pair p = ProgramAddressLoad(instruction); p != kNoPair) loaded = p;
    if (const auto add = Addition(instruction); add && loaded != kNoPair) {
      if (add->second == loaded) return std::pair{add->first, add->first};
      if (add->first == loaded) return std::pair{add->second, add->first};
    }
    if (instruction.flow != Flow::kFallsThrough) return std::nullopt;
    address += instruction.length;
  }
  return std::nullopt;
}

void NoteData(TraceState& state, const PairState& pointer) {
  state.dataReferences.push_back({pointer.value, pointer.loadedAt});
}

// The strings that the ROM shows from a pointer in HL.
void TypeByRomCall(TraceState& state, uint16_t number, const PairState& hl) {
  if (hl.kind != PairState::kPointer) return;
  DataShape shape = DataShape::kUnknown;
  if (IsRomCall(number, RomCall::kDisplayZeroText) || IsRomCall(number, RomCall::kDisplayZeroMenu)) {
    shape = DataShape::kZeroString;
  }
  if (IsRomCall(number, RomCall::kDisplayLengthText) ||
      IsRomCall(number, RomCall::kDisplayLengthMenu)) {
    shape = DataShape::kLengthString;
  }
  if (shape != DataShape::kUnknown && state.Inside(hl.value)) state.shapes.push_back({hl.value, shape});
}

// ADD of (PROGRAM_ADDR) and a constant makes a pointer; (PROGRAM_ADDR) plus
// an unknown index stays the program's address.
void Add(TraceState& state, std::pair<Pair, Pair> add, Pairs& pairs) {
  PairState& sum = pairs[add.first];
  const PairState other = pairs[add.second];
  const PairState* constant = sum.kind == PairState::kConstant ? &sum : &other;
  const bool matches =
      (sum.kind == PairState::kProgramAddress && other.kind == PairState::kConstant) ||
      (sum.kind == PairState::kConstant && other.kind == PairState::kProgramAddress);
  const bool indexed = add.first != add.second && sum.kind == PairState::kProgramAddress &&
                       other.kind == PairState::kUnknown;
  if (matches) {
    const PairState made{PairState::kPointer, constant->value, constant->loadedAt};
    NoteData(state, made);
    sum = made;
  } else if (!indexed) {
    sum = {};
  }
}

// A relative call of a routine that adds (PROGRAM_ADDR) to a constant.
bool CallAddressRoutine(TraceState& state, const Instruction& instruction, Pairs& pairs) {
  const auto routine = AddressRoutine(state, instruction.operands[0].value);
  if (!routine || pairs[routine->first].kind != PairState::kConstant) return false;
  const PairState& argument = pairs[routine->first];
  const PairState made{PairState::kPointer, argument.value, argument.loadedAt};
  NoteData(state, made);
  pairs.fill({});
  pairs[routine->second] = made;
  return true;
}

void Step(TraceState& state, const Instruction& instruction, Pairs& pairs) {
  const FormEffects& effects = instruction.form->effects;
  if (const Pair p = ProgramAddressLoad(instruction); p != kNoPair) {
    pairs[p] = {PairState::kProgramAddress, 0, 0};
    return;
  }
  if (const Pair p = PairOf(effects.loadsConstant); p != kNoPair) {
    pairs[p] = {PairState::kConstant, instruction.operands[0].value, instruction.address};
    return;
  }
  if (const auto add = Addition(instruction)) {
    Add(state, *add, pairs);
    return;
  }
  if (effects.exchangesDeHl) {
    std::swap(pairs[kDE], pairs[kHL]);
    return;
  }
  if (instruction.flow == Flow::kRomCall) TypeByRomCall(state, instruction.operands[0].value, pairs[kHL]);
  if (instruction.flow == Flow::kRelativeCall && CallAddressRoutine(state, instruction, pairs)) return;
  Forget(instruction, pairs);
}

}  // namespace

void FindProgramRelativeData(TraceState& state) {
  if (!state.settings.zshell) return;
  state.dataReferences.clear();
  state.shapes.clear();
  std::vector<uint8_t> targeted(state.bytes.size(), 0);
  for (const Reference& r : state.codeReferences) {
    if (state.Inside(r.target)) targeted[state.At(r.target)] = 1;
  }
  // The claimed instructions in address order; what the pairs hold is
  // forgotten where control may arrive from elsewhere.
  Pairs pairs{};
  int64_t expected = -1;  // where the instruction before ended
  for (int64_t address = state.settings.base; address < state.End(); ++address) {
    if (state.Kind(address) != ByteKind::kCodeStart) continue;
    if (address != expected || targeted[state.At(address)]) pairs.fill({});
    const Instruction& instruction = state.ClaimedAt(address);
    expected = address + instruction.length;
    Step(state, instruction, pairs);
  }
}

}  // namespace velkor
