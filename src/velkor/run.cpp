#include "velkor/run.hpp"

#include <memory>

#include "velkor/decoder.hpp"
#include "velkor/fetcher.hpp"
#include "velkor/include_file.hpp"
#include "velkor/listing.hpp"
#include "velkor/symbols.hpp"

namespace velkor {

namespace {

enum class PassEnd { kRangeDone, kStopped };

class Disassembly {
 public:
  Disassembly(const RunConfig& config, ByteSource& source, OutputFiles& files, Console& console)
      : config_(config),
        options_(config.options),
        files_(files),
        console_(console),
        input_(source),
        fetcher_(input_, options_.sops && !options_.list),
        symbols_(options_.nde, options_.noe),
        listing_(files.Listing(), options_, config.baseName),
        decoder_(fetcher_, symbols_, &listing_, context_) {}

  // Returns false when the run was stopped from the console.
  bool Passes();
  void EndOfRun();
  void WriteInclude(OutputBuffer& include) const;

 private:
  PassEnd RunPass(int pass);
  void DecodeItem(uint8_t b);
  Progress Snapshot() const;

  const RunConfig& config_;
  const Options& options_;
  OutputFiles& files_;
  Console& console_;
  InputFile input_;
  Fetcher fetcher_;
  SymbolTables symbols_;
  ListingWriter listing_;
  DecodeContext context_;
  Decoder decoder_;
  Range range_;
  int64_t spc_ = 0;
  // A key read at an item whose pass then ended at the range's end acts at
  // the first item of the next pass, as a key left waiting would.
  ConsoleAction pending_ = ConsoleAction::kContinue;
};

bool Disassembly::Passes() {
  range_ = SetUpRange(input_, config_.zshell, options_);
  context_.mpc = range_.mpc;
  context_.mineq = options_.mineq;
  fetcher_.pc = range_.pc;
  fetcher_.SetCapture(false);  // the description's captures are never shown
  listing_.WriteHeader(fetcher_);
  FixUpStart(input_, options_, range_);
  spc_ = fetcher_.pc;
  console_.BeforePasses();
  for (const int pass : {1, 2}) {
    if (RunPass(pass) == PassEnd::kStopped) return false;
  }
  return true;
}

Progress Disassembly::Snapshot() const {
  return Progress{context_.pass, fetcher_.pc, range_.mpc, symbols_.lbls(), symbols_.nd(),
                  symbols_.nequs()};
}

PassEnd Disassembly::RunPass(int pass) {
  context_.pass = pass;
  context_.statementText = pass == 2;
  // Pass 1 writes no line, and the plain layout shows no instruction bytes.
  fetcher_.SetCapture(pass == 2 && LayoutOf(options_) != Layout::kPlain);
  console_.PassStarted(pass);
  fetcher_.pc = spc_;
  input_.Seek(range_.so, SeekFrom::kStart);
  uint8_t b = fetcher_.ReadFirstByte();
  Progress last = Snapshot();
  bool anyItem = false;
  PassEnd end = PassEnd::kRangeDone;
  for (uint32_t item = 0; fetcher_.r != 0; ++item) {
    last = Snapshot();  // the status line of this item (step I1)
    anyItem = true;
    if (item % Console::kTickInterval == 0 && pending_ == ConsoleAction::kContinue) {
      pending_ = console_.Tick(last);
    }
    DecodeItem(b);
    b = fetcher_.FetchByte();
    if (fetcher_.pc >= range_.mpc) break;
    const ConsoleAction action = pending_;
    pending_ = ConsoleAction::kContinue;
    if (action == ConsoleAction::kStop) {
      end = PassEnd::kStopped;
      break;
    }
    if (action == ConsoleAction::kEndPass) break;
  }
  console_.PassEnded(last, anyItem);
  return end;
}

void Disassembly::DecodeItem(uint8_t b) {
  const int64_t pc = fetcher_.pc;
  fetcher_.line.Clear();
  symbols_.MarkPC(pc);
  if (context_.pass == 2) {
    listing_.WriteLabelLines(pc, symbols_);
    listing_.StartLine(pc, fetcher_.line);
  }
  fetcher_.SaveLine();
  const bool found = decoder_.MatchInstruction(b);
  if (!found && context_.pass == 2) listing_.WriteDataByteLine(b, fetcher_.line);
}

void Disassembly::EndOfRun() {
  listing_.WriteClosing(fetcher_.pc);
  files_.Listing().Close();
}

void Disassembly::WriteInclude(OutputBuffer& include) const {
  WriteIncludeFile(include, symbols_, options_.mineq);
  include.Close();
}

}  // namespace

RunResult Run(const RunConfig& config, ByteSource& input, OutputFiles& files, Console& console) {
  bool writingInclude = false;
  try {
    // The tables are large: keep them off the stack.
    auto owned = std::make_unique<Disassembly>(config, input, files, console);
    Disassembly& run = *owned;
    if (!run.Passes()) {
      files.Listing().Close();
      return {RunStatus::kStopped, 0};
    }
    run.EndOfRun();
    if (config.options.noe) return {};
    writingInclude = true;
    run.WriteInclude(files.CreateInclude());
  } catch (const OutputError& e) {
    return {writingInclude ? RunStatus::kIncludeError : RunStatus::kListingError, e.error()};
  } catch (const InputError& e) {
    // Keep what was written before the read failed.
    try {
      files.Listing().Flush();
    } catch (const OutputError&) {
    }
    return {RunStatus::kInputError, e.error()};
  }
  return {};
}

}  // namespace velkor
