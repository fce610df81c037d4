// Flow tracing (--trace): which bytes of the program are instructions that
// control can reach from the entry, which are data, and the labels that
// the listing needs. No text: the listing writer turns this into lines.
//
// A ZShell program is moved in memory before it runs, so its absolute
// addresses (JP, CALL and RST targets) are never its own bytes and are not
// followed; only relative jumps and ZShell's relative calls are. A raw
// image is taken to run where it lies, and absolute targets inside it are
// followed. The map covers at most 64 KiB of addresses; the bytes behind
// are data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velkor/isa/instruction.hpp"

namespace velkor {

inline constexpr int64_t kTraceSpan = 0x10000;

enum class ByteKind : uint8_t {
  kData,              // no traced instruction covers the byte
  kCodeStart,         // first byte of a traced instruction
  kCodeContinuation,  // a later byte of one
};

// What the code that refers to a data label says about its bytes.
enum class DataShape : uint8_t {
  kUnknown,
  kZeroString,    // shown by D_ZT_STR or D_ZM_STR
  kLengthString,  // shown by D_LT_STR or D_LM_STR: a length byte first
  kWordTable,     // words that point at labels
};

struct TraceLabel {
  int64_t address = 0;
  bool code = false;         // at a traced instruction (else at data)
  bool unreached = false;    // code shown on proof that nothing reaches
  DataShape shape = DataShape::kUnknown;
  int32_t index = 0;         // LabelN for code, DataN for data, by address
  std::vector<int64_t> referrers;  // addresses of the instructions that refer to it
};

struct TraceSettings {
  int64_t base = 0;    // address of bytes[0], the entry point
  bool zshell = false;  // absolute targets are the ROM's or RAM's, never followed
  InstructionSet set = InstructionSet::kComplete;  // the forms the trace decodes with
};

class TraceMap {
 public:
  // Traces bytes (at most kTraceSpan of them are mapped) from its first
  // byte. Time and memory are linear in the bytes mapped.
  static TraceMap Build(std::span<const uint8_t> bytes, const TraceSettings& settings);

  int64_t base() const { return base_; }
  InstructionSet set() const { return set_; }
  int64_t end() const { return base_ + static_cast<int64_t>(kinds_.size()); }
  ByteKind KindAt(int64_t address) const {
    if (address < base_ || address >= end()) return ByteKind::kData;
    return kinds_[static_cast<size_t>(address - base_)];
  }
  // The label at an address, or null.
  const TraceLabel* LabelAt(int64_t address) const;
  // The label that the word operand of the instruction at the address
  // stands for: the offset of a program-relative address.
  const TraceLabel* WordLabelOf(int64_t instructionAddress) const;
  // Labels in address order.
  const std::vector<TraceLabel>& labels() const { return labels_; }

 private:
  friend class Tracer;
  int64_t base_ = 0;
  InstructionSet set_ = InstructionSet::kComplete;
  std::vector<ByteKind> kinds_;
  std::vector<TraceLabel> labels_;
  std::vector<int32_t> labelOf_;  // address - base -> labels_ index + 1, 0 for none
  std::vector<std::pair<int64_t, int64_t>> wordLabels_;  // instruction address, label address
};

}  // namespace velkor
