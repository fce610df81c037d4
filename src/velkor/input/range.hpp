// What the passes walk: the file kind (a ZShell program file or a raw
// image), the ZShell container's layout, and the byte range with the
// address of its first byte, worked out from the file and the options.
#pragma once

#include <cstdint>
#include <string_view>

#include "velkor/input/input.hpp"
#include "velkor/core/options.hpp"

namespace velkor {

// The parts of a ZShell program file that the passes skip: a fixed header
// up to a length word, as many bytes as the word says, and seven more; then
// the description and the program, and a checksum at the end.
inline constexpr int64_t kZShellLengthWordOffset = 55;
inline constexpr int64_t kZShellBytesAfterSkip = 7;
inline constexpr int64_t kZShellChecksumBytes = 3;

// The byte range of both passes. Offsets and addresses are 64-bit, so that
// inputs up to 4 GiB - 1 are walked whole; S and E stay 32-bit values.
struct Range {
  int64_t startOffset = 0;   // file offset at which every pass starts reading
  int64_t endAddress = 0;    // no instruction may reach it
  int64_t firstAddress = 0;  // address of the byte at startOffset (before the description)
  // The addresses are those the program runs at, so absolute targets and
  // words name its labels: from 0, or from the origin given.
  bool loadAddresses = true;
};

// Before the header lines: works out the range and leaves the input where
// the description (if any) is to be read.
Range SetUpRange(InputFile& in, bool zshell, const Options& options);

// After the header lines: without a start offset the passes start behind
// whatever the header read.
void FixUpStart(InputFile& in, const Options& options, Range& range);

}  // namespace velkor
