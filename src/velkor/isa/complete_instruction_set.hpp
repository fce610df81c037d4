// The complete Z80 instruction set, used with --all-instructions and
// --trace: every documented form of the plain, CB, ED, DD/FD and DD CB/FD CB
// groups, the undocumented ones (IXH/IXL/IYH/IYL, SLL, the DD CB forms that
// copy their result to a register, IN F,(C), OUT (C),0) and the six Z180
// forms of the default table. Rows have the same shape as the default
// table's, and every default row is among them with the same text.
#pragma once

#include <array>
#include <cstdint>

#include "velkor/isa/instruction_table.hpp"

namespace velkor {

inline constexpr size_t kCompleteFormCount = 762;
inline constexpr size_t kCompleteIndexedBitFormCount = 512;  // DD CB and FD CB, by fourth byte

extern const std::array<InstructionForm, kCompleteFormCount> CompleteForms;
extern const std::array<InstructionForm, kCompleteIndexedBitFormCount> CompleteIndexedBitForms;

// The form of a first byte that is no prefix (there is one for each).
const InstructionForm& CompleteUnprefixedForm(uint8_t first);
// The form after a prefix; null when the pair starts no instruction (such
// as DD before an opcode that does not use HL, or ED 00).
const InstructionForm* CompletePrefixedForm(uint8_t prefix, uint8_t second);
// DD CB d op and FD CB d op, by the fourth byte: every one is a form.
const InstructionForm& CompleteIndexedBitForm(uint8_t prefix, uint8_t fourth);

}  // namespace velkor
