// A run: the range set-up and the header, the two passes, the end of the
// listing and the include file, and what each failure makes of the run.
#include "velkor/run/run.hpp"

#include <memory>
#include <optional>
#include <string>

#include "velkor/output/include_file.hpp"
#include "velkor/run/disassembly.hpp"

namespace velkor {

namespace driver {

PassesEnd Disassembly::Passes() {
  range_ = SetUpRange(input_, config_.zshell, options_);
  rules_.rangeEnd = range_.endAddress;
  rules_.constantThreshold = options_.constantThreshold;
  pc_ = range_.firstAddress;
  listing_.WriteHeader(config_.zshell ? std::nullopt : options_.origin);
  if (!options_.skipDescription) {
    pc_ = CopyDescription(input_, pc_, listing_, UsesModel(config_),
                          [&](int64_t known) { WriteDescriptionNotes(known); });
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

void Disassembly::EndOfRun() {
  listing_.WriteClosing(pc_);
  out_.Close();
}

void Disassembly::WriteInclude(OutputBuffer& include) const {
  WriteIncludeFile(include, symbols_, options_.constantThreshold);
  if (model_ != nullptr) velkor::WriteEquates(include, namer_.ModelEquates());
  include.Close();
}

}  // namespace driver

namespace {

// The description is handed to the listing in parts of this size, so that
// a description without its zero byte costs no memory of its own.
constexpr size_t kDescriptionPart = 4096;

}  // namespace

namespace {

// Reads the description's bytes into part, up to its zero byte, the end of
// the input or a whole part: whether the description ended.
bool ReadDescriptionPart(InputFile& input, int64_t& address, std::string& part) {
  while (part.size() < kDescriptionPart) {
    uint8_t byte = 0;
    const bool delivered = input.Read(&byte, 1) == 1;
    ++address;
    if (byte == 0 || !delivered) return true;
    part.push_back(static_cast<char>(byte));
  }
  return false;
}

}  // namespace

int64_t CopyDescription(InputFile& input, int64_t address, ListingWriter& listing,
                        bool numbersOutsideText, const std::function<void(int64_t)>& beforeLine) {
  std::string part;
  part.reserve(kDescriptionPart);
  bool ended = false;
  try {
    ended = ReadDescriptionPart(input, address, part);
  } catch (const InputError&) {
    listing.StartDescription(numbersOutsideText);
    listing.WriteDescriptionPart(part);  // the listing keeps what was read
    throw;
  }
  if (beforeLine) beforeLine(address);
  listing.StartDescription(numbersOutsideText);
  try {
    while (!ended) {
      listing.WriteDescriptionPart(part);
      part.clear();
      ended = ReadDescriptionPart(input, address, part);
    }
  } catch (const InputError&) {
    listing.WriteDescriptionPart(part);
    throw;
  }
  listing.WriteDescriptionPart(part);
  listing.EndDescription();
  return address;
}

RunResult Run(const RunConfig& config, ByteSource& input, OutputFiles& files, Console& console) {
  using driver::Disassembly;
  using driver::PassesEnd;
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
