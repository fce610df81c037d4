// A whole run over the input: range set-up, header, the two passes and
// the end of the run, writing through the output files it is given.
#pragma once

#include <string>

#include "velkor/console.hpp"
#include "velkor/input/input.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/core/options.hpp"
#include "velkor/output/output_file.hpp"

namespace velkor {

struct RunConfig {
  Options options;
  bool zshell = false;   // the input is a ZShell program file
  std::string baseName;  // written into the include line of the header
};

// The listing exists before the run; the include file is created by the
// run at its end (unless option N). Failures are thrown as OutputError.
class OutputFiles {
 public:
  virtual ~OutputFiles() = default;
  virtual OutputBuffer& Listing() = 0;
  virtual OutputBuffer& CreateInclude() = 0;
};

enum class RunStatus {
  kCompleted,     // both passes and the end of the run
  kStopped,       // stopped from the console: listing as far as written
  kListingError,  // a write or the close of the listing failed
  kIncludeError,  // the create, a write or the close of the include file failed
  kInputError,    // a read of the input failed
};

struct RunResult {
  RunStatus status = RunStatus::kCompleted;
  int error = 0;  // errno of a failure
};

RunResult Run(const RunConfig& config, ByteSource& input, OutputFiles& files, Console& console);

// Reads the ZShell description from the input's position up to its zero
// byte (or the end of the input) into the listing's description line.
// Every byte read, the last one too, takes an address: returns the address
// after them.
int64_t CopyDescription(InputFile& input, int64_t address, ListingWriter& listing);

// Memory-only outputs, for tests, benchmarks and the fuzzer.
class StringOutputFiles final : public OutputFiles {
 public:
  OutputBuffer& Listing() override { return listing_; }
  OutputBuffer& CreateInclude() override {
    includeCreated_ = true;
    return include_;
  }
  const std::string& listing() { return listing_.text(); }
  const std::string& include() { return include_.text(); }
  bool includeCreated() const { return includeCreated_; }

 private:
  StringOutput listing_;
  StringOutput include_;
  bool includeCreated_ = false;
};

}  // namespace velkor
