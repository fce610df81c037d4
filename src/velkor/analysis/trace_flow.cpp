#include "velkor/analysis/trace_flow.hpp"

#include "velkor/isa/flow.hpp"
#include "velkor/platform/zshell_entries.hpp"

namespace velkor {

// Not a byte without a form, nor an indexed bit operation whose fourth byte
// names none, nor a ZShell macro that stands for other bytes.
bool Assembles(const Instruction& instruction) {
  if (instruction.isDataByte() || !instruction.form->effects.assembles) return false;
  switch (instruction.flow) {
    case Flow::kRomCall:
      // FIND_PIXEL is written with its call number $80.
      if (IsRomCall(instruction.operands[0].value, RomCall::kFindPixel)) return false;
      [[fallthrough]];
    case Flow::kRelativeCall:
    case Flow::kRelativeJump:
      // The macros assemble as a plain CALL: a conditional call or a jump
      // to a ZShell entry would not come back.
      return instruction.form->effects.isPlainCall;
    default: return true;
  }
}

void ClaimLinearly(TraceState& state, int64_t from, int64_t to) {
  for (int64_t address = from; address < to;) {
    if (state.InDataBlock(address)) {
      ++address;
      continue;
    }
    const Instruction instruction = state.DecodeAt(address);
    if (!Assembles(instruction) || !Claim(state, instruction, state.Region(address))) {
      ++address;
      continue;
    }
    Branches(state, instruction);
    address += instruction.length;
  }
}

void Follow(TraceState& state, int64_t target) {
  if (state.Inside(target) && state.Kind(target) == ByteKind::kData) state.work.push_back(target);
}

void Refer(TraceState& state, int64_t target, int64_t from) {
  state.codeReferences.push_back({target, from});
  if (state.Inside(target)) state.targeted[state.At(target)] = 1;
  Follow(state, target);
}

// A ZShell program runs where ZShell moved it: its absolute targets are
// the ROM's or RAM's, so only relative ones are followed.
bool Branches(TraceState& state, const Instruction& instruction) {
  const bool zshell = state.settings.zshell;
  if (const auto target = BranchTarget(instruction, zshell)) Refer(state, *target, instruction.address);
  const FormEffects& effects = instruction.form->effects;
  if (effects.isRestart && !zshell) Refer(state, effects.restartTarget, instruction.address);
  return !EndsUnconditionally(instruction);
}

// A jump into the middle of an instruction starts nothing. The trace's own
// bytes lie outside the map's blocks, a code block's are decoded on their own.
bool Claim(TraceState& state, const Instruction& instruction, int32_t region) {
  const int64_t a = instruction.address;
  const unsigned length = instruction.length;
  if (!state.Inside(a) || !state.Inside(a + length - 1)) return false;
  ByteKind* kinds = &state.Kind(a);
  for (unsigned i = 0; i < length; ++i) {
    if (kinds[i] != ByteKind::kData) return false;
  }
  if (state.blockOf != nullptr) {
    for (unsigned i = 0; i < length; ++i) {
      if (state.blockOf[state.At(a + i)] != region) return false;
    }
  }
  kinds[0] = ByteKind::kCodeStart;
  for (unsigned i = 1; i < length; ++i) kinds[i] = ByteKind::kCodeContinuation;
  state.parts.instructionOf[state.At(a)] = static_cast<int32_t>(state.parts.instructions.size());
  state.parts.instructions.push_back(instruction);
  return true;
}

void Walk(TraceState& state) {
  while (!state.work.empty()) {
    int64_t address = state.work.back();
    state.work.pop_back();
    while (state.Inside(address) && state.Kind(address) == ByteKind::kData) {
      const Instruction instruction = state.DecodeAt(address);
      if (!Assembles(instruction) || !Claim(state, instruction)) break;
      if (!Branches(state, instruction)) break;
      address += instruction.length;
    }
  }
}

}  // namespace velkor
