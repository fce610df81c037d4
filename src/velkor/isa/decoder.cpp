#include "velkor/isa/decoder.hpp"

namespace velkor {

namespace decoder_detail {

namespace {

// Bytes read from the input one at a time, only as far as the decoding asks
// for them, so that a read (and its failure) happens where it would at
// the end of the window or of the input.
class InputBytes {
 public:
  explicit InputBytes(InputFile& input) : input_(input), start_(input.position()) {}
  uint8_t At(unsigned k) {
    if (k >= kMaxInstructionBytes) return 0;  // no form reads further
    for (; fetched_ <= k && fetched_ < kMaxInstructionBytes; ++fetched_) {
      if (input_.Read(&bytes_[fetched_], 1) == 1) ++delivered_;
    }
    return bytes_[k];
  }
  // Behind the item: the bytes read ahead of it (a look at the fourth byte
  // of an indexed bit operation, a second byte without a form) go back.
  void LeaveAfter(unsigned length) { input_.SetPosition(start_ + std::min(length, delivered_)); }

 private:
  InputFile& input_;
  int64_t start_;
  uint8_t bytes_[kMaxInstructionBytes] = {};
  unsigned fetched_ = 0;
  unsigned delivered_ = 0;
};

}  // namespace

// Bytes of a span, and 0 past its end.
struct SpanBytes {
  std::span<const uint8_t> bytes;
  uint8_t At(unsigned k) const { return k < bytes.size() ? bytes[k] : 0; }
};

void DecodeFromInput(InputFile& input, int64_t address, int64_t rangeEnd, InstructionSet set,
                     Instruction& instruction) {
  InputBytes bytes(input);
  DecodeItem(bytes, address, rangeEnd, set, instruction);
  bytes.LeaveAfter(instruction.length);
}

}  // namespace decoder_detail

using decoder_detail::DecodeItem;
using decoder_detail::SpanBytes;

Instruction Decoder::Decode(std::span<const uint8_t> bytes, int64_t address) const {
  SpanBytes span{bytes};
  Instruction instruction;
  DecodeItem(span, address, rangeEnd_, set_, instruction);
  return instruction;
}

}  // namespace velkor
