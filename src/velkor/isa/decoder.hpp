// Decoding one item: the form of the instruction table that the bytes at
// an address match, and the operands it reads, as an Instruction value.
// The decoder knows bytes and the table (and the ZShell entries, whose
// forms read further bytes); it writes no text and consults no symbols.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "velkor/core/address.hpp"
#include "velkor/input/input.hpp"
#include "velkor/isa/complete_instruction_set.hpp"
#include "velkor/isa/instruction.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/zshell_entries.hpp"

namespace velkor {

class Decoder {
 public:
  // rangeEnd: the end of the range; all of an instruction's bytes lie below it.
  explicit Decoder(int64_t rangeEnd, InstructionSet set = InstructionSet::kDefaultTable)
      : rangeEnd_(rangeEnd), set_(set) {}

  // The item at the input's position, whose first byte has the address;
  // the input is left behind the bytes the item covers, as far as the
  // input delivered them. Bytes past the input read as 0. Fills in a value
  // of the caller's, which the passes keep from item to item.
  void Decode(InputFile& input, int64_t address, Instruction& instruction) const;

  // The fast path: bytes holds at least kMaxInstructionBytes bytes. kFar:
  // the address lies kMaxInstructionBytes or more before the range's end.
  template <bool kFar = false>
  void DecodeAt(const uint8_t* bytes, int64_t address, Instruction& instruction) const;

  // What pass 1 needs of most items: see decoder_detail::LengthWithoutNames.
  template <bool kFar = false>
  unsigned LengthWithoutNames(const uint8_t* bytes, int64_t address) const;

  // What pass 2 reads first of an item: see decoder_detail::FittingEntry.
  template <bool kFar = false>
  FormEntry FittingEntry(const uint8_t* bytes, int64_t address) const;
  // The item of a fitting entry that is no indexed bit operation, as
  // DecodeAt decodes it.
  void DecodeEntry(FormEntry entry, const uint8_t* bytes, int64_t address,
                   Instruction& instruction) const;

  // The same over bytes in memory (bytes past the span read as 0).
  Instruction Decode(std::span<const uint8_t> bytes, int64_t address) const;

 private:
  int64_t rangeEnd_;
  InstructionSet set_;
};

// ---- the decoding itself: here so that the passes' loop inlines the
// common case, an instruction whose bytes all lie in the input's window ----

namespace decoder_detail {

// Bytes straight from the input's window: all that an instruction can
// read are there, so no access needs a check.
struct WindowBytes {
  const uint8_t* bytes;
  uint8_t At(unsigned k) const { return bytes[k]; }
};

template <class Bytes>
uint16_t WordAt(Bytes& bytes, unsigned k) {
  const uint8_t low = bytes.At(k);
  return static_cast<uint16_t>(low | bytes.At(k + 1) << 8);
}

// A call or jump address of a ZShell entry reads the call number or the
// target word behind it, and the operand (and the flow) becomes that.
// A ZShell entry's address, read on: out of line, as few addresses are one.
template <class Bytes>
Operand EntryOperand(Bytes& bytes, unsigned k, uint16_t address, Instruction& instruction);

template <class Bytes>
[[gnu::always_inline]] inline Operand AddressOperand(Bytes& bytes, unsigned k,
                                                     Instruction& instruction) {
  const uint16_t address = WordAt(bytes, k);
  if (address >= kRomCallEntry && address <= kLastRelativeEntry) [[unlikely]] {
    return EntryOperand(bytes, k, address, instruction);
  }
  return {OperandKind::kAddress, 0, address};
}

template <class Bytes>
[[gnu::noinline]] Operand EntryOperand(Bytes& bytes, unsigned k, uint16_t address,
                                       Instruction& instruction) {
  if (address == kRomCallEntry) {
    instruction.flow = Flow::kRomCall;
    instruction.length = static_cast<uint8_t>(instruction.length + 1);
    return {OperandKind::kRomCallNumber, 0, bytes.At(k + 2)};
  }
  if (const auto entry = FindRelativeEntry(address)) {
    instruction.flow = IsRelativeJump(*entry) ? Flow::kRelativeJump : Flow::kRelativeCall;
    instruction.length = static_cast<uint8_t>(instruction.length + 2);
    return {OperandKind::kRelativeCall, *entry, WordAt(bytes, k + 2)};
  }
  return {OperandKind::kAddress, 0, address};
}

template <class Bytes>
Operand ReadOperand(Bytes& bytes, OperandKind kind, unsigned k, Instruction& instruction) {
  switch (kind) {
    case OperandKind::kWord: return {kind, 0, WordAt(bytes, k)};
    case OperandKind::kAddress: return AddressOperand(bytes, k, instruction);
    case OperandKind::kRelativeTarget: {
      // The address of the next instruction plus the signed displacement.
      const auto displacement = static_cast<int8_t>(bytes.At(k));
      return {kind, 0, Low16(instruction.address + k + 1 + displacement)};
    }
    default: return {kind, 0, bytes.At(k)};  // a byte, a port, a displacement
  }
}

template <class Bytes>
void CopyBytes(Bytes& bytes, Instruction& instruction) {
  const unsigned n = std::min<unsigned>(instruction.length, kMaxInstructionBytes);
  for (unsigned i = 0; i < n; ++i) instruction.bytes[i] = bytes.At(i);
}

template <>
inline void CopyBytes(WindowBytes& bytes, Instruction& instruction) {
  std::memcpy(instruction.bytes.data(), bytes.bytes, kMaxInstructionBytes);
}

// Each operand as the form's kind and offset say, reading no byte that the
// operands do not (bytes from the input are read as far as asked for).
template <class Bytes>
void ReadOperands(const InstructionForm& form, Bytes& bytes, Instruction& instruction) {
  for (unsigned i = 0; i < form.operandCount; ++i) {
    instruction.operands[i] =
        ReadOperand(bytes, form.operandKinds[i], form.operandOffsets[i], instruction);
  }
}

// In the window all that a form can read is there: both operands are read
// under their masks (an absent one reads as the default operand), and only
// a relative target or an address is worked out further.
template <>
[[gnu::always_inline]] inline void ReadOperands(const InstructionForm& form, WindowBytes& bytes,
                                                Instruction& instruction) {
  for (unsigned i = 0; i < kMaxOperands; ++i) {
    const auto value = static_cast<uint16_t>(WordAt(bytes, form.operandOffsets[i]) &
                                             form.operandMasks[i]);
    instruction.operands[i] = {form.operandKinds[i], 0, value};
  }
  if (form.shape == OperandShape::kPlain) return;
  const unsigned offset = form.operandOffsets[0];
  if (form.shape == OperandShape::kAddress) {
    instruction.operands[0] = AddressOperand(bytes, offset, instruction);
  } else {
    instruction.operands[0] = ReadOperand(bytes, OperandKind::kRelativeTarget, offset, instruction);
  }
}

template <class Bytes>
[[gnu::always_inline]] inline void DecodeWithForm(const InstructionForm& form, Bytes& bytes,
                                                  int64_t address, Instruction& instruction) {
  instruction.address = address;
  instruction.form = &form;
  instruction.flow = form.flow;
  instruction.length = form.length;
  instruction.operandCount = form.operandCount;
  ReadOperands(form, bytes, instruction);
  CopyBytes(bytes, instruction);
}

// A form is taken only when all of its bytes lie below the end of the range.
inline bool Fits(const InstructionForm& form, int64_t address, int64_t rangeEnd) {
  return RoomBefore(rangeEnd, address) >= int64_t{form.length};
}

// The same for the default table's entries. kFar: the caller knows that
// the item starts kMaxInstructionBytes or more before the end, so any fits.
template <bool kFar>
inline bool EntryFits(FormEntry entry, int64_t address, int64_t rangeEnd) {
  if constexpr (kFar) return entry.length != 0;
  return entry.length != 0 && RoomBefore(rangeEnd, address) >= int64_t{entry.length};
}

// The form that the bytes start in the complete set, before the fourth
// byte of an indexed bit operation is read; null for none.
template <class Bytes>
inline const InstructionForm* CompleteLeadingForm(Bytes& bytes, uint8_t first) {
  if (!IsPrefixByte(first)) return &CompleteUnprefixedForm(first);
  return CompletePrefixedForm(first, bytes.At(1));
}

// A byte that starts no instruction (or one that does not fit).
inline void DecodeDataByte(uint8_t first, int64_t address, Instruction& instruction) {
  instruction = Instruction{};
  instruction.address = address;
  instruction.bytes[0] = first;
}

// The entry of the default table for the bytes: by the first byte, and
// after a prefix by the second.
template <class Bytes>
[[gnu::always_inline]] inline FormEntry EntryOf(Bytes& bytes, uint8_t first) {
  const FormEntry entry = DefaultEntry(first);
  if ((entry.flags & FormEntry::kPrefix) == 0) return entry;
  return DefaultPrefixedEntry(entry, bytes.At(1));
}

template <bool kFar = false, class Bytes>
[[gnu::always_inline]] inline void DecodeItem(Bytes& bytes, int64_t address, int64_t rangeEnd,
                                              InstructionSet set, Instruction& instruction) {
  const uint8_t first = bytes.At(0);
  if (set == InstructionSet::kDefaultTable) {
    const FormEntry entry = EntryOf(bytes, first);
    if (!EntryFits<kFar>(entry, address, rangeEnd)) {
      return DecodeDataByte(first, address, instruction);
    }
    const InstructionForm* form = &InstructionForms[entry.row];
    if ((entry.flags & FormEntry::kIndexedBit) != 0) form = &IndexedBitForm(first, bytes.At(3));
    return DecodeWithForm(*form, bytes, address, instruction);
  }
  const InstructionForm* form = CompleteLeadingForm(bytes, first);
  if (form == nullptr || !Fits(*form, address, rangeEnd)) {
    return DecodeDataByte(first, address, instruction);
  }
  if (form->isIndexedBit()) form = &CompleteIndexedBitForm(first, bytes.At(3));
  DecodeWithForm(*form, bytes, address, instruction);
}

// The length of the item at bytes in the window, when it has no operand
// that can take a name (then decoding it tells pass 1 nothing more); 0 for
// an item that has one, or any item of the complete set.
template <bool kFar>
inline unsigned LengthWithoutNames(const uint8_t* bytes, int64_t address, int64_t rangeEnd,
                                   InstructionSet set) {
  if (set != InstructionSet::kDefaultTable) return 0;
  WindowBytes window{bytes};
  const FormEntry entry = EntryOf(window, bytes[0]);
  if (!EntryFits<kFar>(entry, address, rangeEnd)) return 1;
  if ((entry.flags & FormEntry::kNamesOperands) != 0) return 0;
  if ((entry.flags & FormEntry::kIndexedBit) != 0) return IndexedBitForm(bytes[0], bytes[3]).length;
  return entry.length;
}

// The default table's entry of the item at bytes in the window, when its
// form fits before the range's end; else (a data byte, or the complete
// set) an entry of length 0.
template <bool kFar>
inline FormEntry FittingEntry(const uint8_t* bytes, int64_t address, int64_t rangeEnd,
                              InstructionSet set) {
  if (set != InstructionSet::kDefaultTable) return {};
  WindowBytes window{bytes};
  const FormEntry entry = EntryOf(window, bytes[0]);
  if (!EntryFits<kFar>(entry, address, rangeEnd)) return {};
  return entry;
}

// Near the end of the window or of the input: byte by byte, out of line.
void DecodeFromInput(InputFile& input, int64_t address, int64_t rangeEnd, InstructionSet set,
                     Instruction& instruction);

}  // namespace decoder_detail

template <bool kFar>
inline void Decoder::DecodeAt(const uint8_t* bytes, int64_t address,
                              Instruction& instruction) const {
  decoder_detail::WindowBytes window{bytes};
  decoder_detail::DecodeItem<kFar>(window, address, rangeEnd_, set_, instruction);
}

template <bool kFar>
inline unsigned Decoder::LengthWithoutNames(const uint8_t* bytes, int64_t address) const {
  return decoder_detail::LengthWithoutNames<kFar>(bytes, address, rangeEnd_, set_);
}

template <bool kFar>
inline FormEntry Decoder::FittingEntry(const uint8_t* bytes, int64_t address) const {
  return decoder_detail::FittingEntry<kFar>(bytes, address, rangeEnd_, set_);
}

[[gnu::always_inline]] inline void Decoder::DecodeEntry(FormEntry entry, const uint8_t* bytes,
                                                        int64_t address,
                                                        Instruction& instruction) const {
  decoder_detail::WindowBytes window{bytes};
  decoder_detail::DecodeWithForm(InstructionForms[entry.row], window, address, instruction);
}

inline void Decoder::Decode(InputFile& input, int64_t address, Instruction& instruction) const {
  if (const uint8_t* ahead = input.Ahead(kMaxInstructionBytes)) {
    decoder_detail::WindowBytes bytes{ahead};
    decoder_detail::DecodeItem(bytes, address, rangeEnd_, set_, instruction);
    input.Skip(instruction.length);
    return;
  }
  decoder_detail::DecodeFromInput(input, address, rangeEnd_, set_, instruction);
}

}  // namespace velkor
