// What the stages of the trace share: the bytes, the map being made
// (TraceMapParts) and the flow, which every stage claims code through: the
// instructions claimed, the references to code and the addresses still to
// follow. Each stage is a file of its own, which keeps its own state and
// hands on what it found:
//   trace_flow        claiming instructions and following their branches
//   program_relative  the program's own addresses that code computes
//   jump_tables       tables of offsets read by code or jumped through
//   unreached_code    gaps that prove to be code nothing reaches
//   trace_labels      labels, the map's names, numbering, from all of it
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "velkor/analysis/trace_map.hpp"
#include "velkor/isa/decoder.hpp"

namespace velkor {

struct Reference {
  int64_t target;
  int64_t from;
};

// A shape that the code gives the data at an address.
using ShapeAt = std::pair<int64_t, DataShape>;

struct TraceState {
  TraceState(std::span<const uint8_t> program, const TraceSettings& traceSettings);

  bool Inside(int64_t address) const { return address >= settings.base && address < End(); }
  // The kinds cover the bytes, one a byte: their count is the bytes'.
  int64_t End() const { return settings.base + static_cast<int64_t>(bytes.size()); }
  size_t At(int64_t address) const { return static_cast<size_t>(address - settings.base); }
  ByteKind& Kind(int64_t address) { return parts.kinds[At(address)]; }
  ByteKind Kind(int64_t address) const { return parts.kinds[At(address)]; }
  // The item at the address; straight from the bytes when all that an
  // instruction can read lie in them.
  Instruction DecodeAt(int64_t address) const {
    const size_t at = At(address);
    if (bytes.size() - at < kMaxInstructionBytes) return decoder.Decode(bytes.subspan(at), address);
    Instruction instruction;
    decoder.DecodeAt(bytes.data() + at, address, instruction);
    return instruction;
  }
  // The instruction claimed at an address of kind kCodeStart, as decoded.
  const Instruction& ClaimedAt(int64_t address) const {
    return parts.instructions[static_cast<size_t>(parts.instructionOf[At(address)])];
  }
  size_t Claimed() const { return parts.instructions.size(); }
  int64_t WordAt(int64_t address) const { return bytes[At(address)] | bytes[At(address + 1)] << 8; }
  // 0 for the bytes outside the map's blocks, else the block's number.
  int32_t Region(int64_t address) const { return blockOf == nullptr ? 0 : blockOf[At(address)]; }
  bool InDataBlock(int64_t address) const;

  std::span<const uint8_t> bytes;
  TraceSettings settings;
  Decoder decoder;
  TraceMapParts parts;
  const int32_t* blockOf = nullptr;  // parts.blockOf, null without blocks

  // The flow: addresses still to follow (the instructions claimed are
  // parts.instructions).
  std::vector<int64_t> work;
  std::vector<Reference> codeReferences;
  std::vector<uint8_t> targeted;  // address - base -> 1 where a code reference goes
};

}  // namespace velkor
