// A whole run over the input: range set-up, header, the two passes and
// the end of the run, writing through the output files it is given.
#pragma once

#include <functional>
#include <string>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/knowledge/program_map.hpp"
#include "velkor/run/console.hpp"
#include "velkor/input/input.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/core/options.hpp"
#include "velkor/output/output_file.hpp"

namespace velkor {

// The views that a run can write beside the listing.
enum class View : uint8_t {
  kMap,    // --write-map
  kGraph,  // --graph
  kHtml,   // --html
};
inline constexpr size_t kViewCount = 3;

struct RunConfig {
  Options options;
  bool zshell = false;   // the input is a ZShell program file
  std::string baseName;  // written into the include line of the header
  std::string programName;  // the input's file name, for the views' titles
  // The maps given (--map), read and checked line by line; their addresses
  // are checked against the program by the run. Null or empty: none.
  const ProgramMap* map = nullptr;
  // The views asked for: made from whatever listing the run writes, which
  // they never change. A map writes the listing from the program's model:
  // --trace's, or without it a linear one.
  bool writeMap = false;
  bool writeGraph = false;
  bool writeHtml = false;
};

// The listing exists before the run; the include file is created by the
// run at its end (unless option N). Failures are thrown as OutputError.
class OutputFiles {
 public:
  virtual ~OutputFiles() = default;
  virtual OutputBuffer& Listing() = 0;
  virtual OutputBuffer& CreateInclude() = 0;
  // For each view asked for: the page before the listing is written (it
  // is streamed beside it), the others at the end of a completed run.
  virtual OutputBuffer& CreateView(View view) = 0;
  // The view is whole and closed: only such a view may be put in place.
  virtual void ViewComplete(View /*view*/) {}
  // The index the views were made from, for outputs that keep it.
  virtual void IndexMade(const ListingIndex& /*index*/) {}
};

enum class RunStatus {
  kCompleted,     // both passes and the end of the run
  kStopped,       // stopped from the console: listing as far as written
  kListingError,  // a write or the close of the listing failed
  kIncludeError,  // the create, a write or the close of the include file failed
  kInputError,    // a read of the input failed
  kMapError,      // the map does not fit the program: message says where and why
  kViewError,     // the create, a write or the close of a view failed
};

struct RunResult {
  RunStatus status = RunStatus::kCompleted;
  int error = 0;      // errno of a failure
  std::string message;  // kMapError: "names.map:2: ..."
  View view = View::kMap;  // kViewError: the view that failed
};

RunResult Run(const RunConfig& config, ByteSource& input, OutputFiles& files, Console& console);

// Reads the ZShell description from the input's position up to its zero
// byte (or the end of the input) into the listing's description line.
// Every byte read, the last one too, takes an address: returns the address
// after them. numbersOutsideText: the model's listing, whose description
// writes the bytes outside 32-126 as numbers.
// beforeLine, when given, is called before the description's line is
// written with the address after the bytes read so far: the whole
// description's end, but for one longer than 4 KiB.
int64_t CopyDescription(InputFile& input, int64_t address, ListingWriter& listing,
                        bool numbersOutsideText = false,
                        const std::function<void(int64_t)>& beforeLine = {});

// Memory-only outputs, for tests, benchmarks and the fuzzer.
class StringOutputFiles final : public OutputFiles {
 public:
  OutputBuffer& Listing() override { return listing_; }
  OutputBuffer& CreateInclude() override {
    includeCreated_ = true;
    return include_;
  }
  const std::string& listing() { return listing_.text(); }
  OutputBuffer& CreateView(View view) override { return views_[static_cast<size_t>(view)]; }
  const std::string& include() { return include_.text(); }
  bool includeCreated() const { return includeCreated_; }
  const std::string& view(View view) { return views_[static_cast<size_t>(view)].text(); }
  void IndexMade(const ListingIndex& index) override { index_ = index; }
  const ListingIndex& index() const { return index_; }

 private:
  StringOutput listing_;
  StringOutput include_;
  StringOutput views_[kViewCount];
  ListingIndex index_;
  bool includeCreated_ = false;
};

}  // namespace velkor
