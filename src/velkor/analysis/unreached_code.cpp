#include "velkor/analysis/unreached_code.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "velkor/analysis/settings.hpp"
#include "velkor/analysis/trace_flow.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

// The addresses inside the program that code refers to as data, sorted.
std::vector<int64_t> ReferencedData(const TraceState& state, std::span<const Reference> relative,
                                    std::span<const Reference> tableEntries) {
  std::vector<int64_t> referenced;
  for (const std::span<const Reference> references : {relative, tableEntries}) {
    for (const Reference& r : references) {
      if (state.Inside(r.target)) referenced.push_back(r.target);
    }
  }
  std::sort(referenced.begin(), referenced.end());
  return referenced;
}

// A gap that proves to be code if the unclaimed targets it assumes do.
// Routines one behind the other form a run: each is tried only because
// the one before it ends unconditionally.
struct DeadRoutine {
  int64_t start = 0;
  int64_t end = 0;
  size_t run = 0;
  std::vector<int64_t> starts;   // of its instructions
  std::vector<int64_t> assumed;  // targets outside traced code and its gap
  bool proved = true;
};

class GapProof {
 public:
  GapProof(const TraceState& state, std::span<const Reference> relative,
           std::span<const Reference> tableEntries)
      : state_(state), referenced_(ReferencedData(state, relative, tableEntries)) {}

  // From the start of a gap, the end of the instructions that prove to be
  // code, or nothing. A routine of any length proves to be one; a gap is
  // only tried at its start, so the scans stay linear in the bytes. The
  // member gets the starts of its instructions and the unclaimed targets
  // that its proof assumes to be code (another member's instructions).
  std::optional<int64_t> CodeEnd(int64_t start, DeadRoutine& routine) const {
    int64_t address = start;
    bool operands = false;
    for (int count = 1;; ++count) {
      if (!Unclaimed(address)) return std::nullopt;
      const Instruction instruction = state_.DecodeAt(address);
      if (!Assembles(instruction) || !instruction.form->effects.documentedZ80) return std::nullopt;
      for (unsigned i = 1; i < instruction.length; ++i) {
        if (!Unclaimed(address + i)) return std::nullopt;
      }
      if (!Plausible(instruction, start, routine.assumed)) return std::nullopt;
      routine.starts.push_back(address);
      const bool ends = EndsUnconditionally(instruction);
      if (!ends && instruction.operandCount != 0) operands = true;
      address += instruction.length;
      if (ends) {
        if (count < kMinUnreachedInstructions || !operands || DataReferenced(start, address)) {
          return std::nullopt;
        }
        return address;
      }
    }
  }

 private:
  // Inside the program, unclaimed and outside the map's blocks.
  bool Unclaimed(int64_t address) const {
    return state_.Inside(address) && state_.Kind(address) == ByteKind::kData &&
           state_.Region(address) == 0;
  }

  bool DataReferenced(int64_t from, int64_t to) const {
    const auto it = std::lower_bound(referenced_.begin(), referenced_.end(), from);
    return it != referenced_.end() && *it < to;
  }

  // Jumps of unreached code go to traced code, stay in the gap, or go to
  // unclaimed bytes that must prove to be code too (assumed); in a ZShell
  // program it calls no absolute address of its own and no RST.
  bool Plausible(const Instruction& instruction, int64_t start, std::vector<int64_t>& assumed) const {
    const bool zshell = state_.settings.zshell;
    if (instruction.form->effects.isRestart) return !zshell;
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      const Operand& operand = instruction.operands[i];
      if (operand.kind == OperandKind::kAddress && zshell && !FindRomRoutine(operand.value)) {
        return false;
      }
    }
    const std::optional<int64_t> target = BranchTarget(instruction, zshell);
    if (!target) return true;
    if (!state_.Inside(*target)) return false;
    const bool inGap = *target >= start && *target <= instruction.address + kMaxGapJumpAhead;
    if (inGap || state_.Kind(*target) == ByteKind::kCodeStart) return true;
    if (!Unclaimed(*target)) return false;
    assumed.push_back(*target);
    return true;
  }

  const TraceState& state_;
  std::vector<int64_t> referenced_;  // sorted
};

// Whether the byte before the address is the last of an instruction after
// which control never falls through.
bool EndsUnconditionallyBefore(const TraceState& state, int64_t address) {
  const int64_t lowest = address - kMaxInstructionBytes;
  for (int64_t a = address - 1; a >= state.settings.base && a >= lowest; --a) {
    const ByteKind kind = state.Kind(a);
    if (kind == ByteKind::kData) return false;
    if (kind == ByteKind::kCodeStart) return EndsUnconditionally(state.ClaimedAt(a));
  }
  return false;
}

// Claims the proven instructions from start to end; what they reach is
// shown by the gaps' own proof, not followed.
void ClaimGap(TraceState& state, int64_t start, int64_t end) {
  for (int64_t a = start; a < end;) {
    const Instruction instruction = state.DecodeAt(a);
    Claim(state, instruction);
    Branches(state, instruction);
    a += instruction.length;
  }
  state.work.clear();
}

// The routines of each run of gaps, in address order, proved alone but
// for the targets they assume.
std::vector<DeadRoutine> FindDeadRoutines(const TraceState& state, const GapProof& proof) {
  std::vector<DeadRoutine> routines;
  const ByteKind* kinds = state.parts.kinds.data();
  const int64_t base = state.settings.base;
  const int64_t end = state.End();
  const auto pastData = [&](int64_t address) {
    const ByteKind* next = std::find_if(kinds + (address + 1 - base), kinds + (end - base),
                                        [](ByteKind kind) { return kind != ByteKind::kData; });
    return base + (next - kinds);
  };
  size_t runs = 0;
  int64_t address = base;
  while (address < end) {
    if (state.Kind(address) == ByteKind::kCodeStart) {
      address += state.ClaimedAt(address).length;
      continue;
    }
    if (state.Kind(address) != ByteKind::kData) {
      ++address;
      continue;
    }
    if (address == base || !EndsUnconditionallyBefore(state, address)) {
      address = pastData(address);
      continue;
    }
    const int64_t first = address;
    for (;;) {
      DeadRoutine routine;
      routine.start = address;
      routine.run = runs;
      const auto codeEnd = proof.CodeEnd(address, routine);
      if (!codeEnd) break;
      routine.end = *codeEnd;
      routines.push_back(std::move(routine));
      address = *codeEnd;
      if (address >= end || state.Kind(address) != ByteKind::kData) break;
    }
    ++runs;
    if (address == first) address = pastData(address);
  }
  return routines;
}

// Drops the routines whose proof assumes a target that no proved routine
// starts an instruction at, and the rest of their run, until none is left
// to drop: what stays is code given the others (a greatest fixpoint).
void DropUnproved(std::vector<DeadRoutine>& routines) {
  std::unordered_map<int64_t, size_t> instructionOf;
  for (size_t i = 0; i < routines.size(); ++i) {
    for (const int64_t start : routines[i].starts) instructionOf.emplace(start, i);
  }
  std::unordered_map<size_t, std::vector<size_t>> dependents;  // routine -> routines assuming it
  std::vector<size_t> dropped;
  for (size_t i = 0; i < routines.size(); ++i) {
    for (const int64_t target : routines[i].assumed) {
      const auto it = instructionOf.find(target);
      if (it == instructionOf.end()) {
        dropped.push_back(i);
      } else {
        dependents[it->second].push_back(i);
      }
    }
  }
  while (!dropped.empty()) {
    const size_t i = dropped.back();
    dropped.pop_back();
    if (!routines[i].proved) continue;
    routines[i].proved = false;
    if (i + 1 < routines.size() && routines[i + 1].run == routines[i].run) dropped.push_back(i + 1);
    if (const auto it = dependents.find(i); it != dependents.end()) {
      dropped.insert(dropped.end(), it->second.begin(), it->second.end());
    }
  }
}

}  // namespace

// Dead routines are proved together: a routine that calls another that
// nothing reaches is code when that one is, so a chain of them (and the
// routines behind them) is shown as a whole.
std::vector<int64_t> ShowUnreachedCode(TraceState& state, std::span<const Reference> relative,
                                       std::span<const Reference> tableEntries) {
  const GapProof proof(state, relative, tableEntries);
  std::vector<DeadRoutine> routines = FindDeadRoutines(state, proof);
  DropUnproved(routines);
  std::vector<int64_t> shown;
  for (const DeadRoutine& routine : routines) {
    if (!routine.proved) continue;
    ClaimGap(state, routine.start, routine.end);
    shown.push_back(routine.start);
  }
  return shown;
}

}  // namespace velkor
