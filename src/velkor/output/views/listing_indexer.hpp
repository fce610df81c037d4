// Builds the listing index that the views are made from, out of what the
// run writes: its label lines, its statements as named, its data. The same
// for every listing (the default one and the model's), so that a view
// shows the listing the run writes and asking for one changes nothing.
//
// Memory stays bounded whatever the input's size: labels exist only in
// the 64 KiB of addresses, a label keeps at most kKeptReferrers referrers
// (the others are counted), the calls are kept once per routine, target
// and kind (and counted), and data runs are kept in the model's 64 KiB.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "velkor/analysis/data_shapes.hpp"
#include "velkor/analysis/listing_index.hpp"
#include "velkor/analysis/trace_map.hpp"
#include "velkor/isa/instruction.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/names/symbols.hpp"
#include "velkor/output/listing_sink.hpp"

namespace velkor {

inline constexpr size_t kKeptReferrers = 256;

class ListingIndexer : public ListingSinkBase {
 public:
  // firstAddress: the first item's; dataEnd: data runs are kept before it.
  ListingIndexer(ListingIndex& index, std::span<const std::string> given, int64_t dataEnd);

  // Pass 1, the default listing: the labels its operands name refer to
  // them, and the targets of its calls start routines.
  void NoteReferences(const Instruction& instruction, const OperandNames& names);
  // Pass 1: an item that names nothing starts at the address.
  void MarkItemStart(int64_t address) {
    if (address < 0 || address >= 0x10000) return;
    itemStarts_[static_cast<size_t>(address) >> 6] |= uint64_t{1} << (address & 63);
  }
  // Between the passes: the labels that have label lines, from the
  // default listing's tables or from the model.
  void TakeDefaultLabels(const SymbolTables& symbols);
  void TakeModelLabels(const TraceMap& map);

  // Pass 2: what every listing writes, as a sink of the listing stream
  // (the label lines it has already; a statement without operands tells
  // it nothing).
  void Statement(const Instruction& instruction, const OperandNames& names) {
    if (instruction.isDataByte()) return NoteData(instruction.address, 1, BlockType::kByteData, false);
    NoteStatement(instruction, names);
  }
  void Data(const DataLine& line) {
    NoteData(line.address, static_cast<int64_t>(line.bytes.size()), line.type, line.inBlock);
  }
  void NoteStatement(const Instruction& instruction, const OperandNames& names);
  void NoteData(int64_t address, int64_t length, BlockType type, bool inBlock);
  // After pass 2: the jumps through tables, the map's blocks and the
  // constants the listing names.
  void Finish(const TraceMap* map, const SymbolTables& symbols);

 private:
  struct CallKey {
    size_t routine;
    int64_t target;
    CallKind kind;
    bool operator==(const CallKey&) const = default;
  };
  struct CallKeyHash {
    size_t operator()(const CallKey& key) const {
      return key.routine * 1000003u ^ static_cast<size_t>(key.target) * 31u ^
             static_cast<size_t>(key.kind);
    }
  };
  void NoteCall(const Instruction& instruction, const OperandNames& names);
  void MarkRoutines();
  bool StartsItem(int64_t address) const;
  size_t RoutineOf(int64_t address) const;
  std::string NameOf(const OperandName& name, uint16_t value) const;

  ListingIndex& index_;
  std::span<const std::string> given_;
  int64_t dataEnd_;
  // Pass 1 of the default listing: referrers by label and data index.
  std::vector<std::vector<int64_t>> labelReferrers_;
  std::vector<std::vector<int64_t>> dataReferrers_;
  std::vector<size_t> labelMore_;
  std::vector<size_t> dataMore_;
  std::vector<uint64_t> called_ = std::vector<uint64_t>(0x10000 / 64, 0);
  // Pass 1: the addresses at which an item starts.
  std::vector<uint64_t> itemStarts_ = std::vector<uint64_t>(0x10000 / 64, 0);
  std::vector<int64_t> routineStarts_;  // sorted
  std::unordered_map<CallKey, size_t, CallKeyHash> callAt_;
  std::vector<uint8_t> constantNamed_;  // by constant index
};

}  // namespace velkor
