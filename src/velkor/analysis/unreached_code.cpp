#include "velkor/analysis/unreached_code.hpp"

#include <algorithm>
#include <optional>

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

class GapProof {
 public:
  GapProof(const TraceState& state, std::span<const Reference> relative,
           std::span<const Reference> tableEntries)
      : state_(state), referenced_(ReferencedData(state, relative, tableEntries)) {}

  // From the start of a gap, the end of the instructions that prove to be
  // code, or nothing. A routine of any length proves to be one; a gap is
  // only tried at its start, so the scans stay linear in the bytes.
  std::optional<int64_t> CodeEnd(int64_t start) const {
    int64_t address = start;
    bool operands = false;
    for (int count = 1;; ++count) {
      if (!Unclaimed(address)) return std::nullopt;
      const Instruction instruction = state_.DecodeAt(address);
      if (!Assembles(instruction) || !instruction.form->effects.documentedZ80) return std::nullopt;
      for (unsigned i = 1; i < instruction.length; ++i) {
        if (!Unclaimed(address + i)) return std::nullopt;
      }
      if (!Plausible(instruction, start)) return std::nullopt;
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

  // Jumps of unreached code go to traced code or stay in the gap; in a
  // ZShell program it calls no absolute address of its own and no RST.
  bool Plausible(const Instruction& instruction, int64_t start) const {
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
    return inGap || state_.Kind(*target) == ByteKind::kCodeStart;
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

}  // namespace

// A gap is tried at its first byte only: the data bytes behind a data
// byte that starts none follow data, and start none either.
std::vector<int64_t> ShowUnreachedCode(TraceState& state, std::span<const Reference> relative,
                                       std::span<const Reference> tableEntries) {
  const GapProof proof(state, relative, tableEntries);
  std::vector<int64_t> shown;
  const ByteKind* kinds = state.parts.kinds.data();
  const int64_t base = state.settings.base;
  const int64_t end = state.End();
  const auto pastData = [&](int64_t address) {
    const ByteKind* next = std::find_if(kinds + (address + 1 - base), kinds + (end - base),
                                        [](ByteKind kind) { return kind != ByteKind::kData; });
    return base + (next - kinds);
  };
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
    const auto codeEnd = proof.CodeEnd(address);
    if (!codeEnd) {
      address = pastData(address);
      continue;
    }
    ClaimGap(state, address, *codeEnd);
    shown.push_back(address);
    address = *codeEnd;
  }
  return shown;
}

}  // namespace velkor
