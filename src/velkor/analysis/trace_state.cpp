#include "velkor/analysis/trace_state.hpp"

#include <algorithm>
#include <memory>

namespace velkor {

namespace {

// The map's blocks, sorted, and the block of every byte: the innermost
// that holds it, as a block comes before those nested in it.
void MarkBlocks(TraceState& state, const ProgramMap& map) {
  if (map.blocks.empty()) return;
  TraceMapParts& parts = state.parts;
  parts.blocks = map.blocks;
  std::stable_sort(parts.blocks.begin(), parts.blocks.end(), [](const MapBlock& a, const MapBlock& b) {
    return a.first != b.first ? a.first < b.first : a.end > b.end;
  });
  parts.blockOf.assign(state.bytes.size(), 0);
  for (size_t i = 0; i < parts.blocks.size(); ++i) {
    const MapBlock& block = parts.blocks[i];
    const int64_t end = std::min(block.end, state.End());
    for (int64_t a = std::max(block.first, state.settings.base); a < end; ++a) {
      parts.blockOf[state.At(a)] = static_cast<int32_t>(i + 1);
    }
  }
  state.blockOf = parts.blockOf.data();
}

}  // namespace

TraceState::TraceState(std::span<const uint8_t> program, const TraceSettings& traceSettings)
    : bytes(program.first(std::min<size_t>(program.size(), kTraceSpan))),
      settings(traceSettings),
      decoder(traceSettings.base + static_cast<int64_t>(bytes.size()), traceSettings.set) {
  parts.base = settings.base;
  parts.set = settings.set;
  parts.kinds.assign(bytes.size(), ByteKind::kData);
  parts.labelOf.assign(bytes.size(), 0);
  parts.linear = settings.linear;
  targeted.assign(bytes.size(), 0);
  parts.instructionOf = std::make_unique_for_overwrite<int32_t[]>(bytes.size());
  // Room for an instruction every two bytes: the claims seldom grow the
  // vector, which copies every instruction claimed so far.
  parts.instructions.reserve(bytes.size() / 2 + 1);
  if (settings.map != nullptr) MarkBlocks(*this, *settings.map);
}

bool TraceState::InDataBlock(int64_t address) const {
  const int32_t region = Region(address);
  return region != 0 && parts.blocks[static_cast<size_t>(region - 1)].type != BlockType::kCode;
}

}  // namespace velkor
