// The stream pass: the default listing's items, decoded straight from the
// input. Every item goes through one item body (StreamItem); its
// instantiations differ in the pass, in where its bytes come from (the
// input's window, or the input near its end) and in the sinks of the
// listing stream, which are put together at compile time: the writer
// alone (the plain layout's lines by the forms' rows, the other layouts'
// with the lines of forms without operands kept by row), or the listing
// indexer and the writer.
#include <span>

#include "velkor/core/address.hpp"
#include "velkor/run/disassembly.hpp"

namespace velkor::driver {

namespace {

// Pass 1 writes no line: its stream has no sink.
using NoLines = ListingStream<>;

}  // namespace

// The sinks of the pass's stream, and the loop instantiated for them. The
// instruction set is a constant of each loop, so that the default table's
// decoding does not test it.
template <InstructionSet kSet>
PassEnd Disassembly::RunStreamPass(int pass) {
  const bool views = indexer_ != nullptr;
  if (pass == 1) {
    NoLines none;
    return views ? StreamPass<kSet, false, true>(none) : StreamPass<kSet, false, false>(none);
  }
  if (listing_.layout() == Layout::kPlain) {
    if (views) {
      PlainListing<true> plain(listing_);
      ListingStream<ListingIndexer, PlainListing<true>> lines(*indexer_, plain);
      return StreamPass<kSet, true, true>(lines);
    }
    PlainListing<false> plain(listing_);
    ListingStream<PlainListing<false>> lines(plain);
    return StreamPass<kSet, true, false>(lines);
  }
  if (views) {
    ColumnsListing columns(listing_);
    ListingStream<ListingIndexer, ColumnsListing> lines(*indexer_, columns);
    return StreamPass<kSet, true, true>(lines);
  }
  ColumnsListing columns(listing_);
  ListingStream<ColumnsListing> lines(columns);
  return StreamPass<kSet, true, false>(lines);
}

// Items whose bytes all lie in the input's window are decoded from it, a
// stretch at a time; the input's position is brought up to date at the
// end of the stretch. Near the end of the window (or of the input) an
// item goes through the input byte by byte. Every kTickInterval-th item
// goes through Item, for the status line and the keys.
template <InstructionSet kSet, bool kWriting, bool kViews, class Stream>
PassEnd Disassembly::StreamPass(Stream& lines) {
  const Decoder decoder(range_.endAddress, kSet);
  input_.Seek(range_.startOffset, SeekFrom::kStart);
  Progress last = Snapshot();
  uint32_t item = 0;
  ItemEnd end = ItemEnd::kNext;
  while (end == ItemEnd::kNext && input_.HasByte()) {
    const std::span<const uint8_t> window = input_.WindowAhead();
    if (window.size() < kMaxInstructionBytes) {
      end = Item(item++, [&] {
        const int64_t pc = pc_;
        return pc + StreamItem<kWriting, kViews, false, false>(decoder, nullptr, pc, lastItem_.named,
                                                               instruction_, lines);
      });
      continue;
    }
    size_t used = 0;
    const size_t lastStart = window.size() - kMaxInstructionBytes;
    while (end == ItemEnd::kNext && used <= lastStart) {
      if (item % Console::kTickInterval != 0) {
        end = QuietItems<kSet, kWriting, kViews>(window.data(), lastStart, used, item, lines);
        continue;
      }
      end = Item(item++, [&] {
        const int64_t pc = pc_;
        const unsigned length = StreamItem<kWriting, kViews, false, true>(
            decoder, window.data() + used, pc, lastItem_.named, instruction_, lines);
        used += length;
        return pc + length;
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

// The items between two status lines, in the window (none starts past
// lastStart), with the pass's state in locals. A key can only have been
// read at a status line, so these items end the pass only at the range's
// end, which a stretch that starts far enough before it cannot reach.
// Most stretches start far enough before the end of the window too: then
// the items are counted alone (kFar). The decoder is made here, so that
// its instruction set is a constant of the loop.
template <InstructionSet kSet, bool kWriting, bool kViews, class Stream>
Disassembly::ItemEnd Disassembly::QuietItems(const uint8_t* window, size_t lastStart,
                                             size_t& used, uint32_t& item, Stream& lines) {
  constexpr int64_t kFarRoom = (Console::kTickInterval + 1) * int64_t{kMaxInstructionBytes};
  const Decoder decoder(range_.endAddress, kSet);
  const bool far = RoomBefore(range_.endAddress, pc_) >= kFarRoom &&
                   lastStart - used >= static_cast<size_t>(kFarRoom);
  return far ? QuietStretch<kWriting, kViews, true>(decoder, window, lastStart, used, item, lines)
             : QuietStretch<kWriting, kViews, false>(decoder, window, lastStart, used, item, lines);
}

// kFar: no item of the stretch can reach the range's end, nor start past
// lastStart.
template <bool kWriting, bool kViews, bool kFar, class Stream>
[[gnu::always_inline]] inline Disassembly::ItemEnd Disassembly::QuietStretch(
    const Decoder& decoder, const uint8_t* window, size_t lastStart, size_t& used,
    uint32_t& item, Stream& lines) {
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
    at += StreamItem<kWriting, kViews, kFar, true>(decoder, window + at, start, named, instruction,
                                                   lines);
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

// The one item body: the marking of the entries at its address, its
// decoding, the naming of its operands (which fills the tables in both
// passes) and, in pass 2, its lines; returns its length. kInWindow: the
// bytes lie in the input's window (else bytes is null and the item is
// read from the input). Pass 1 decodes no item of the window that has no
// operand to name; pass 2 hands on a form without operands by its row,
// undecoded.
template <bool kWriting, bool kViews, bool kFar, bool kInWindow, class Stream>
[[gnu::always_inline]] inline unsigned Disassembly::StreamItem(const Decoder& decoder,
                                                               const uint8_t* bytes, int64_t pc,
                                                               bool& named,
                                                               Instruction& instruction,
                                                               Stream& lines) {
  const bool entryHere = symbols_.HasEntryAt(pc);
  if (entryHere) symbols_.MarkItemStart(pc);
  FormEntry entry{};
  if constexpr (kInWindow && !kWriting) {
    if (const unsigned length = decoder.LengthWithoutNames<kFar>(bytes, pc)) {
      if constexpr (kViews) indexer_->MarkItemStart(pc);  // what it tells the index
      named = false;
      return length;
    }
  } else if constexpr (kInWindow) {
    entry = decoder.FittingEntry<kFar>(bytes, pc);
    if ((entry.flags & FormEntry::kTextOnly) != 0) {
      if (entryHere) LabelLines(pc, lines);
      lines.TextStatement(pc, entry.row, bytes);
      named = false;
      return entry.length;
    }
    if ((entry.flags & FormEntry::kIndexedBit) != 0) entry = {};
  }
  if constexpr (!kInWindow) {
    decoder.Decode(input_, pc, instruction);
  } else if (entry.length != 0) {
    decoder.DecodeEntry(entry, bytes, pc, instruction);
  } else {
    decoder.DecodeAt<kFar>(bytes, pc, instruction);
  }
  if (kWriting && entryHere) LabelLines(pc, lines);
  // Most items have no operand to name; only naming changes the tables.
  named = instruction.operandCount != 0 && instruction.form->namesOperands;
  OperandNames names{};
  if (named) {
    lastItem_.countsBefore = Counts();
    names = namer_.Name(instruction);
  }
  if constexpr (kWriting) {
    lines.Statement(instruction, names);
  } else if constexpr (kViews) {
    indexer_->NoteReferences(instruction, names);
  }
  return instruction.length;
}

// The label line and the data label line of the entries at the address.
template <class Stream>
void Disassembly::LabelLines(int64_t address, Stream& lines) {
  if (const auto label = symbols_.LabelAt(address)) {
    lines.Label({address, true, {NameKind::kLabel, *label}, {}, {}, true});
  }
  if (const auto data = symbols_.DataAt(address)) {
    lines.Label({address, false, {NameKind::kData, *data}, {}, {}, true});
  }
}

template PassEnd Disassembly::RunStreamPass<InstructionSet::kDefaultTable>(int pass);
template PassEnd Disassembly::RunStreamPass<InstructionSet::kComplete>(int pass);

}  // namespace velkor::driver
