/*
 * Collects what a listing's index needs while the listing is made, and writes it into the caller's
 * ListingIndex. NoteReferences gathers referrers, item starts and called addresses; then
 * TakeDefaultLabels or TakeModelLabels turns them into labels, and MarkRoutines settles where
 * routines start. NoteStatement and NoteData come after that, since they look up the routine
 * starts and the labels. Finish comes last: it adds a map's table jumps and blocks, sorts the
 * calls, and lists the constants that statements named.
 */
#include "velkor/output/views/listing_indexer.hpp"

#include <algorithm>

#include "velkor/isa/flow.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor {

namespace {

// The names that stand for a place in the program itself. A ROM routine's or a constant's name is
// not among them.
bool IsLabelName(const OperandName& name) {
  return name.kind == NameKind::kLabel || name.kind == NameKind::kData ||
         name.kind == NameKind::kGiven;
}

// Keeps the first kKeptReferrers addresses for an entry and only counts those after them. Both
// vectors grow together, so a slot valid in one is valid in the other. The index must not be
// negative.
void KeepReferrer(std::vector<std::vector<int64_t>>& referrers, std::vector<size_t>& more,
                  int32_t index, int64_t from) {
  const auto slot = static_cast<size_t>(index);
  if (referrers.size() <= slot) {
    referrers.resize(slot + 1);
    more.resize(slot + 1, 0);
  }
  std::vector<int64_t>& kept = referrers[slot];
  // Compares with the last address only, which is enough because the operands of a statement are
  // noted one after the other.
  if (!kept.empty() && kept.back() == from) return;  // two operands of one statement
  if (kept.size() < kKeptReferrers) {
    kept.push_back(from);
  } else {
    ++more[slot];
  }
}

}  // namespace

ListingIndexer::ListingIndexer(ListingIndex& index, std::span<const std::string> given,
                               int64_t dataEnd)
    : index_(index), given_(given), dataEnd_(dataEnd) {}

// Referrers are kept by the entry's index and not by its address; labels and data entries have
// tables of their own. A call's target is also marked in called_, but only when the operand is the
// address called and has a name in the program.
void ListingIndexer::NoteReferences(const Instruction& instruction, const OperandNames& names) {
  MarkItemStart(instruction.address);
  const bool call = IsCall(instruction.flow);
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const OperandName& name = names[i];
    if (name.kind == NameKind::kLabel) {
      KeepReferrer(labelReferrers_, labelMore_, name.index, instruction.address);
    } else if (name.kind == NameKind::kData) {
      KeepReferrer(dataReferrers_, dataMore_, name.index, instruction.address);
    }
    const OperandKind kind = instruction.operands[i].kind;
    if (call && IsLabelName(name) &&
        (kind == OperandKind::kAddress || kind == OperandKind::kRelativeCall)) {
      const auto target = static_cast<uint16_t>(instruction.operands[i].value);
      // One bit for each of the 65536 addresses, 64 to a word. For 0x8043 the word is 0x201 and
      // the bit is 3.
      called_[target >> 6] |= uint64_t{1} << (target & 63);
    }
  }
}

// The label and data entries at which an item of pass 1 starts have label
// lines in pass 2, which walks the same items: also those that a later
// item of pass 1 made.
void ListingIndexer::TakeDefaultLabels(const SymbolTables& symbols) {
  // By address, a label before the data entry at its address: the keys
  // are sorted in place of the labels.
  constexpr int kIndexBits = 32;
  // From the top, a key holds the address, one bit for the kind and 32 bits of index. At 0x8000,
  // label 5 gives 0x1000000000005 and data entry 2 gives 0x1000100000002, so the label sorts
  // first. NoteData's binary search needs this order in index_.labels.
  std::vector<uint64_t> keys;
  const auto collect = [&](const AddressTable& table, uint64_t kind) {
    for (int32_t i = 0; i < table.size(); ++i) {
      if (!table.startsItem(i) && !StartsItem(table.value(i))) continue;
      keys.push_back(uint64_t{table.value(i)} << (kIndexBits + 1) | kind << kIndexBits |
                     static_cast<uint32_t>(i));
    }
  };
  collect(symbols.labels(), 0);
  collect(symbols.data(), 1);
  std::sort(keys.begin(), keys.end());
  index_.labels.reserve(index_.labels.size() + keys.size());
  for (const uint64_t key : keys) {
    const bool data = (key >> kIndexBits & 1) != 0;
    const auto i = static_cast<int32_t>(key & 0xFFFFFFFFu);
    const AddressTable& table = data ? symbols.data() : symbols.labels();
    // Not const, as the lists are moved out below. Each entry has one key at most, so no list is
    // needed again after its move.
    std::vector<std::vector<int64_t>>& referrers = data ? dataReferrers_ : labelReferrers_;
    const std::vector<size_t>& more = data ? dataMore_ : labelMore_;
    IndexedLabel label;
    label.address = table.value(i);
    label.name = NameText({data ? NameKind::kData : NameKind::kLabel, i}, table.value(i), given_);
    label.code = !data;
    const auto slot = static_cast<size_t>(i);
    // The vectors reach only as far as the highest entry referred to; one beyond them has no
    // referrers.
    if (slot < referrers.size()) {
      label.referrers = std::move(referrers[slot]);
      label.moreReferrers = more[slot];
    }
    std::sort(label.referrers.begin(), label.referrers.end());
    index_.labels.push_back(std::move(label));
  }
  // Nothing reads these after the labels are made. With itemStarts_ empty, StartsItem answers
  // false for every address.
  labelReferrers_ = {};
  dataReferrers_ = {};
  itemStarts_ = {};
  MarkRoutines();
}

// A routine starts where control comes from elsewhere than a jump: an
// entry, a call, a jump table's handler, or code that nothing reaches.
void ListingIndexer::TakeModelLabels(const TraceMap& map) {
  // The map brings its own labels and referrers, so those that NoteReferences gathered are dropped
  // at the end; only called_ is still used, by MarkRoutines. The labels are taken in the map's
  // order, which must be by address for the search in NoteData.
  for (const TraceLabel& label : map.labels()) {
    IndexedLabel indexed;
    indexed.address = label.address;
    // A given name goes before the one made from the label's index; any further given names are
    // kept in moreNames.
    const OperandName name = label.given != TraceLabel::kNoGivenName
                                 ? OperandName{NameKind::kGiven, label.given}
                                 : OperandName{label.code ? NameKind::kLabel : NameKind::kData, label.index};
    indexed.name = NameText(name, 0, given_);
    for (const int32_t more : label.moreGiven) {
      indexed.moreNames.push_back(NameText({NameKind::kGiven, more}, 0, given_));
    }
    indexed.code = label.code;
    indexed.given = label.given != TraceLabel::kNoGivenName;
    indexed.routine = label.entry || label.handler || label.unreached;
    indexed.insideInstruction = label.insideInstruction;
    indexed.unreached = label.unreached;
    indexed.referrers = label.referrers;
    // The table words that refer to the label count as referrers too. They are appended to the
    // others, so the whole list has to be sorted again.
    const std::vector<int64_t> words = map.TableReferrersOf(label.address);
    indexed.referrers.insert(indexed.referrers.end(), words.begin(), words.end());
    std::sort(indexed.referrers.begin(), indexed.referrers.end());
    index_.labels.push_back(std::move(indexed));
  }
  labelReferrers_ = {};
  dataReferrers_ = {};
  MarkRoutines();
}

// The called labels are routines; the routines' starts (with the entries
// and the calls' targets) place each call in its caller.
void ListingIndexer::MarkRoutines() {
  // The range is checked before the shift, as an address outside 16 bits would index past the
  // bitmap.
  const auto called = [&](int64_t address) {
    return address >= 0 && address < 0x10000 &&
           (called_[static_cast<size_t>(address) >> 6] >> (address & 63) & 1) != 0;
  };
  for (IndexedLabel& label : index_.labels) {
    // Only adds to the flag: an entry, a handler or unreached code stays a routine even if no call
    // names it.
    label.routine = label.routine || called(label.address);
    if (label.routine) routineStarts_.push_back(label.address);
  }
  // The index's entries must be filled in before this runs, or the calls made from an entry's code
  // are counted to the routine before it.
  routineStarts_.insert(routineStarts_.end(), index_.entries.begin(), index_.entries.end());
  for (size_t word = 0; word < called_.size(); ++word) {
    // Takes the set bits from the lowest up: ctz gives the place of the lowest, and bits &= bits -
    // 1 clears it. Word 0x201 with bits 0 and 3 set yields 0x8040 and 0x8043.
    for (uint64_t bits = called_[word]; bits != 0; bits &= bits - 1) {
      routineStarts_.push_back(static_cast<int64_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    }
  }
  // A start may come from a label, an entry and a call at once; it is kept once, in order, for the
  // search in RoutineOf.
  std::sort(routineStarts_.begin(), routineStarts_.end());
  routineStarts_.erase(std::unique(routineStarts_.begin(), routineStarts_.end()), routineStarts_.end());
}

bool ListingIndexer::StartsItem(int64_t address) const {
  return address >= 0 && address < 0x10000 && !itemStarts_.empty() &&
         (itemStarts_[static_cast<size_t>(address) >> 6] >> (address & 63) & 1) != 0;
}

// The number of routine starts at or before the address, which serves as the routine's key. With
// starts at 0x8000 and 0x8040, 0x8043 gives 2, 0x8000 gives 1, and code in front of them all gives
// 0.
size_t ListingIndexer::RoutineOf(int64_t address) const {
  const auto it = std::upper_bound(routineStarts_.begin(), routineStarts_.end(), address);
  return static_cast<size_t>(it - routineStarts_.begin());
}

std::string ListingIndexer::NameOf(const OperandName& name, uint16_t value) const {
  return NameText(name, value, given_);
}

// Flags each constant that a statement uses by name, by its index; Finish lists only those.
void ListingIndexer::NoteStatement(const Instruction& instruction, const OperandNames& names) {
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    if (names[i].kind != NameKind::kConstant) continue;
    const auto slot = static_cast<size_t>(names[i].index);
    if (constantNamed_.size() <= slot) constantNamed_.resize(slot + 1, 0);
    constantNamed_[slot] = 1;
  }
  if (IsCall(instruction.flow)) NoteCall(instruction, names);
}

// Calls, relative calls and ROM calls, as the statement names their
// targets: the name is made for the first call of a target alone.
void ListingIndexer::NoteCall(const Instruction& instruction, const OperandNames& names) {
  // The first operand that is a target settles the call and ends the loop; operands of other kinds
  // are passed over.
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    const OperandName& name = names[i];
    CallKind kind = CallKind::kRomCall;
    if (operand.kind == OperandKind::kAddress || operand.kind == OperandKind::kRelativeCall) {
      kind = name.kind == NameKind::kRomRoutine ? CallKind::kRomRoutine
             : IsLabelName(name)                ? CallKind::kProgram
                                                : CallKind::kOther;
    } else if (operand.kind != OperandKind::kRomCallNumber) {
      continue;
    }
    // Calls from one routine to the same target and of the same kind share one entry, whose from
    // stays that of the first. The map holds places in index_.calls, so no call may be noted once
    // Finish has sorted them.
    const CallKey key{RoutineOf(instruction.address), operand.value, kind};
    const auto [at, added] = callAt_.try_emplace(key, index_.calls.size());
    if (!added) {
      ++index_.calls[at->second].count;
      return;
    }
    IndexedCall call;
    call.from = instruction.address;
    call.target = operand.value;
    call.kind = kind;
    // A ROM call without a name goes by its number in hex.
    if (kind == CallKind::kRomCall) {
      call.targetName = name.kind == NameKind::kRomCall ? NameOf(name, operand.value)
                                                        : HexText(operand.value, false);
    } else {
      call.targetName = NameOf(name, static_cast<uint16_t>(operand.value));
    }
    index_.calls.push_back(std::move(call));
    return;
  }
}

// A run of one kind of data statement between labels; outside the
// model's bytes a data run could not be given back in a map.
void ListingIndexer::NoteData(int64_t address, int64_t length, BlockType type, bool inBlock) {
  // Data in a block is left out, as Finish adds the map's blocks itself. What reaches past
  // dataEnd_ is cut off: 8 bytes at 0x9000 with the end at 0x9004 count as 4.
  if (inBlock || address >= dataEnd_) return;
  length = std::min(length, dataEnd_ - address);
  const auto labelAt = [&](int64_t a) {
    const auto it = std::lower_bound(index_.labels.begin(), index_.labels.end(), a,
                                     [](const IndexedLabel& l, int64_t v) { return l.address < v; });
    return it != index_.labels.end() && it->address == a;
  };
  IndexedBlock* run = index_.dataBlocks.empty() ? nullptr : &index_.dataBlocks.back();
  // A run goes on only if this data starts right where it ended, has the same type and has no
  // label. Eight bytes at 0x9000 and eight at 0x9008 make one run with the end 0x9010, exclusive;
  // a label at 0x9008 splits it in two. A new run opens empty and gets its end below.
  if (run == nullptr || run->end != address || run->type != type || labelAt(address)) {
    index_.dataBlocks.push_back({address, address, type, false, {}, false, false});
    run = &index_.dataBlocks.back();
  }
  run->end = address + length;
}

// Without a map only the constants are added, and calls and data runs stay in the order they were
// noted.
void ListingIndexer::Finish(const TraceMap* map, const SymbolTables& symbols) {
  if (map != nullptr) {
    std::vector<IndexedCall> tables;
    for (const auto& [jump, handler] : map->tableJumps()) {
      const TraceLabel* label = map->LabelAt(handler);
      // A handler without a label has no name to list, so its jump is left out.
      if (label == nullptr) continue;
      const OperandName name = label->given != TraceLabel::kNoGivenName
                                   ? OperandName{NameKind::kGiven, label->given}
                                   : OperandName{label->code ? NameKind::kLabel : NameKind::kData, label->index};
      index_.calls.push_back({jump, handler, CallKind::kTable, NameOf(name, 0), 1});
    }
    // The table jumps were appended behind all calls and move to their place by address here. This
    // breaks the places kept in callAt_.
    std::stable_sort(index_.calls.begin(), index_.calls.end(),
                     [](const IndexedCall& a, const IndexedCall& b) { return a.from < b.from; });
    for (const MapBlock& block : map->blocks()) {
      // A z80dasm block's labels are names of their own, but outside the
      // program its name is what the operands use.
      const bool outer = IsOuterBlock(block, index_.firstAddress, map->end());
      const bool labeled = block.labeled && (!block.z80dasmLabels || outer);
      index_.dataBlocks.push_back(
          {block.first, block.end, block.type, true, block.name, labeled, block.lastGiven,
           block.spriteWidth});
    }
    // Mixes the map's blocks with the runs from NoteData by first address; at the same address a
    // run stays before a block.
    std::stable_sort(index_.dataBlocks.begin(), index_.dataBlocks.end(),
                     [](const IndexedBlock& a, const IndexedBlock& b) { return a.first < b.first; });
  }
  // The constants that the statements of pass 2 named.
  const AddressTable& constants = symbols.constants();
  // constantNamed_ ends at the highest constant named, so a slot past its end was not used. The
  // constants keep the order of their table.
  for (int32_t i = 0; i < constants.size(); ++i) {
    const auto slot = static_cast<size_t>(i);
    const bool named = slot < constantNamed_.size() && constantNamed_[slot] != 0;
    if (!named) continue;
    index_.constants.push_back({NameOf({NameKind::kConstant, i}, 0), constants.value(i)});
  }
}

}  // namespace velkor
