#include "velkor/run.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velkor/analysis/data_shapes.hpp"
#include "velkor/analysis/listing_index.hpp"
#include "velkor/analysis/operand_roles.hpp"
#include "velkor/analysis/sprite_finder.hpp"
#include "velkor/analysis/trace.hpp"
#include "velkor/core/address.hpp"
#include "velkor/input/range.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/knowledge/statement_knowledge.hpp"
#include "velkor/names/namer.hpp"
#include "velkor/names/symbols.hpp"
#include "velkor/output/call_graph.hpp"
#include "velkor/output/html_page.hpp"
#include "velkor/output/include_file.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/output/listing_indexer.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/map_file.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor {

namespace {

enum class PassEnd { kRangeDone, kStopped };
enum class PassesEnd { kDone, kStopped, kMapMisfit };

// Whether the listing comes from the program's model: --trace's, or a
// linear one for the user's map. The views never decide it: they show
// whatever listing the run writes.
bool UsesModel(const RunConfig& config) {
  return config.options.trace || (config.map != nullptr && !config.map->empty());
}

bool AnyView(const RunConfig& config) {
  return config.writeMap || config.writeGraph || config.writeHtml;
}

// The description is handed to the listing in parts of this size, so that
// a description without its zero byte costs no memory of its own.
constexpr size_t kDescriptionPart = 4096;

// The label line names this many of the routines that refer to a label.
constexpr size_t kNamedReferrers = 3;

// The TraceMap's labels as the namer asks for them.
class TracedLabels final : public ProgramLabels {
 public:
  explicit TracedLabels(const TraceMap& map) : map_(map) {}
  OperandName LabelNameAt(int64_t address) const override { return NameOf(map_.LabelAt(address)); }
  OperandName WordLabelNameOf(int64_t instructionAddress, uint16_t value) const override {
    const TraceLabel* label = map_.WordLabelOf(instructionAddress);
    OperandName name = NameOf(label);
    if (label != nullptr) name.offset = static_cast<int16_t>(value - label->address);
    return name;
  }
  std::span<const std::string> givenNames() const override { return map_.givenNames(); }

  static OperandName NameOf(const TraceLabel* label) {
    if (label == nullptr) return {};
    if (label->given != TraceLabel::kNoGivenName) return {NameKind::kGiven, label->given};
    return {label->code ? NameKind::kLabel : NameKind::kData, label->index};
  }

 private:
  const TraceMap& map_;
};

// The page, written as the listing is. Its first lines (the header) come
// before the labels are known and wait for them, as far as
// kHeldPageText; past that (a description without its zero byte) the
// page starts without them and learns them when they come.
class PageSink final : public ListingTextSink {
 public:
  PageSink(OutputBuffer& out, std::string programName)
      : out_(out), programName_(std::move(programName)) {}

  void Text(int64_t address, std::string_view text) override {
    if (writer_ != nullptr) return writer_->Text(address, text);
    held_.push_back({address, std::string(text)});
    heldSize_ += text.size();
    if (heldSize_ > kHeldPageText) Begin(PageKnowledge{});
  }
  void Line(int64_t address, std::string_view line) override {
    if (writer_ != nullptr) return writer_->Line(address, line);
    Text(address, line);
  }
  void FixedLine(int64_t address, std::string_view line, uint16_t key) override {
    if (writer_ != nullptr) return writer_->FixedLine(address, line, key);
    Text(address, line);
  }
  void ShapedLine(int64_t address, std::string_view line, uint16_t key) override {
    if (writer_ != nullptr) return writer_->ShapedLine(address, line, key);
    Text(address, line);
  }

  // The labels with their referrers and the constants, as pass 1 found
  // them. A failure to write is kept for the end of the run.
  void Start(PageKnowledge knowledge) {
    try {
      if (writer_ != nullptr) return writer_->Learn(std::move(knowledge));
      Begin(std::move(knowledge));
    } catch (const OutputError& e) {
      error_ = e.error();
    }
  }

  int error() const { return error_; }
  // Once it is made, the writer of the page itself (the lines it is
  // handed then go to it alone).
  HtmlPageWriter* writer() { return writer_.get(); }

  void Finish(const ListingIndex& index) {
    if (error_ != 0) throw OutputError(error_);
    if (writer_ == nullptr) Begin(PageKnowledge{});
    writer_->End(index);
    out_.Close();
  }

 private:
  static constexpr size_t kHeldPageText = 64 * 1024;
  struct Piece {
    int64_t address;
    std::string text;
  };

  void Begin(PageKnowledge knowledge) {
    knowledge.programName = programName_;
    writer_ = std::make_unique<HtmlPageWriter>(out_, std::move(knowledge));
    writer_->Begin();
    for (const Piece& piece : held_) writer_->Text(piece.address, piece.text);
    held_ = {};
  }

  OutputBuffer& out_;
  std::string programName_;
  std::unique_ptr<HtmlPageWriter> writer_;
  std::vector<Piece> held_;
  size_t heldSize_ = 0;
  int error_ = 0;
};

// What the page must know before its lines: the labels of the index and
// the constants of the tables, as they stand after pass 1.
PageKnowledge KnowledgeOf(const ListingIndex& index, const AddressTable& constants) {
  PageKnowledge knowledge;
  knowledge.labels = index.labels;
  for (int32_t i = 0; i < constants.size(); ++i) {
    knowledge.constantValues.push_back(static_cast<uint16_t>(constants.value(i)));
  }
  return knowledge;
}

// The map's sprite blocks and those the trace found, with their bytes
// (bytes[0] is at `first`), for the page to draw.
std::vector<PageSprite> SpritesOf(const TraceMap& map, const std::vector<IndexedBlock>& traced,
                                  const std::vector<uint8_t>& bytes, int64_t first) {
  std::vector<PageSprite> sprites;
  const auto add = [&](int64_t blockFirst, int64_t blockEnd, int width) {
    if (width == 0 || blockFirst < first) return;
    const auto from = static_cast<size_t>(blockFirst - first);
    const auto to = std::min(bytes.size(), static_cast<size_t>(blockEnd - first));
    if (from >= to) return;
    sprites.push_back({blockFirst, width, {bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(to)}});
  };
  for (const MapBlock& block : map.blocks()) add(block.first, block.end, block.spriteWidth);
  for (const IndexedBlock& block : traced) add(block.first, block.end, block.spriteWidth);
  std::ranges::stable_sort(sprites, {}, &PageSprite::address);
  return sprites;
}

// What the model of the program is made of: its bytes, the trace (or the
// linear model) over them, the names it gives and the data shapes.
struct Model {
  std::vector<uint8_t> bytes;
  TraceMap map;
  std::unique_ptr<TracedLabels> labels;
  std::unique_ptr<DataShapes> shapes;
  std::vector<const TraceLabel*> codeLabels;  // in address order
  bool namesInside = false;                   // a map names a byte inside an instruction
  std::vector<const MapComment*> comments;    // by address, as the map gave them
  OperandRoles roles;                         // --trace: the RAM variables, keys and flags
  std::vector<OuterName> outerNames;          // the map's names outside the program
  StatementKnowledge knowledge;               // the map's constants, operands, notes, fields
};

class Disassembly {
 public:
  Disassembly(const RunConfig& config, ByteSource& source, OutputFiles& files, Console& console)
      : config_(config),
        options_(config.options),
        files_(files),
        console_(console),
        input_(source),
        symbols_(options_.dataLabels, options_.constants),
        page_(config.writeHtml
                  ? std::make_unique<PageSink>(files.CreateView(View::kHtml), config.programName)
                  : nullptr),
        tap_(page_ != nullptr ? std::make_unique<ListingTap>(files.Listing(), *page_) : nullptr),
        out_(tap_ != nullptr ? *tap_ : files.Listing()),
        listing_(out_, options_, config.baseName),
        namer_(symbols_, rules_) {
    if (tap_ != nullptr) listing_.RecordLineAddresses(*tap_);
  }

  PassesEnd Passes();
  void EndOfRun();
  void CloseListing() { out_.Close(); }
  void FlushListing() { out_.Flush(); }
  void WriteInclude(OutputBuffer& include) const;
  // Writes the views asked for; when one fails (OutputError), failed names it.
  void WriteViews(View& failed);
  const std::string& mapError() const { return mapError_; }
  // The errno of the page's first failed write, or 0.
  int PageError() const {
    if (page_ == nullptr) return 0;
    return tap_->sinkError() != 0 ? tap_->sinkError() : page_->error();
  }

 private:
  enum class ItemEnd { kNext, kPassDone, kStop };
  PassesEnd RunPasses();
  PassEnd RunPass(int pass);
  template <InstructionSet kSet>
  // Kept out of line: inlined into the run, its loop compiles worse.
  [[gnu::noinline]] PassEnd RunStreamPass(int pass);
  PassEnd RunModelPass(int pass);
  template <class Step>
  ItemEnd Item(uint32_t item, Step step);
  int64_t StreamItem(bool writing, const Decoder& decoder, const uint8_t* bytes);
  template <InstructionSet kSet, bool kWriting, bool kViews>
  ItemEnd QuietItems(const uint8_t* window, size_t lastStart, size_t& used, uint32_t& item);
  template <bool kWriting, bool kFar, bool kFormLines, bool kViews>
  ItemEnd QuietStretch(const Decoder& decoder, const uint8_t* window, size_t lastStart,
                       size_t& used, uint32_t& item);
  template <bool kWriting, bool kFar, bool kFormLines, bool kViews>
  unsigned QuietItem(const Decoder& decoder, const uint8_t* bytes, int64_t pc, bool& named,
                     Instruction& instruction);
  int64_t ModelItem(int64_t address, bool writing);
  int64_t ModelData(int64_t address, bool writing);
  int64_t RowBeyondModel(int64_t address);
  void NoteStatement(const Instruction& instruction, const OperandNames& names, bool writing);

  // The model.
  std::optional<PassesEnd> BuildModel();
  TraceSettings ModelSettings() const;
  void TakeOuterNames(Model& model) const;
  void WriteModelEquates();
  void TakeTracedSprites();
  // Most statements have neither: they are passed over here, at no cost
  // of the writing.
  void WriteCommentsAndLabel(const TraceLabel* label, int64_t end) {
    const std::vector<const MapComment*>& comments = model_->comments;
    const bool comment = nextComment_ < comments.size() && comments[nextComment_]->address < end;
    if (label == nullptr && !comment) return;
    WriteCommentsAndLabelLines(label, end);
  }
  void WriteCommentsAndLabelLines(const TraceLabel* label, int64_t end);
  void WriteNamesInside(const Instruction& instruction);
  void WriteEquates(const TraceLabel& label, unsigned offset);
  std::string LabelComment(const TraceLabel& label) const;
  std::string LabelText(const TraceLabel& label) const;
  const TraceLabel* RoutineOf(int64_t address) const;

  // The views.
  void StartIndex();
  void BetweenPasses();

  Progress Snapshot() const;
  // The tables' sizes, as the status line shows them.
  struct TableCounts {
    int32_t labels;
    int32_t data;
    int32_t constants;
  };
  TableCounts Counts() const {
    return {symbols_.labelCount(), symbols_.dataCount(), symbols_.constantCount()};
  }
  Progress LastItemProgress() const;

  const RunConfig& config_;
  const Options& options_;
  OutputFiles& files_;
  Console& console_;
  InputFile input_;
  SymbolTables symbols_;
  std::unique_ptr<PageSink> page_;
  std::unique_ptr<ListingTap> tap_;  // shows the listing to the page as it is written
  OutputBuffer& out_;
  ListingWriter listing_;
  NamingRules rules_;
  Namer namer_;
  std::unique_ptr<Model> model_;  // --trace or a map: the listing of the program's model
  ListingIndex index_;
  std::unique_ptr<ListingIndexer> indexer_;  // the views: what the listing holds
  std::string mapError_;
  Range range_;
  Instruction instruction_;  // the item at hand
  std::vector<DataStatement> statements_;
  // What the status line of the latest item needs, kept without a copy of
  // the table sizes at every item: they change only when operands are named.
  struct {
    int64_t address = 0;
    bool named = false;
    TableCounts countsBefore;
  } lastItem_;
  int64_t pc_ = 0;         // address of the item at hand
  int64_t passStart_ = 0;  // the address both passes start at
  bool programEntry_ = false;  // the index's entries start with the program's
  size_t nextComment_ = 0;
  // A key read at an item whose pass then ended at the range's end acts at
  // the first item of the next pass, as a key left waiting would.
  ConsoleAction pending_ = ConsoleAction::kContinue;
};

PassesEnd Disassembly::Passes() {
  range_ = SetUpRange(input_, config_.zshell, options_);
  rules_.rangeEnd = range_.endAddress;
  rules_.constantThreshold = options_.constantThreshold;
  pc_ = range_.firstAddress;
  listing_.WriteHeader(config_.zshell ? std::nullopt : options_.origin);
  if (!options_.skipDescription) {
    pc_ = CopyDescription(input_, pc_, listing_, UsesModel(config_));
  }
  FixUpStart(input_, options_, range_);
  passStart_ = pc_;
  if (UsesModel(config_)) {
    if (const auto end = BuildModel()) return *end;
  }
  if (model_ != nullptr) {
    const StatementKnowledge& knowledge = model_->knowledge;
    namer_.UseModel({model_->labels.get(), config_.zshell, range_.loadAddresses,
                     options_.trace ? &model_->roles : nullptr, model_->outerNames,
                     knowledge.constants, knowledge.operandTexts, knowledge.fields});
    listing_.SetGivenNames(namer_.givenNames());
  }
  if (AnyView(config_)) StartIndex();
  console_.BeforePasses();
  return RunPasses();
}

// Both passes walk the same items: pass 1 names them (which fills the
// tables), pass 2 names and writes them.
PassesEnd Disassembly::RunPasses() {
  for (const int pass : {1, 2}) {
    if (pass == 2) BetweenPasses();
    if (RunPass(pass) == PassEnd::kStopped) return PassesEnd::kStopped;
  }
  return PassesEnd::kDone;
}

PassEnd Disassembly::RunPass(int pass) {
  rules_.pass = pass;
  console_.PassStarted(pass);
  pc_ = passStart_;
  if (model_ != nullptr) return RunModelPass(pass);
  return options_.allInstructions ? RunStreamPass<InstructionSet::kComplete>(pass)
                                  : RunStreamPass<InstructionSet::kDefaultTable>(pass);
}

// The status line of the pass's last item, as it stood at its start.
Progress Disassembly::LastItemProgress() const {
  Progress progress = Snapshot();
  if (lastItem_.named) {
    progress.labelCount = lastItem_.countsBefore.labels;
    progress.dataCount = lastItem_.countsBefore.data;
    progress.constantCount = lastItem_.countsBefore.constants;
  }
  progress.address = lastItem_.address;
  return progress;
}

Progress Disassembly::Snapshot() const {
  return Progress{rules_.pass,          pc_,
                  range_.endAddress,    symbols_.labelCount(),
                  symbols_.dataCount(), symbols_.constantCount()};
}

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

// The model's items: its instructions and its stretches of data, then
// (in pass 2) the bytes behind the model as rows of data.
PassEnd Disassembly::RunModelPass(int pass) {
  const Model& model = *model_;
  const bool writing = pass == 2;
  nextComment_ = 0;
  input_.Seek(range_.startOffset + static_cast<int64_t>(model.bytes.size()), SeekFrom::kStart);
  const int64_t end = writing ? range_.endAddress : model.map.end();
  uint32_t item = 0;
  ItemEnd state = ItemEnd::kNext;
  while (state == ItemEnd::kNext && pc_ < end) {
    state = Item(item++, [&] {
      if (pc_ >= model.map.end()) return RowBeyondModel(pc_);
      return ModelItem(pc_, writing);
    });
    if (pc_ >= end && state == ItemEnd::kNext) state = ItemEnd::kPassDone;
  }
  console_.PassEnded(item != 0 ? LastItemProgress() : Snapshot(), item != 0);
  return state == ItemEnd::kStop ? PassEnd::kStopped : PassEnd::kRangeDone;
}

// One item of either listing: the status line (every kTickInterval items),
// the item's own work (step returns the address after it), then whether
// the pass goes on: not past the range's end, nor after a key.
template <class Step>
Disassembly::ItemEnd Disassembly::Item(uint32_t item, Step step) {
  if (item % Console::kTickInterval == 0 && pending_ == ConsoleAction::kContinue) {
    pending_ = console_.Tick(Snapshot());
  }
  lastItem_.address = pc_;
  lastItem_.named = false;
  pc_ = step();
  if (pc_ >= range_.endAddress) return ItemEnd::kPassDone;
  const ConsoleAction action = pending_;
  pending_ = ConsoleAction::kContinue;
  if (action == ConsoleAction::kStop) return ItemEnd::kStop;
  if (action == ConsoleAction::kEndPass) return ItemEnd::kPassDone;
  return ItemEnd::kNext;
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

// What the views learn of a statement: in pass 1 whom it refers to, in
// pass 2 what it calls and names.
void Disassembly::NoteStatement(const Instruction& instruction, const OperandNames& names,
                                bool writing) {
  if (!writing) return indexer_->NoteReferences(instruction, names);
  if (instruction.isDataByte()) {
    indexer_->NoteData(instruction.address, 1, BlockType::kByteData, false);
  } else {
    indexer_->NoteStatement(instruction, names);
  }
}

// An instruction of the model, with the map's comments and names before
// it, or a stretch of data.
int64_t Disassembly::ModelItem(int64_t address, bool writing) {
  const Model& model = *model_;
  if (model.map.KindAt(address) != ByteKind::kCodeStart) return ModelData(address, writing);
  const Instruction& instruction = model.map.InstructionAt(address);
  if (writing) {
    WriteCommentsAndLabel(model.map.LabelAt(address), address + instruction.length);
    if (model.namesInside) WriteNamesInside(instruction);
  } else if (indexer_ == nullptr && !namer_.ModelNamingNotes(instruction)) {
    return address + instruction.length;  // pass 1 only fills the tables
  }
  const OperandNames names = namer_.Name(instruction);
  if (indexer_ != nullptr) NoteStatement(instruction, names, writing);
  if (writing) {
    if (const StatementNote* note = model.knowledge.NoteAt(address)) listing_.SetNote(note->text);
    if (const GivenOperandTexts* given = model.knowledge.OperandTextsAt(address)) listing_.SetBitText(given->bit);
    listing_.WriteStatement(instruction, names);
  }
  return address + instruction.length;
}

// A stretch of data, statement by statement, in the shapes the analysis
// gives it.
int64_t Disassembly::ModelData(int64_t address, bool writing) {
  const Model& model = *model_;
  const DataStretch stretch = model.shapes->StretchAt(address);
  if (!writing && indexer_ == nullptr) return stretch.end;
  model.shapes->Statements(stretch, statements_);
  const StatementKnowledge& knowledge = model.knowledge;
  if (knowledge.BreaksInside(stretch.address, stretch.end)) SplitDataRows(knowledge, statements_);
  for (const DataStatement& statement : statements_) {
    const auto length = static_cast<int64_t>(statement.length);
    if (writing) {
      WriteCommentsAndLabel(model.shapes->LabelAt(statement.address), statement.address + length);
      if (const TraceLabel* inside = model.shapes->LabelInside(statement)) WriteEquates(*inside, 1);
      const std::span<const uint8_t> bytes = model.shapes->BytesOf(statement);
      // An item's text where the statement is that item (a note inside a word splits it).
      const DataItemText* given = knowledge.dataItems.empty() ? nullptr : knowledge.DataItemAt(statement.address);
      if (given != nullptr && given->length != statement.length) given = nullptr;
      const std::string word =
          statement.form != DataForm::kWord ? std::string()
          : given != nullptr                ? given->text
          : statement.wordLabel != nullptr
              ? LabelText(*statement.wordLabel)
              : HexText(static_cast<uint16_t>(bytes[0] | bytes[1] << 8), true);
      if (const StatementNote* note = knowledge.NoteAt(statement.address)) listing_.SetNote(note->text);
      listing_.WriteDataStatement(statement.address, bytes,
                                  given != nullptr && statement.form != DataForm::kWord
                                      ? DataStatementText(".db", given->text)
                                      : DataStatementText(statement.form, bytes, word, statement.textLength));
      if (indexer_ != nullptr) {
        indexer_->NoteData(statement.address, length, statement.type, stretch.block != nullptr);
      }
    }
  }
  return stretch.end;
}

// The bytes behind the 64 KiB the model covers, as rows of data.
int64_t Disassembly::RowBeyondModel(int64_t address) {
  uint8_t row[kMaxDataRow];
  size_t n = 0;
  while (n < kMaxDataRow && address + static_cast<int64_t>(n) < range_.endAddress &&
         input_.Read(&row[n], 1) == 1) {
    ++n;
  }
  if (n == 0) return range_.endAddress;
  const std::span<const uint8_t> bytes(row, n);
  listing_.WriteDataStatement(address, bytes, DataStatementText(".db", HexByteItems(bytes)));
  return address + static_cast<int64_t>(n);
}

// The bytes of the first 64 KiB of addresses are read into memory and
// traced (or, without --trace, decoded one instruction after the other).
std::optional<PassesEnd> Disassembly::BuildModel() {
  input_.Seek(range_.startOffset, SeekFrom::kStart);
  auto model = std::make_unique<Model>();
  std::vector<uint8_t>& bytes = model->bytes;
  const int64_t wanted = std::min(RoomBefore(range_.endAddress, passStart_), kTraceSpan);
  bytes.reserve(static_cast<size_t>(std::max<int64_t>(wanted, 0)));
  // A window of the input at a time, as far as it holds the bytes wanted.
  while (static_cast<int64_t>(bytes.size()) < wanted && input_.HasByte()) {
    const std::span<const uint8_t> window = input_.WindowAhead();
    const size_t n = std::min(window.size(), static_cast<size_t>(wanted) - bytes.size());
    bytes.insert(bytes.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(n));
    input_.Skip(n);
  }
  // The map's addresses must be among the bytes the model covers; those
  // behind it are rows of data that no name or block can reach.
  if (config_.map != nullptr) {
    const int64_t modelEnd = passStart_ + static_cast<int64_t>(bytes.size());
    if (const auto error = CheckMapAddresses(*config_.map, passStart_, modelEnd)) {
      mapError_ = error->message;
      return PassesEnd::kMapMisfit;
    }
  }
  model->map = TraceMap::Build(bytes, ModelSettings());
  if (model->map.mapError()) {
    mapError_ = *model->map.mapError();
    return PassesEnd::kMapMisfit;
  }
  model->labels = std::make_unique<TracedLabels>(model->map);
  model->shapes = std::make_unique<DataShapes>(model->map, bytes, range_.loadAddresses);
  for (const TraceLabel& label : model->map.labels()) {
    // A name inside an instruction starts no routine.
    if (label.code && !label.insideInstruction) model->codeLabels.push_back(&label);
    model->namesInside = model->namesInside || label.insideInstruction;
  }
  if (config_.map != nullptr) {
    for (const MapComment& comment : config_.map->comments) model->comments.push_back(&comment);
    std::stable_sort(model->comments.begin(), model->comments.end(),
                     [](const MapComment* a, const MapComment* b) { return a->address < b->address; });
  }
  if (config_.map != nullptr) {
    if (auto error = PrepareStatementKnowledge(*config_.map, model->map, *model->shapes, bytes,
                                               model->knowledge)) {
      mapError_ = *error;
      return PassesEnd::kMapMisfit;
    }
  }
  if (options_.trace) model->roles = FindOperandRoles(model->map, bytes, config_.zshell);
  TakeOuterNames(*model);
  model_ = std::move(model);
  return std::nullopt;
}

// The map's names and blocks outside the bytes the model covers name what
// the program refers to there, in every use.
void Disassembly::TakeOuterNames(Model& model) const {
  if (config_.map == nullptr) return;
  const int64_t end = model.map.end();
  for (const MapName& name : config_.map->names) {
    if (!IsOuterName(name, passStart_, end)) continue;
    model.outerNames.push_back({name.name, static_cast<uint16_t>(name.address),
                                static_cast<uint16_t>(std::max<int64_t>(name.size, 1))});
  }
  for (const MapBlock& block : config_.map->blocks) {
    if (!block.labeled || !IsOuterBlock(block, passStart_, end)) continue;
    model.outerNames.push_back({block.name, static_cast<uint16_t>(block.first),
                                static_cast<uint16_t>(block.end - block.first)});
  }
  std::stable_sort(model.outerNames.begin(), model.outerNames.end(),
                   [](const OuterName& a, const OuterName& b) { return a.address < b.address; });
}

// The trace, or the linear model with the forms of the default listing
// (all forms with --all-instructions); the map's names and blocks in both.
TraceSettings Disassembly::ModelSettings() const {
  TraceSettings settings;
  settings.base = passStart_;
  settings.zshell = config_.zshell;
  settings.linear = !options_.trace;
  if (settings.linear && !options_.allInstructions) settings.set = InstructionSet::kDefaultTable;
  settings.map = config_.map;
  settings.labelsAreAddresses = range_.loadAddresses;
  return settings;
}

// The map's names for bytes inside the instruction, as equates from its
// address: "Name = $+2".
void Disassembly::WriteNamesInside(const Instruction& instruction) {
  for (unsigned offset = 1; offset < instruction.length; ++offset) {
    const TraceLabel* label = model_->map.LabelAt(instruction.address + offset);
    if (label != nullptr) WriteEquates(*label, offset);
  }
}

// The label's names, each by an equate from the address of the statement
// that it lies inside.
void Disassembly::WriteEquates(const TraceLabel& label, unsigned offset) {
  listing_.WriteEquateLine(label.address, LabelText(label), offset);
  for (const int32_t more : label.moreGiven) {
    listing_.WriteEquateLine(label.address, model_->map.givenNames()[static_cast<size_t>(more)],
                             offset);
  }
}

// The map's comments on the statement that ends at `end`, then its label
// line: in the layouts that part routines by a blank line, the comments go
// after it, so that they stand with the label they describe.
void Disassembly::WriteCommentsAndLabelLines(const TraceLabel* label, int64_t end) {
  const std::vector<const MapComment*>& comments = model_->comments;
  const bool any = nextComment_ < comments.size() && comments[nextComment_]->address < end;
  if (label != nullptr && any) listing_.WriteBlankLineBeforeLabel(label->address);
  while (nextComment_ < comments.size() && comments[nextComment_]->address < end) {
    listing_.WriteCommentLine(comments[nextComment_++]->text);
  }
  if (label != nullptr) {
    listing_.WriteNamedLabelLine(label->address, label->code, LabelText(*label),
                                 LabelComment(*label), !any);
    // The map's other names for the address, each a label line of its own.
    for (const int32_t more : label->moreGiven) {
      listing_.WriteNamedLabelLine(label->address, label->code,
                                   model_->map.givenNames()[static_cast<size_t>(more)], {}, false);
    }
  }
}

std::string Disassembly::LabelText(const TraceLabel& label) const {
  return NameText(TracedLabels::NameOf(&label), 0, model_->map.givenNames());
}

// The code label at or before an address: the routine an instruction is in.
const TraceLabel* Disassembly::RoutineOf(int64_t address) const {
  const std::vector<const TraceLabel*>& labels = model_->codeLabels;
  const auto it = std::upper_bound(labels.begin(), labels.end(), address,
                                   [](int64_t a, const TraceLabel* l) { return a < l->address; });
  return it == labels.begin() ? nullptr : *(it - 1);
}

// What the label line says of its label: who refers to it (by routine),
// or that nothing reaches it, or that the program starts there.
std::string Disassembly::LabelComment(const TraceLabel& label) const {
  if (label.unreached) return "nothing reaches this";
  // The referrers are sorted, so the routines come in order: a repeat is
  // the one before. The first few are named as they come.
  std::string comment;
  const TraceLabel* previous = nullptr;
  size_t routines = 0;
  for (const int64_t from : label.referrers) {
    const TraceLabel* routine = RoutineOf(from);
    if (routine == nullptr || routine == previous) continue;
    previous = routine;
    if (routines < kNamedReferrers) {
      comment += routines == 0 ? "from " : ", ";
      comment += LabelText(*routine);
    }
    ++routines;
  }
  if (routines == 0) return label.entry ? "entry" : "";
  if (routines > kNamedReferrers) {
    comment += " and " + std::to_string(routines - kNamedReferrers) + " more";
  }
  return comment;
}

// The views' index: the entries first (the program's, then the map's);
// the data runs are kept as far as a map could give them back.
void Disassembly::StartIndex() {
  index_.programName = config_.programName;
  index_.traced = options_.trace;
  index_.firstAddress = passStart_;
  index_.endAddress = range_.endAddress;
  const bool hasBytes = model_ != nullptr ? !model_->bytes.empty() : passStart_ < range_.endAddress;
  programEntry_ = hasBytes;
  if (hasBytes) index_.entries.push_back(passStart_);
  if (config_.map != nullptr) {
    for (const MapEntry& entry : config_.map->entries) index_.entries.push_back(entry.address);
    index_.comments = config_.map->comments;
    index_.annotations = config_.map->annotations;
    const int64_t end = model_ != nullptr ? model_->map.end() : range_.endAddress;
    for (const MapName& name : config_.map->names) {
      if (IsOuterName(name, passStart_, end)) index_.outerNames.push_back(name);
    }
  }
  // The default listing's last item can reach past the range's end: a map
  // gives back only what lies in the program.
  const int64_t dataEnd =
      model_ != nullptr ? model_->map.end() : std::min(range_.endAddress, passStart_ + kTraceSpan);
  indexer_ = std::make_unique<ListingIndexer>(index_, namer_.givenNames(), dataEnd);
}

// After pass 1 the labels and who refers to them are known: the page,
// written with pass 2, links them.
void Disassembly::BetweenPasses() {
  if (model_ != nullptr && !options_.constants) WriteModelEquates();
  if (indexer_ == nullptr) return;
  if (model_ != nullptr) {
    indexer_->TakeModelLabels(model_->map);
    if (options_.trace) TakeTracedSprites();
  } else {
    indexer_->TakeDefaultLabels(symbols_);
  }
  if (page_ == nullptr) return;
  PageKnowledge knowledge = KnowledgeOf(index_, symbols_.constants());
  if (model_ != nullptr) {
    knowledge.sprites = SpritesOf(model_->map, index_.tracedSprites, model_->bytes, passStart_);
  }
  page_->Start(std::move(knowledge));
  if (HtmlPageWriter* writer = page_->writer()) tap_->SetSink(*writer);
}

// The data that the traced code draws as sprites, for the page: a map's
// sprite blocks are already drawn, and a map's other blocks say otherwise.
void Disassembly::TakeTracedSprites() {
  for (const FoundSprite& sprite : FindSprites(model_->map, config_.zshell)) {
    IndexedBlock block{sprite.first, sprite.end, BlockType::kByteData, false, {}, false, false};
    block.spriteWidth = sprite.width;
    index_.tracedSprites.push_back(std::move(block));
  }
}

// Without an include file the listing defines the names that the model
// gives outside the program itself, ahead of the first statement. Pass 1
// named the operands as pass 2 will.
void Disassembly::WriteModelEquates() {
  for (const Equate& equate : namer_.ModelEquates()) {
    listing_.WriteValueEquateLine(equate.name, equate.value);
  }
}

void Disassembly::EndOfRun() {
  listing_.WriteClosing(pc_);
  out_.Close();
}

void Disassembly::WriteViews(View& failed) {
  if (indexer_ == nullptr) return;
  // A file shorter than its header says can end before the first item:
  // then the program has no entry.
  if (model_ == nullptr && pc_ == passStart_ && programEntry_) index_.entries.erase(index_.entries.begin());
  indexer_->Finish(model_ != nullptr ? &model_->map : nullptr, symbols_);
  files_.IndexMade(index_);
  const auto write = [&](View view, const std::string& text) {
    failed = view;
    OutputBuffer& out = files_.CreateView(view);
    out.Put(text);
    out.Close();
    files_.ViewComplete(view);
  };
  if (config_.writeMap) write(View::kMap, MapFileText(index_));
  if (config_.writeGraph) write(View::kGraph, CallGraphDot(index_));
  if (page_ != nullptr) {
    failed = View::kHtml;
    if (tap_->sinkError() != 0) throw OutputError(tap_->sinkError());
    page_->Finish(index_);
    files_.ViewComplete(View::kHtml);
  }
}

void Disassembly::WriteInclude(OutputBuffer& include) const {
  WriteIncludeFile(include, symbols_, options_.constantThreshold);
  if (model_ != nullptr) velkor::WriteEquates(include, namer_.ModelEquates());
  include.Close();
}

}  // namespace

int64_t CopyDescription(InputFile& input, int64_t address, ListingWriter& listing,
                        bool numbersOutsideText) {
  listing.StartDescription(numbersOutsideText);
  std::string part;
  part.reserve(kDescriptionPart);
  try {
    while (true) {
      uint8_t byte = 0;
      const bool delivered = input.Read(&byte, 1) == 1;
      ++address;
      if (byte == 0 || !delivered) break;
      part.push_back(static_cast<char>(byte));
      if (part.size() == kDescriptionPart) {
        listing.WriteDescriptionPart(part);
        part.clear();
      }
    }
  } catch (const InputError&) {
    listing.WriteDescriptionPart(part);  // the listing keeps what was read
    throw;
  }
  listing.WriteDescriptionPart(part);
  listing.EndDescription();
  return address;
}

RunResult Run(const RunConfig& config, ByteSource& input, OutputFiles& files, Console& console) {
  RunStatus failure = RunStatus::kListingError;  // what an OutputError means
  View view = View::kMap;
  std::unique_ptr<Disassembly> owned;
  try {
    // The tables are large: keep them off the stack.
    owned = std::make_unique<Disassembly>(config, input, files, console);
    Disassembly& run = *owned;
    switch (run.Passes()) {
      case PassesEnd::kStopped:
        // A page that failed to write stops the run by its signal (past
        // the file size limit): its error is what the run reports.
        if (const int error = run.PageError(); error != 0) {
          return {RunStatus::kViewError, error, {}, View::kHtml};
        }
        run.CloseListing();
        return {RunStatus::kStopped, 0, {}, View::kMap};
      case PassesEnd::kMapMisfit: return {RunStatus::kMapError, 0, run.mapError(), View::kMap};
      case PassesEnd::kDone: break;
    }
    run.EndOfRun();
    if (config.options.constants) {
      failure = RunStatus::kIncludeError;
      run.WriteInclude(files.CreateInclude());
    }
    failure = RunStatus::kViewError;
    run.WriteViews(view);
  } catch (const OutputError& e) {
    return {failure, e.error(), {}, view};
  } catch (const InputError& e) {
    // Keep what was written before the read failed.
    try {
      if (owned != nullptr) {
        owned->FlushListing();
      } else {
        files.Listing().Flush();
      }
    } catch (const OutputError&) {
    }
    return {RunStatus::kInputError, e.error(), {}, View::kMap};
  }
  return {};
}

}  // namespace velkor
