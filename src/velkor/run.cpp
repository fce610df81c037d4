#include "velkor/run.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/core/address.hpp"
#include "velkor/output/call_graph.hpp"
#include "velkor/output/html_page.hpp"
#include "velkor/output/map_file.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/output/include_file.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/input/range.hpp"
#include "velkor/output/renderer.hpp"
#include "velkor/names/symbols.hpp"
#include "velkor/analysis/trace.hpp"
#include "velkor/output/trace_listing.hpp"

namespace velkor {

namespace {

enum class PassEnd { kRangeDone, kStopped };
enum class PassesEnd { kDone, kStopped, kMapMisfit };

// Whether the listing comes from the program's model: --trace's, or a
// linear one for the map and the views.
bool UsesModel(const RunConfig& config) {
  return config.options.trace || (config.map != nullptr && !config.map->empty()) ||
         config.writeMap || config.writeGraph || config.writeHtml;
}

// The description is handed to the listing in parts of this size, so that
// a description without its zero byte costs no memory of its own.
constexpr size_t kDescriptionPart = 4096;

class Disassembly {
 public:
  Disassembly(const RunConfig& config, ByteSource& source, OutputFiles& files, Console& console)
      : config_(config),
        options_(config.options),
        files_(files),
        console_(console),
        input_(source),
        symbols_(options_.dataLabels, options_.constants),
        tee_(config.writeHtml ? std::make_unique<TeeOutput>(files.Listing()) : nullptr),
        out_(tee_ != nullptr ? *tee_ : files.Listing()),
        listing_(out_, options_, config.baseName) {
    if (config.writeHtml) listing_.RecordLineAddresses(&lineAddresses_);
  }

  PassesEnd Passes();
  void EndOfRun();
  void CloseListing() { out_.Close(); }
  void FlushListing() { out_.Flush(); }
  void WriteInclude(OutputBuffer& include) const;
  // Writes the views asked for; when one fails (OutputError), failed names it.
  void WriteViews(View& failed);
  const std::string& mapError() const { return mapError_; }

 private:
  enum class ItemEnd { kNext, kPassDone, kStop };
  PassEnd RunPass(int pass);
  template <InstructionSet kSet>
  // Kept out of line: inlined into the run, its loop compiles worse.
  [[gnu::noinline]] PassEnd RunPassWith(int pass);
  PassesEnd ModelPasses();
  TraceSettings ModelSettings() const;
  // What the model's run used and found, for the views.
  void FillIndex(const TraceWriter& writer, bool hasBytes);
  bool WriteBytesBeyondTrace();
  bool KeepGoing();
  template <class Decode>
  ItemEnd Item(uint32_t item, bool writing, Decode decode);
  Progress Snapshot() const;
  Progress LastItemProgress() const;

  const RunConfig& config_;
  const Options& options_;
  OutputFiles& files_;
  Console& console_;
  InputFile input_;
  SymbolTables symbols_;
  std::unique_ptr<TeeOutput> tee_;  // keeps the listing's text for --html
  OutputBuffer& out_;
  ListingWriter listing_;
  std::vector<int64_t> lineAddresses_;  // --html: the item address of each line
  ListingIndex index_;
  std::string mapError_;
  NamingRules rules_;
  Range range_;
  Instruction instruction_;  // the item at hand
  // What the status line of the latest item needs, kept without a copy of
  // the table sizes at every item: they change only when operands are named.
  struct {
    int64_t address = 0;
    bool named = false;
    Progress countsBefore;
  } lastItem_;
  int64_t pc_ = 0;         // address of the item at hand
  int64_t passStart_ = 0;  // the address both passes start at
  // A key read at an item whose pass then ended at the range's end acts at
  // the first item of the next pass, as a key left waiting would.
  ConsoleAction pending_ = ConsoleAction::kContinue;
};

PassesEnd Disassembly::Passes() {
  range_ = SetUpRange(input_, config_.zshell, options_);
  rules_.rangeEnd = range_.endAddress;
  rules_.constantThreshold = options_.constantThreshold;
  pc_ = range_.firstAddress;
  listing_.WriteHeader();
  if (!options_.skipDescription) pc_ = CopyDescription(input_, pc_, listing_);
  FixUpStart(input_, options_, range_);
  passStart_ = pc_;
  if (UsesModel(config_)) return ModelPasses();
  console_.BeforePasses();
  for (const int pass : {1, 2}) {
    if (RunPass(pass) == PassEnd::kStopped) return PassesEnd::kStopped;
  }
  return PassesEnd::kDone;
}

// The status line of the pass's last item, as it stood at its start.
Progress Disassembly::LastItemProgress() const {
  Progress progress = lastItem_.named ? lastItem_.countsBefore : Snapshot();
  progress.address = lastItem_.address;
  return progress;
}

Progress Disassembly::Snapshot() const {
  return Progress{rules_.pass,          pc_,
                  range_.endAddress,    symbols_.labelCount(),
                  symbols_.dataCount(), symbols_.constantCount()};
}

// Items whose bytes all lie in the input's window are decoded straight
// from it, a stretch at a time; the input's position is brought up to date
// at the end of the stretch. Near the end of the window (or of the input)
// an item goes through the input byte by byte. The instruction set is a
// constant of each loop, so that the default table's decoding does not test it.
PassEnd Disassembly::RunPass(int pass) {
  return options_.allInstructions ? RunPassWith<InstructionSet::kComplete>(pass)
                                  : RunPassWith<InstructionSet::kDefaultTable>(pass);
}

template <InstructionSet kSet>
PassEnd Disassembly::RunPassWith(int pass) {
  rules_.pass = pass;
  const Decoder decoder(range_.endAddress, kSet);
  const bool writing = pass == 2;
  console_.PassStarted(pass);
  pc_ = passStart_;
  input_.Seek(range_.startOffset, SeekFrom::kStart);
  Progress last = Snapshot();
  uint32_t item = 0;
  ItemEnd end = ItemEnd::kNext;
  while (end == ItemEnd::kNext && input_.HasByte()) {
    const std::span<const uint8_t> window = input_.WindowAhead();
    if (window.size() < kMaxInstructionBytes) {
      end = Item(item++, writing, [&](int64_t pc, Instruction& instruction) {
        decoder.Decode(input_, pc, instruction);
      });
      continue;
    }
    size_t used = 0;
    while (end == ItemEnd::kNext && window.size() - used >= kMaxInstructionBytes) {
      end = Item(item++, writing, [&](int64_t pc, Instruction& instruction) {
        decoder.DecodeAt(window.data() + used, pc, instruction);
        used += instruction.length;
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

// One item: the status line (every kTickInterval items), the marking of
// the entries at its address, its decoding, the naming of its operands
// (which fills the tables in both passes) and, in pass 2, its lines. Then
// whether the pass goes on: not past the range's end, nor after a key.
template <class Decode>
Disassembly::ItemEnd Disassembly::Item(uint32_t item, bool writing, Decode decode) {
  if (item % Console::kTickInterval == 0 && pending_ == ConsoleAction::kContinue) {
    pending_ = console_.Tick(Snapshot());
  }
  const int64_t pc = pc_;
  lastItem_.address = pc;
  const bool entryHere = symbols_.HasEntryAt(pc);
  if (entryHere) symbols_.MarkItemStart(pc);
  decode(pc, instruction_);
  const Instruction& instruction = instruction_;
  pc_ = pc + instruction.length;
  if (writing && entryHere) {
    listing_.WriteLabelLines(pc, symbols_.LabelAt(pc), symbols_.DataAt(pc));
  }
  // Most items have no operand to name; only naming changes the tables.
  lastItem_.named = instruction.operandCount != 0 && instruction.form->namesOperands;
  OperandNames names{};
  if (lastItem_.named) {
    lastItem_.countsBefore = Snapshot();
    names = NameOperands(instruction, symbols_, rules_);
  }
  if (writing) listing_.WriteItem(instruction, names);

  if (pc_ >= range_.endAddress) return ItemEnd::kPassDone;
  const ConsoleAction action = pending_;
  pending_ = ConsoleAction::kContinue;
  if (action == ConsoleAction::kStop) return ItemEnd::kStop;
  if (action == ConsoleAction::kEndPass) return ItemEnd::kPassDone;
  return ItemEnd::kNext;
}

// Whether the run goes on after a look at the console.
bool Disassembly::KeepGoing() {
  const ConsoleAction action = console_.Tick(Snapshot());
  return action != ConsoleAction::kStop;
}

// The model: the bytes of the first 64 KiB of addresses are read into
// memory and traced (or, without --trace, decoded one instruction after the
// other); pass 1 counts the constants, pass 2 writes the lines. The bytes
// beyond 64 KiB are written as rows of data.
PassesEnd Disassembly::ModelPasses() {
  input_.Seek(range_.startOffset, SeekFrom::kStart);
  std::vector<uint8_t> bytes;
  const int64_t wanted = std::min(RoomBefore(range_.endAddress, passStart_), kTraceSpan);
  bytes.reserve(static_cast<size_t>(std::max<int64_t>(wanted, 0)));
  for (uint8_t byte = 0; static_cast<int64_t>(bytes.size()) < wanted && input_.Read(&byte, 1) == 1;) {
    bytes.push_back(byte);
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
  console_.BeforePasses();
  const TraceMap map = TraceMap::Build(bytes, ModelSettings());
  if (map.mapError()) {
    mapError_ = *map.mapError();
    return PassesEnd::kMapMisfit;
  }
  TraceWriter writer(listing_, map, bytes, symbols_, rules_, config_.zshell,
                     range_.firstAddress == 0);
  console_.PassStarted(1);
  rules_.pass = 1;
  writer.CountConstants();
  console_.PassEnded(Snapshot(), !bytes.empty());
  console_.PassStarted(2);
  rules_.pass = 2;
  pc_ = passStart_;
  const bool views = config_.writeMap || config_.writeGraph || config_.writeHtml;
  if (views) writer.KeepIndex();
  const std::span<const MapComment> comments =
      config_.map != nullptr ? std::span<const MapComment>(config_.map->comments)
                             : std::span<const MapComment>();
  if (!writer.Write([this] { return KeepGoing(); }, comments)) return PassesEnd::kStopped;
  pc_ = map.end();
  if (!WriteBytesBeyondTrace()) return PassesEnd::kStopped;
  console_.PassEnded(Snapshot(), !bytes.empty());
  if (views) FillIndex(writer, !bytes.empty());
  return PassesEnd::kDone;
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
  settings.labelsAreAddresses = range_.firstAddress == 0;
  return settings;
}

// The entries: the program's own (when it has bytes), then the map's.
void Disassembly::FillIndex(const TraceWriter& writer, bool hasBytes) {
  index_.programName = config_.programName;
  index_.firstAddress = passStart_;
  index_.endAddress = range_.endAddress;
  if (hasBytes) index_.entries.push_back(passStart_);
  if (config_.map != nullptr) {
    for (const MapEntry& entry : config_.map->entries) index_.entries.push_back(entry.address);
    index_.comments = config_.map->comments;
  }
  writer.FillIndex(index_);
}

bool Disassembly::WriteBytesBeyondTrace() {
  uint32_t rows = 0;
  while (pc_ < range_.endAddress) {
    uint8_t row[kMaxDataRow];
    size_t n = 0;
    while (n < kMaxDataRow && pc_ + static_cast<int64_t>(n) < range_.endAddress &&
           input_.Read(&row[n], 1) == 1) {
      ++n;
    }
    if (n == 0) break;
    const std::span<const uint8_t> bytes(row, n);
    listing_.WriteDataStatement(pc_, bytes, DataStatementText(".db", HexByteItems(bytes)));
    pc_ += static_cast<int64_t>(n);
    if (++rows % Console::kTickInterval == 0 && !KeepGoing()) return false;
  }
  return true;
}

void Disassembly::EndOfRun() {
  listing_.WriteClosing(pc_);
  out_.Close();
}

void Disassembly::WriteViews(View& failed) {
  const auto write = [&](View view, const std::string& text) {
    failed = view;
    OutputBuffer& out = files_.CreateView(view);
    out.Put(text);
    out.Close();
  };
  if (config_.writeMap) write(View::kMap, MapFileText(index_));
  if (config_.writeGraph) write(View::kGraph, CallGraphDot(index_));
  if (config_.writeHtml) write(View::kHtml, HtmlPage(index_, tee_->copy(), lineAddresses_));
}

void Disassembly::WriteInclude(OutputBuffer& include) const {
  WriteIncludeFile(include, symbols_, options_.constantThreshold);
  include.Close();
}

}  // namespace

int64_t CopyDescription(InputFile& input, int64_t address, ListingWriter& listing) {
  listing.StartDescription();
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
