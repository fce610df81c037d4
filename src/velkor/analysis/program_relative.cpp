#include "velkor/analysis/program_relative.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velkor/analysis/pair_state.hpp"
#include "velkor/analysis/settings.hpp"
#include "velkor/analysis/trace_flow.hpp"

#include "velkor/platform/zshell_entries.hpp"

namespace velkor {

namespace {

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

static_assert(kTraceSpan <= 0x10000, "a load's distance from the base fits 16 bits");

// What the register pairs and the words on top of the stack hold.
struct Pairs {
  std::array<PairState, kPairCount> pairs{};
  std::array<PairState, kStackWords> stack{};  // the top first

  PairState& operator[](Pair pair) { return pairs[pair]; }
  const PairState& operator[](Pair pair) const { return pairs[pair]; }
  // After a call: the pairs may hold anything, the stack is as it was.
  void ForgetPairs() {
    for (PairState& pair : pairs) pair.Forget();
  }
  // Nothing known, in the pairs nor on the stack.
  void ForgetAll() {
    ForgetPairs();
    for (PairState& word : stack) word.Forget();
  }
  void Push(const PairState& state) {
    std::copy_backward(stack.begin(), stack.end() - 1, stack.end());
    stack[0] = state;
  }
  PairState Pop() {
    const PairState top = stack[0];
    std::copy(stack.begin() + 1, stack.end(), stack.begin());
    stack.back() = {};
    return top;
  }
};

bool JoinPairs(Pairs& into, const Pairs& from) {
  bool added = false;
  for (size_t i = 0; i < into.pairs.size(); ++i) added = into.pairs[i].Join(from.pairs[i]) || added;
  for (size_t i = 0; i < into.stack.size(); ++i) added = into.stack[i].Join(from.stack[i]) || added;
  return added;
}

// PUSH, POP and EX (SP),rr move what a pair holds to and from the stack;
// any other change of SP loses the stack. Whether the instruction was one.
bool StepStack(const Instruction& instruction, Pairs& pairs) {
  const FormEffects& effects = instruction.form->effects;
  const std::string_view operands = instruction.form->operandTemplate;
  if (effects.pushedPair != Register::kNone) {
    const Pair pair = PairOf(effects.pushedPair);
    pairs.Push(pair == kNoPair ? PairState{} : pairs[pair]);
    return true;
  }
  if (effects.poppedPair != Register::kNone) {
    const PairState top = pairs.Pop();
    if (const Pair pair = PairOf(effects.poppedPair); pair != kNoPair) pairs[pair] = top;
    return true;
  }
  if (!effects.namesStackPointer) return false;
  if (operands.starts_with("(SP),")) {
    const Pair pair = PairOf(instruction.form->registers[1].name);
    if (pair != kNoPair) {
      std::swap(pairs.stack[0], pairs[pair]);
      return true;
    }
  }
  pairs.stack.fill({});
  return false;
}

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
  const FormEffects& effects = instruction.form->effects;
  if (IsCall(instruction.flow) || effects.pairChange == PairChange::kAll) {
    pairs.ForgetPairs();
  } else if (effects.pairChange == PairChange::kOne) {
    pairs[PairOf(effects.changedPair)].Forget();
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

void NoteData(const TraceState& state, RelativeData& found, const PairState& pointer) {
  for (const Offset& offset : pointer.Offsets()) {
    found.references.push_back({offset.value, state.settings.base + offset.loadedAt});
  }
}

// The strings that the ROM shows from a pointer in HL.
void TypeByRomCall(const TraceState& state, RelativeData& found, uint16_t number, const PairState& hl) {
  if (hl.kind != PairState::kPointer) return;
  DataShape shape = DataShape::kUnknown;
  if (IsRomCall(number, RomCall::kDisplayZeroText) || IsRomCall(number, RomCall::kDisplayZeroMenu)) {
    shape = DataShape::kZeroString;
  }
  if (IsRomCall(number, RomCall::kDisplayLengthText) ||
      IsRomCall(number, RomCall::kDisplayLengthMenu)) {
    shape = DataShape::kLengthString;
  }
  if (shape == DataShape::kUnknown) return;
  for (const Offset& offset : hl.Offsets()) {
    if (state.Inside(offset.value)) found.shapes.push_back({offset.value, shape});
  }
}

// ADD of (PROGRAM_ADDR) and a constant makes a pointer; (PROGRAM_ADDR) plus
// an unknown index, in either pair, stays the program's address. A constant plus an unknown
// index is a table's start plus the index, and with (PROGRAM_ADDR) added
// the table is the program's (the entry it points at is not known).
void Add(const TraceState& state, RelativeData& found, std::pair<Pair, Pair> add, Pairs& pairs) {
  using Kind = PairState::Kind;
  PairState& sum = pairs[add.first];
  const PairState& other = pairs[add.second];  // read only while sum is another pair
  const bool distinct = add.first != add.second;
  const auto is = [&](Kind a, Kind b) { return sum.kind == a && other.kind == b; };
  if (is(Kind::kProgramAddress, Kind::kConstant) || is(Kind::kConstant, Kind::kProgramAddress)) {
    sum = PairState::Like(Kind::kPointer, sum.kind == Kind::kConstant ? sum : other);
    NoteData(state, found, sum);
  } else if (is(Kind::kProgramAddress, Kind::kIndexed) || is(Kind::kIndexed, Kind::kProgramAddress)) {
    NoteData(state, found, sum.kind == Kind::kIndexed ? sum : other);
    sum.Forget();
  } else if (distinct && (is(Kind::kConstant, Kind::kUnknown) || is(Kind::kIndexed, Kind::kUnknown))) {
    sum.kind = Kind::kIndexed;
  } else if (distinct && is(Kind::kUnknown, Kind::kConstant)) {
    sum = PairState::Like(Kind::kIndexed, other);
  } else if (distinct && is(Kind::kUnknown, Kind::kProgramAddress)) {
    sum = other;
  } else if (!(distinct && is(Kind::kProgramAddress, Kind::kUnknown))) {
    sum.Forget();
  }
}

// A relative call of a routine that adds (PROGRAM_ADDR) to a constant (or
// to a table's start plus an index).
bool CallAddressRoutine(const TraceState& state, RelativeData& found, const Instruction& instruction,
                        Pairs& pairs) {
  const auto routine = AddressRoutine(state, instruction.operands[0].value);
  if (!routine) return false;
  const PairState argument = pairs[routine->first];
  if (argument.kind != PairState::kConstant && argument.kind != PairState::kIndexed) return false;
  NoteData(state, found, argument);
  pairs.ForgetPairs();
  if (argument.kind == PairState::kConstant) {
    pairs[routine->second] = PairState::Like(PairState::kPointer, argument);
  }
  return true;
}

void Step(const TraceState& state, RelativeData& found, const Instruction& instruction, Pairs& pairs) {
  const FormEffects& effects = instruction.form->effects;
  if (const Pair p = ProgramAddressLoad(instruction); p != kNoPair) {
    pairs[p].Forget();
    pairs[p].kind = PairState::kProgramAddress;
    return;
  }
  if (const Pair p = PairOf(effects.loadsConstant); p != kNoPair) {
    const auto loadedAt = static_cast<uint16_t>(instruction.address - state.settings.base);
    pairs[p].Hold(PairState::kConstant, {instruction.operands[0].value, loadedAt});
    return;
  }
  if (const auto add = Addition(instruction)) {
    Add(state, found, *add, pairs);
    return;
  }
  if (effects.exchangesDeHl) {
    std::swap(pairs[kDE], pairs[kHL]);
    return;
  }
  if (StepStack(instruction, pairs)) return;
  if (instruction.flow == Flow::kRomCall) {
    TypeByRomCall(state, found, instruction.operands[0].value, pairs[kHL]);
  }
  if (instruction.flow == Flow::kRelativeCall && CallAddressRoutine(state, found, instruction, pairs)) {
    return;
  }
  Forget(instruction, pairs);
}

// Whether an instruction does anything to the pairs; most touch none of
// them, and are passed over.
bool MovesPairs(const Instruction& instruction) {
  return instruction.form->effects.movesPairs || IsCall(instruction.flow);
}

// The claimed instructions in address order, in stretches: a gap or an
// unconditional end before an instruction forgets what the pairs hold, and
// starts a stretch. What a stretch finds depends only on what arrives at
// its targets, so a scan passes over those that nothing new arrives at.
struct Stretches {
  std::vector<const Instruction*> instructions;
  std::vector<uint32_t> stretchEnds;      // stretch -> index behind its last instruction
  std::vector<uint32_t> stretchOfClaimed;  // parts.instructions index -> stretch

  explicit Stretches(const TraceState& state) : stretchOfClaimed(state.Claimed(), 0) {
    instructions.reserve(state.Claimed());
    bool fallsThrough = false;
    int64_t expected = -1;  // where the instruction before ended
    // The kinds are read straight: most of the passes over data go here.
    const ByteKind* kinds = state.parts.kinds.data();
    const int64_t base = state.settings.base;
    const int64_t end = state.End();
    for (int64_t address = base; address < end;) {
      if (kinds[address - base] != ByteKind::kCodeStart) {
        const ByteKind* next =
            std::find(kinds + (address - base), kinds + (end - base), ByteKind::kCodeStart);
        address = base + (next - kinds);
        continue;
      }
      const Instruction& instruction = state.ClaimedAt(address);
      if ((address != expected || !fallsThrough) && !instructions.empty()) {
        stretchEnds.push_back(static_cast<uint32_t>(instructions.size()));
      }
      stretchOfClaimed[static_cast<size_t>(state.parts.instructionOf[state.At(address)])] =
          static_cast<uint32_t>(stretchEnds.size());
      instructions.push_back(&instruction);
      expected = address + instruction.length;
      fallsThrough = !EndsUnconditionally(instruction);
      address = expected;
    }
    stretchEnds.push_back(static_cast<uint32_t>(instructions.size()));
  }
  // The stretch of a claimed instruction's address.
  uint32_t StretchAt(const TraceState& state, int64_t address) const {
    return stretchOfClaimed[static_cast<size_t>(state.parts.instructionOf[state.At(address)])];
  }
};

// What the pairs may hold where control arrives from a jump or a call: the
// join of what they held at every branch to there that was seen, kept for
// the targets that are claimed instructions (no scan arrives elsewhere). A
// stretch is new where a target of it learnt more since it was last scanned.
class Joins {
 public:
  Joins(const TraceState& state, const Stretches& code)
      : code_(code), slot_(state.Claimed(), -1), fresh_(code.stretchEnds.size(), 1) {}

  // At a branch of the instruction: what the pairs hold goes to its
  // targets. Whether a target already passed in this scan learnt more.
  // known: whether the pairs hold anything known.
  bool Branch(const TraceState& state, const Instruction& instruction, const Pairs& pairs,
              bool known) {
    bool stale = false;
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      const Operand& operand = instruction.operands[i];
      if (operand.kind != OperandKind::kRelativeTarget && operand.kind != OperandKind::kRelativeCall) {
        continue;
      }
      const int64_t target = operand.value;
      if (!known || !Arrives(state, target)) continue;
      int32_t& slot = slot_[Claimed(state, target)];
      if (slot < 0) {
        slot = static_cast<int32_t>(joined_.size());
        joined_.emplace_back();
      }
      Pairs& joined = joined_[static_cast<size_t>(slot)];
      bool learnt = false;
      if (operand.kind == OperandKind::kRelativeCall) {
        // A routine called finds its return address on top of the stack.
        Pairs arriving = pairs;
        arriving.stack.fill({});
        learnt = JoinPairs(joined, arriving);
      } else {
        learnt = JoinPairs(joined, pairs);
      }
      stale = stale || (learnt && target <= instruction.address);
      if (learnt) fresh_[code_.StretchAt(state, target)] = 1;
    }
    return stale;
  }
  // Adds what arrives at the address to pairs.
  void Arrive(const TraceState& state, int64_t address, Pairs& pairs) const {
    const int32_t slot = slot_[Claimed(state, address)];
    if (slot < 0) return;
    JoinPairs(pairs, joined_[static_cast<size_t>(slot)]);
    for (PairState& pair : pairs.pairs) pair.Settle();
    for (PairState& word : pairs.stack) word.Settle();
  }
  // Whether the stretch is to be scanned, which it then is.
  bool TakeFresh(size_t stretch) {
    const bool fresh = fresh_[stretch] != 0;
    fresh_[stretch] = 0;
    return fresh;
  }
  static bool Arrives(const TraceState& state, int64_t address) {
    return state.Inside(address) && state.Kind(address) == ByteKind::kCodeStart &&
           state.targeted[state.At(address)] != 0;
  }
  static bool Known(const Pairs& pairs) {
    for (const PairState& pair : pairs.pairs) {
      if (pair.kind != PairState::kUnknown) return true;
    }
    for (const PairState& word : pairs.stack) {
      if (word.kind != PairState::kUnknown) return true;
    }
    return false;
  }

 private:
  static size_t Claimed(const TraceState& state, int64_t address) {
    return static_cast<size_t>(state.parts.instructionOf[state.At(address)]);
  }

  const Stretches& code_;
  std::vector<int32_t> slot_;  // parts.instructions index -> joined_ index, -1 for none
  std::vector<Pairs> joined_;
  std::vector<uint8_t> fresh_;  // stretch -> to be scanned
};

// What a scan found, and where each stretch's finds end.
struct Found {
  RelativeData data;
  std::vector<uint32_t> referencesEnd;
  std::vector<uint32_t> shapesEnd;
};

// Whether an instruction puts an offset or the program's address in a
// pair: all that it can do when the pairs hold nothing known.
bool Loads(const Instruction& instruction) {
  return ProgramAddressLoad(instruction) != kNoPair ||
         instruction.form->effects.loadsConstant != Register::kNone;
}

void ScanStretch(const TraceState& state, RelativeData& found, std::span<const Instruction* const> stretch,
                 Joins& joins, Pairs& pairs, bool& stale) {
  pairs.ForgetAll();
  // Whether the pairs hold anything known: it changes only where they do.
  bool known = false;
  for (const Instruction* claimed : stretch) {
    const Instruction& instruction = *claimed;
    const bool arrives = Joins::Arrives(state, instruction.address);
    if (!arrives && !known) {
      if (Loads(instruction)) {
        Step(state, found, instruction, pairs);
        known = Joins::Known(pairs);
      }
      continue;
    }
    if (arrives) {
      joins.Arrive(state, instruction.address, pairs);
      known = Joins::Known(pairs);
    }
    stale = joins.Branch(state, instruction, pairs, known) || stale;
    if (MovesPairs(instruction)) {
      Step(state, found, instruction, pairs);
      known = Joins::Known(pairs);
    }
  }
}

// One scan of the claimed instructions in address order. What the pairs
// hold is what falls through to an instruction joined with what jumps and
// calls bring to it. A stretch that nothing new arrives at finds what it
// found before. Whether a branch back taught a target more, which another
// scan uses.
bool Scan(const TraceState& state, const Stretches& code, Joins& joins, Found& before) {
  Found found;
  found.referencesEnd.reserve(code.stretchEnds.size());
  found.shapesEnd.reserve(code.stretchEnds.size());
  RelativeData& data = found.data;
  bool stale = false;
  Pairs pairs;
  uint32_t first = 0;
  for (size_t stretch = 0; stretch < code.stretchEnds.size(); ++stretch) {
    const uint32_t end = code.stretchEnds[stretch];
    if (joins.TakeFresh(stretch)) {
      ScanStretch(state, data, std::span(code.instructions).subspan(first, end - first), joins, pairs, stale);
    } else {
      const uint32_t references = stretch == 0 ? 0 : before.referencesEnd[stretch - 1];
      const uint32_t shapes = stretch == 0 ? 0 : before.shapesEnd[stretch - 1];
      const RelativeData& was = before.data;
      data.references.insert(data.references.end(), was.references.begin() + references,
                             was.references.begin() + before.referencesEnd[stretch]);
      data.shapes.insert(data.shapes.end(), was.shapes.begin() + shapes,
                         was.shapes.begin() + before.shapesEnd[stretch]);
    }
    found.referencesEnd.push_back(static_cast<uint32_t>(data.references.size()));
    found.shapesEnd.push_back(static_cast<uint32_t>(data.shapes.size()));
    first = end;
  }
  before = std::move(found);
  return stale;
}

}  // namespace

RelativeData FindProgramRelativeData(const TraceState& state) {
  if (!state.settings.zshell) return {};
  // Each scan finds what the one before taught, and carries an offset one
  // loop further back, until a scan teaches nothing: the joins only grow
  // (a kind, its offsets, at last a conflict), so that a fixpoint comes.
  const Stretches code(state);
  Joins joins(state, code);
  Found found;
  while (Scan(state, code, joins, found)) {
  }
  return std::move(found.data);
}

}  // namespace velkor
