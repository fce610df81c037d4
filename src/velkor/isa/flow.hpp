// The flow questions of a decoded instruction, asked in one place by every
// pass: whether it calls, jumps or returns, whether control can go on
// behind it, where in the program it may go, and its successors.
#pragma once

#include <cstdint>
#include <optional>

#include "velkor/isa/instruction.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/zshell_entries.hpp"

namespace velkor {

// A call that comes back: CALL, RST, ZShell's ROM_CALL and CALL_ entries.
constexpr bool IsCall(Flow flow) {
  return flow == Flow::kCalls || flow == Flow::kCallsIf || flow == Flow::kRomCall ||
         flow == Flow::kRelativeCall;
}

// A call of a routine whose address is in the bytes (not ROM_CALL's number).
constexpr bool CallsAddress(Flow flow) { return IsCall(flow) && flow != Flow::kRomCall; }

// A CALL nn or CALL cc,nn of the address (a ROM routine's, as a rule).
inline bool CallsAt(const Instruction& instruction, uint16_t address) {
  return (instruction.flow == Flow::kCalls || instruction.flow == Flow::kCallsIf) &&
         instruction.operands[0].kind == OperandKind::kAddress && instruction.operands[0].value == address;
}

// JP, JR, DJNZ and ZShell's JUMP_ entries, taken or on a condition.
constexpr bool IsJump(Flow flow) {
  return flow == Flow::kJumps || flow == Flow::kJumpsIf || flow == Flow::kRelativeJump;
}

constexpr bool IsReturn(Flow flow) { return flow == Flow::kReturns || flow == Flow::kReturnsIf; }

// Whether control never reaches the next byte: JP, JR, RET, JP (HL), an
// always taken JUMP_, and a JP (not a CALL) to a ZShell entry.
inline bool EndsUnconditionally(const Instruction& instruction) {
  switch (instruction.flow) {
    case Flow::kJumps:
    case Flow::kReturns:
    case Flow::kEnds: return true;
    case Flow::kRomCall:
    case Flow::kRelativeCall: return instruction.form->flow == Flow::kJumps;
    case Flow::kRelativeJump:
      return instruction.form->flow == Flow::kJumps ||
             IsUnconditionalRelativeJump(instruction.operands[0].entry);
    default: return false;
  }
}

// The place in the program that a jump or call names: a relative target or
// a ZShell relative entry's word, and an absolute address unless the
// program is a ZShell one (which runs where ZShell moved it, so that its
// absolute targets are the ROM's or RAM's). RST's target is not an operand.
inline std::optional<int64_t> BranchTarget(const Instruction& instruction, bool zshell) {
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    if (operand.kind == OperandKind::kRelativeTarget || operand.kind == OperandKind::kRelativeCall ||
        (operand.kind == OperandKind::kAddress && !zshell)) {
      return operand.value;
    }
  }
  return std::nullopt;
}

// The places control goes from the instruction without calling: the
// target of a jump (given, when it is known) and the next byte (a
// conditional jump both). Calls are taken to come back.
template <class Visit>
void VisitSuccessors(const Instruction& instruction, std::optional<int64_t> jumpTarget, Visit visit) {
  if (IsJump(instruction.flow) && jumpTarget) visit(*jumpTarget);
  if (!EndsUnconditionally(instruction)) visit(instruction.address + instruction.length);
}

}  // namespace velkor
