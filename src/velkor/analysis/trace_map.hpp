// The program's model: what each byte of the program is (the start or a
// later byte of an instruction, or data), the instructions as decoded, the
// labels that the listing needs, the user's map's blocks and names. No
// text: the listing writer turns this into lines. trace.hpp builds it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkor/knowledge/program_map.hpp"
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
  bool entry = false;        // the program's entry or one the map gives
  bool handler = false;      // reached through a table of offsets and JP (HL)
  // A map's name for a byte inside an instruction: no label line can stand
  // there, so the listing defines it by an equate before the instruction.
  bool insideInstruction = false;
  DataShape shape = DataShape::kUnknown;
  // LabelN for code, DataN for data, by address; kNoIndex for a label that
  // only a map's name makes, so that naming renumbers nothing.
  int32_t index = 0;
  int32_t given = kNoGivenName;    // the map's name: its index in TraceMap::givenNames()
  // The map's other names for the address, in the order read: each has a
  // label line (or equate) of its own; operands use the first, given.
  std::vector<int32_t> moreGiven;
  std::vector<int64_t> referrers;  // addresses of the instructions that refer to it

  static constexpr int32_t kNoIndex = -1;
  static constexpr int32_t kNoGivenName = -1;
};

struct TraceSettings {
  int64_t base = 0;    // address of bytes[0], the entry point
  bool zshell = false;  // absolute targets are the ROM's or RAM's, never followed
  InstructionSet set = InstructionSet::kComplete;  // the forms the trace decodes with
  // What the user says about the program (may be null): names, blocks of a
  // given type (never claimed as code, or claimed as code whatever reaches
  // them), more entry points.
  const ProgramMap* map = nullptr;
  // Decode one instruction after the other from the start instead of
  // following control: every instruction that assembles is code, every
  // other byte data.
  bool linear = false;
  // The addresses are those the listing assembles to, so a word of a
  // pointers block can stand for a label.
  bool labelsAreAddresses = true;
};

// What a trace found, as TraceMap hands it out: filled in by the stages of
// the trace (trace.hpp), read through TraceMap only.
struct TraceMapParts {
  int64_t base = 0;
  InstructionSet set = InstructionSet::kComplete;
  std::vector<ByteKind> kinds;
  std::vector<TraceLabel> labels;
  std::vector<int32_t> labelOf;  // address - base -> labels index + 1, 0 for none
  std::vector<std::pair<int64_t, int64_t>> wordLabels;  // instruction address, label address
  bool linear = false;
  std::vector<MapBlock> blocks;   // the map's blocks, sorted
  std::vector<int32_t> blockOf;   // address - base -> blocks index + 1, 0 for none; empty without blocks
  std::vector<std::string> givenNames;
  std::vector<std::pair<int64_t, int64_t>> tableReferrers;  // target, word address; sorted
  std::vector<std::pair<int64_t, int64_t>> tableJumps;      // JP (HL) address, handler; sorted
  std::optional<std::string> mapError;
  // The instructions as the trace decoded them, in the order claimed, and
  // for each address of kind kCodeStart the index of its own (the others'
  // slots are never written: nothing is filled in for them).
  std::vector<Instruction> instructions;
  std::unique_ptr<int32_t[]> instructionOf;  // address - base -> instructions index
};

class TraceMap {
 public:
  // An empty map, until one is built.
  TraceMap() = default;
  // The map of what the stages of the trace found.
  explicit TraceMap(TraceMapParts parts) : parts_(std::move(parts)) {}

  int64_t base() const { return parts_.base; }
  InstructionSet set() const { return parts_.set; }
  int64_t end() const { return parts_.base + static_cast<int64_t>(parts_.kinds.size()); }
  size_t Span() const { return parts_.kinds.size(); }  // the addresses mapped
  ByteKind KindAt(int64_t address) const {
    if (address < parts_.base || address >= end()) return ByteKind::kData;
    return parts_.kinds[static_cast<size_t>(address - parts_.base)];
  }
  // The instruction that starts at an address of kind kCodeStart, as the
  // trace decoded it: the listing reads it in place of decoding again.
  const Instruction& InstructionAt(int64_t address) const {
    const auto at = static_cast<size_t>(address - parts_.base);
    return parts_.instructions[static_cast<size_t>(parts_.instructionOf[at])];
  }
  // All the instructions that the trace decoded, in the order claimed.
  const std::vector<Instruction>& instructions() const { return parts_.instructions; }
  // The label at an address, or null.
  const TraceLabel* LabelAt(int64_t address) const {
    if (address < parts_.base || address >= end()) return nullptr;
    const int32_t slot = parts_.labelOf[static_cast<size_t>(address - parts_.base)];
    return slot == 0 ? nullptr : &parts_.labels[static_cast<size_t>(slot - 1)];
  }
  // The label that the word operand of the instruction at the address
  // stands for: the offset of a program-relative address.
  const TraceLabel* WordLabelOf(int64_t instructionAddress) const;
  // Labels in address order.
  const std::vector<TraceLabel>& labels() const { return parts_.labels; }
  bool linear() const { return parts_.linear; }
  // The map's innermost block that holds the address, or null.
  const MapBlock* BlockAt(int64_t address) const {
    if (address < parts_.base || address >= end() || parts_.blockOf.empty()) return nullptr;
    const int32_t slot = parts_.blockOf[static_cast<size_t>(address - parts_.base)];
    return slot == 0 ? nullptr : &parts_.blocks[static_cast<size_t>(slot - 1)];
  }
  const std::vector<std::string>& givenNames() const { return parts_.givenNames; }
  const std::vector<MapBlock>& blocks() const { return parts_.blocks; }
  // Jumps through a table of offsets: the JP (HL) and a handler it reaches,
  // sorted.
  const std::vector<std::pair<int64_t, int64_t>>& tableJumps() const { return parts_.tableJumps; }
  // The words of the map's pointers blocks that hold the label's address.
  std::vector<int64_t> TableReferrersOf(int64_t address) const;
  // The first thing in the map that the program's bytes contradict (an
  // entry inside an instruction, a name that is another label's own), as
  // "names.map:4: ...".
  const std::optional<std::string>& mapError() const { return parts_.mapError; }

 private:
  TraceMapParts parts_;
};

}  // namespace velkor
