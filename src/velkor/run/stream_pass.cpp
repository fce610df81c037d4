// The stream pass: the default listing's items, decoded straight from the
// input. Between two status lines the items go through one tight loop per
// pass, instruction set and view, whose state stays in locals.
#include <span>

#include "velkor/core/address.hpp"
#include "velkor/run/disassembly.hpp"

namespace velkor::driver {

// The default listing: items decoded straight from the input. Items whose
// bytes all lie in the input's window are decoded from it, a stretch at a
// time; the input's position is brought up to date at the end of the
// stretch. Near the end of the window (or of the input) an item goes
// through the input byte by byte. The instruction set is a constant of
// each loop, so that the default table's decoding does not test it.
template <InstructionSet kSet>
PassEnd Disassembly::RunStreamPass(int pass) {
  const Decoder decoder(range_.endAddress, kSet);
  const bool writing = pass == 2;
  input_.Seek(range_.startOffset, SeekFrom::kStart);
  Progress last = Snapshot();
  uint32_t item = 0;
  ItemEnd end = ItemEnd::kNext;
  while (end == ItemEnd::kNext && input_.HasByte()) {
    const std::span<const uint8_t> window = input_.WindowAhead();
    if (window.size() < kMaxInstructionBytes) {
      end = Item(item++, [&] { return StreamItem(writing, decoder, nullptr); });
      continue;
    }
    size_t used = 0;
    const size_t lastStart = window.size() - kMaxInstructionBytes;
    while (end == ItemEnd::kNext && used <= lastStart) {
      if (item % Console::kTickInterval != 0) {
        if (indexer_ != nullptr) {
          end = writing ? QuietItems<kSet, true, true>(window.data(), lastStart, used, item)
                        : QuietItems<kSet, false, true>(window.data(), lastStart, used, item);
        } else {
          end = writing ? QuietItems<kSet, true, false>(window.data(), lastStart, used, item)
                        : QuietItems<kSet, false, false>(window.data(), lastStart, used, item);
        }
        continue;
      }
      end = Item(item++, [&] {
        const int64_t next = StreamItem(writing, decoder, window.data() + used);
        used += instruction_.length;
        return next;
      });
    }
    input_.Skip(used);
  }
  // Each item is followed by the read of the next one's first byte, also
  // when the pass then ends: a read that fails there fails the run.
  if (end != ItemEnd::kNext) input_.HasByte();
  if (item != 0) last = LastItemProgress();
  console_.PassEnded(last, item != 0);
  return end == ItemEnd::kStop ? PassEnd::kStopped : PassEnd::kRangeDone;
}

// The marking of the entries at its address, its decoding, the naming of
// its operands (which fills the tables in both passes) and, in pass 2, its
// lines. bytes: where the item lies in the input's window, or null.
[[gnu::always_inline]] inline int64_t Disassembly::StreamItem(bool writing, const Decoder& decoder,
                                                              const uint8_t* bytes) {
  const int64_t pc = pc_;
  const bool entryHere = symbols_.HasEntryAt(pc);
  if (entryHere) symbols_.MarkItemStart(pc);
  if (bytes != nullptr) {
    decoder.DecodeAt(bytes, pc, instruction_);
  } else {
    decoder.Decode(input_, pc, instruction_);
  }
  const Instruction& instruction = instruction_;
  if (writing && entryHere) {
    listing_.WriteLabelLines(pc, symbols_.LabelAt(pc), symbols_.DataAt(pc));
  }
  // Most items have no operand to name; only naming changes the tables.
  lastItem_.named = instruction.operandCount != 0 && instruction.form->namesOperands;
  OperandNames names{};
  if (lastItem_.named) {
    lastItem_.countsBefore = Counts();
    names = namer_.Name(instruction);
  }
  if (indexer_ != nullptr) [[unlikely]] {
    NoteStatement(instruction, names, writing);
  }
  if (writing) listing_.WriteItem(instruction, names);
  return pc + instruction.length;
}

// The items between two status lines, in the window (none starts past
// lastStart): what Item and StreamItem do for each (kViews: with the
// index's notes and the lines' addresses for the page), with
// the pass's state in locals. A key can only have been read at a status
// line, so these items end the pass only at the range's end, which a
// stretch that starts far enough before it cannot reach. Most stretches
// start far enough before the end of the window too: then the items are
// counted alone. The decoder is made here, so that its instruction set is
// a constant of the loop.
template <InstructionSet kSet, bool kWriting, bool kViews>
Disassembly::ItemEnd Disassembly::QuietItems(const uint8_t* window, size_t lastStart,
                                             size_t& used, uint32_t& item) {
  constexpr int64_t kFarRoom = (Console::kTickInterval + 1) * int64_t{kMaxInstructionBytes};
  const Decoder decoder(range_.endAddress, kSet);
  const bool far = RoomBefore(range_.endAddress, pc_) >= kFarRoom &&
                   lastStart - used >= static_cast<size_t>(kFarRoom);
  if (kWriting && !listing_.WritesFormLines()) {
    return far ? QuietStretch<kWriting, true, false, kViews>(decoder, window, lastStart, used, item)
               : QuietStretch<kWriting, false, false, kViews>(decoder, window, lastStart, used, item);
  }
  return far ? QuietStretch<kWriting, true, kWriting, kViews>(decoder, window, lastStart, used, item)
             : QuietStretch<kWriting, false, kWriting, kViews>(decoder, window, lastStart, used, item);
}

// kFar: no item of the stretch can reach the range's end, nor start past
// lastStart. kFormLines: the listing writes the lines of forms by their row.
template <bool kWriting, bool kFar, bool kFormLines, bool kViews>
[[gnu::always_inline]] inline Disassembly::ItemEnd Disassembly::QuietStretch(
    const Decoder& decoder, const uint8_t* window, size_t lastStart, size_t& used,
    uint32_t& item) {
  const int64_t rangeEnd = range_.endAddress;
  // The address of the window's first byte: an item's is that plus its place.
  const int64_t base = pc_ - static_cast<int64_t>(used);
  int64_t start = pc_;
  bool named = false;
  size_t at = used;
  const uint32_t quiet = Console::kTickInterval - item % Console::kTickInterval;
  uint32_t left = quiet;
  ItemEnd end = ItemEnd::kNext;
  Instruction instruction;  // filled in whole by every item it decodes
  for (; left != 0 && (kFar || at <= lastStart); --left) {
    start = base + static_cast<int64_t>(at);
    at += QuietItem<kWriting, kFar, kFormLines, kViews>(decoder, window + at, start, named, instruction);
    if (!kFar && base + static_cast<int64_t>(at) >= rangeEnd) {
      --left;
      end = ItemEnd::kPassDone;
      break;
    }
  }
  item += quiet - left;
  pc_ = base + static_cast<int64_t>(at);
  used = at;
  lastItem_.address = start;
  lastItem_.named = named;
  return end;
}

// One item of QuietItems: its length. Pass 1 only fills the tables, and
// decodes no item that has no operand to name; pass 2 writes the lines of
// the table's forms by their row where the listing can.
template <bool kWriting, bool kFar, bool kFormLines, bool kViews>
[[gnu::always_inline]] inline unsigned Disassembly::QuietItem(const Decoder& decoder,
                                                              const uint8_t* bytes, int64_t pc,
                                                              bool& named,
                                                              Instruction& instruction) {
  const bool entryHere = symbols_.HasEntryAt(pc);
  if (entryHere) symbols_.MarkItemStart(pc);
  FormEntry entry{};
  if constexpr (!kWriting) {
    if (const unsigned length = decoder.LengthWithoutNames<kFar>(bytes, pc)) {
      if constexpr (kViews) indexer_->MarkItemStart(pc);  // what it tells the index
      named = false;
      return length;
    }
  } else if constexpr (kFormLines) {
    entry = decoder.FittingEntry<kFar>(bytes, pc);
    if ((entry.flags & FormEntry::kTextOnly) != 0) {
      if (entryHere) listing_.WriteLabelLines(pc, symbols_.LabelAt(pc), symbols_.DataAt(pc));
      listing_.WriteTextLine<kViews>(entry.row, pc);  // nothing for the index
      named = false;
      return entry.length;
    }
    if ((entry.flags & FormEntry::kIndexedBit) != 0) entry = {};
  }
  if (entry.length != 0) {
    decoder.DecodeEntry(entry, bytes, pc, instruction);
  } else {
    decoder.DecodeAt<kFar>(bytes, pc, instruction);
  }
  if (kWriting && entryHere) {
    listing_.WriteLabelLines(pc, symbols_.LabelAt(pc), symbols_.DataAt(pc));
  }
  named = instruction.operandCount != 0 && instruction.form->namesOperands;
  OperandNames names{};
  if (named) {
    lastItem_.countsBefore = Counts();
    names = namer_.Name(instruction);
  }
  if constexpr (kViews) NoteStatement(instruction, names, kWriting);
  if (kWriting &&
      (entry.length == 0 || !listing_.WriteFormLine<kViews>(entry.row, instruction, names))) {
    listing_.WriteItem(instruction, names);
  }
  return instruction.length;
}

template PassEnd Disassembly::RunStreamPass<InstructionSet::kDefaultTable>(int pass);
template PassEnd Disassembly::RunStreamPass<InstructionSet::kComplete>(int pass);

}  // namespace velkor::driver
