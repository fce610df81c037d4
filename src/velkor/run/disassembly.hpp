// The driver of a run: its set-up and its two passes over the items of the
// default listing (decoded from the input, stream_pass.cpp) or of the
// program's model (model_pass.cpp), and the views made beside them
// (views.cpp). Private to run/.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/analysis/data_shapes.hpp"
#include "velkor/analysis/label_texts.hpp"
#include "velkor/analysis/listing_index.hpp"
#include "velkor/analysis/role_finder.hpp"
#include "velkor/analysis/trace.hpp"
#include "velkor/input/range.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/analysis/statement_knowledge.hpp"
#include "velkor/names/namer.hpp"
#include "velkor/names/symbols.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/views/listing_indexer.hpp"
#include "velkor/output/views/page_sink.hpp"
#include "velkor/run/run.hpp"

namespace velkor::driver {

enum class PassEnd { kRangeDone, kStopped };
enum class PassesEnd { kDone, kStopped, kMapMisfit };

// Whether the listing comes from the program's model: --trace's, or a
// linear one for the user's map. The views never decide it: they show
// whatever listing the run writes.
inline bool UsesModel(const RunConfig& config) {
  return config.options.trace || (config.map != nullptr && !config.map->empty());
}

inline bool AnyView(const RunConfig& config) {
  return config.writeMap || config.writeGraph || config.writeHtml;
}

// What the model of the program is made of: its bytes, the trace (or the
// linear model) over them, the names it gives and the data shapes.
struct Model {
  std::vector<uint8_t> bytes;
  TraceMap map;
  std::unique_ptr<TracedLabels> labels;
  std::unique_ptr<LabelTexts> texts;          // of the label lines
  std::unique_ptr<DataShapes> shapes;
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
  PassEnd RunStreamPass(int pass);
  // Kept out of line: inlined into the run, its loop compiles worse.
  template <InstructionSet kSet, bool kWriting, bool kViews, class Stream>
  [[gnu::noinline]] PassEnd StreamPass(Stream& lines);
  PassEnd RunModelPass(int pass);
  template <class Step>
  ItemEnd Item(uint32_t item, Step step);
  template <InstructionSet kSet, bool kWriting, bool kViews, class Stream>
  ItemEnd QuietItems(const uint8_t* window, size_t lastStart, size_t& used, uint32_t& item,
                     Stream& lines);
  template <bool kWriting, bool kViews, bool kFar, class Stream>
  ItemEnd QuietStretch(const Decoder& decoder, const uint8_t* window, size_t lastStart,
                       size_t& used, uint32_t& item, Stream& lines);
  template <bool kWriting, bool kViews, bool kFar, bool kInWindow, class Stream>
  unsigned StreamItem(const Decoder& decoder, const uint8_t* bytes, int64_t pc, bool& named,
                      Instruction& instruction, Stream& lines);
  template <class Stream>
  void LabelLines(int64_t address, Stream& lines);
  template <bool kWriting, class Stream>
  PassEnd ModelPass(Stream& lines);
  template <bool kWriting, class Stream>
  int64_t ModelItem(int64_t address, Stream& lines);
  template <bool kWriting, class Stream>
  int64_t ModelData(int64_t address, Stream& lines);
  template <class Stream>
  int64_t RowBeyondModel(int64_t address, Stream& lines);

  // The model.
  std::optional<PassesEnd> BuildModel();
  TraceSettings ModelSettings() const;
  void TakeOuterNames(Model& model) const;
  bool InDescription(int64_t address) const;
  void WriteDescriptionNotes(int64_t known);
  void WriteModelEquates();
  void TakeTracedSprites();
  // Most statements have neither: they are passed over here, at no cost
  // of the writing.
  template <class Stream>
  void WriteCommentsAndLabel(const TraceLabel* label, int64_t end, Stream& lines) {
    const std::vector<const MapComment*>& comments = model_->comments;
    const bool comment = nextComment_ < comments.size() && comments[nextComment_]->address < end;
    if (label == nullptr && !comment) return;
    WriteCommentsAndLabelLines(label, end, lines);
  }
  template <class Stream>
  void WriteCommentsAndLabelLines(const TraceLabel* label, int64_t end, Stream& lines);
  template <class Stream>
  void WriteNamesInside(const Instruction& instruction, Stream& lines);
  template <class Stream>
  void WriteEquates(const TraceLabel& label, unsigned offset, Stream& lines);

  // The views.
  void StartIndex();
  void BetweenPasses();

  Progress Snapshot() const {
    return Progress{rules_.pass,          pc_,
                    range_.endAddress,    symbols_.labelCount(),
                    symbols_.dataCount(), symbols_.constantCount()};
  }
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
  size_t descriptionComments_ = 0;  // the map's comments written before the description
  // A key read at an item whose pass then ended at the range's end acts at
  // the first item of the next pass, as a key left waiting would.
  ConsoleAction pending_ = ConsoleAction::kContinue;
};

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

}  // namespace velkor::driver
