// A decoded item as a value: where it is, how long, which form it matched,
// its operands as typed values and where control goes after it. No text:
// the renderer makes that, and pass 1 never asks for it.
#pragma once

#include <array>
#include <cstdint>

namespace velkor {

struct InstructionForm;

// What an operand is. The kinds up to kSkipped are what a template's
// placeholders read; the ZShell kinds replace a jump or call address that
// names ZShell's ROM_CALL entry or one of its relative call entries.
enum class OperandKind : uint8_t {
  kNone,
  kByte,            // immediate byte (#B)
  kPort,            // port number of IN A,(n) and OUT (n),A
  kDisplacement,    // index displacement in (IX+d) and (IY+d), written unsigned
  kWord,            // immediate word or memory address (#W)
  kAddress,         // target of JP or CALL (#A)
  kRelativeTarget,  // target of JR or DJNZ: the displacement already applied
  kSkipped,         // fourth byte of an indexed bit operation: read, no operand
  kRomCallNumber,   // the byte after a call or jump to ROM_CALL
  kRelativeCall,    // the target word after a call or jump to a relative entry
};

// Whether an operand of the kind is one byte's value: written as "$" and
// two hex digits, and named only in the program's model (key codes, flag
// bytes). Every other operand (a word, an address, a target) can take a
// name in any listing. The one place that decides it.
constexpr bool IsByteOperand(OperandKind kind) {
  return kind == OperandKind::kByte || kind == OperandKind::kPort ||
         kind == OperandKind::kDisplacement;
}

enum class Flow : uint8_t {
  kFallsThrough,
  kJumps,
  kJumpsIf,
  kCalls,
  kCallsIf,
  kReturns,
  kReturnsIf,
  kEnds,          // JP (HL): the target is not in the bytes
  kRomCall,       // ZShell ROM_CALL: a call that comes back
  kRelativeCall,  // ZShell CALL_ entries (conditional ones too)
  kRelativeJump,  // ZShell JUMP_ entries
};

// The registers and conditions that a form names in its template: fixed
// by the form, so they are read from it (Instruction::form) rather than
// from the bytes. A register in parentheses is used as an address: (HL),
// (BC), (SP), the port (C), and the base of (IX+d) and (IY+d).
enum class Register : uint8_t {
  kNone,
  kA,
  kB,
  kC,
  kD,
  kE,
  kH,
  kL,
  kI,
  kR,
  kAF,
  kAlternateAF,  // AF'
  kBC,
  kDE,
  kHL,
  kSP,
  kIX,
  kIY,
  // Only in the complete instruction set: the halves of the index
  // registers, and the flags that IN F,(C) sets.
  kIXH,
  kIXL,
  kIYH,
  kIYL,
  kF,
};

struct RegisterOperand {
  Register name = Register::kNone;
  bool indirect = false;
};

// The condition of a conditional jump, call or return.
enum class Condition : uint8_t {
  kAlways,
  kNotZero,
  kZero,
  kNoCarry,
  kCarry,
  kParityOdd,
  kParityEven,
  kPlus,
  kMinus,
};

inline constexpr unsigned kMaxRegisters = 2;

struct Operand {
  OperandKind kind = OperandKind::kNone;
  uint8_t entry = 0;   // kRelativeCall: the row of the relative entry
  uint16_t value = 0;  // the byte, word, target or call number
};

// Which forms the decoder knows: the default table, or the complete Z80
// instruction set (--all-instructions, --trace).
enum class InstructionSet : uint8_t { kDefaultTable, kComplete };

inline constexpr unsigned kMaxInstructionBytes = 5;  // a relative call and its target
inline constexpr unsigned kMaxOperands = 2;

struct Instruction {
  int64_t address = 0;
  uint8_t length = 1;  // bytes the item covers
  uint8_t operandCount = 0;
  Flow flow = Flow::kFallsThrough;
  // The form matched; null for a byte that starts no known instruction,
  // which the listing writes as a data byte.
  const InstructionForm* form = nullptr;
  // The first `length` are the item's bytes (those past the input read as 0).
  std::array<uint8_t, kMaxInstructionBytes> bytes{};
  std::array<Operand, kMaxOperands> operands{};

  bool isDataByte() const { return form == nullptr; }
};

}  // namespace velkor
