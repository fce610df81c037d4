#include "velkor/input/range.hpp"

#include "velkor/core/address.hpp"

namespace velkor {

Range SetUpRange(InputFile& in, bool zshell, const Options& options) {
  Range range;
  range.startOffset = options.startOffset;
  if (zshell) {
    if (options.startOffset == 0) {
      in.Seek(kZShellLengthWordOffset, SeekFrom::kStart);
      uint8_t word[2] = {0, 0};
      in.Read(word, 2);
      const int32_t w = word[0] | word[1] << 8;
      const int64_t p = in.Seek(0, SeekFrom::kCurrent);
      range.startOffset = p + kZShellBytesAfterSkip + w;
    }
    in.Seek(range.startOffset, SeekFrom::kStart);
  }
  if (options.endOffset == 0) {
    int64_t e = in.Seek(0, SeekFrom::kEnd);
    if (zshell) e -= kZShellChecksumBytes;
    in.Seek(range.startOffset, SeekFrom::kStart);
    range.endAddress = e + options.startOffset - range.startOffset;
  } else {
    // E is a 32-bit value, and so is the end worked out from it: an E near
    // -2^31 on a ZShell file wraps around to a positive end.
    range.endAddress = Wrap32(int64_t{options.endOffset} + options.startOffset - range.startOffset);
  }
  range.firstAddress = options.startOffset > 0 ? options.startOffset : 0;
  range.loadAddresses = range.firstAddress == 0;
  // A raw image's origin: the first byte read takes it, and the range keeps
  // its length.
  if (options.origin && !zshell) {
    range.endAddress += *options.origin - range.firstAddress;
    range.firstAddress = *options.origin;
    range.loadAddresses = true;
  }
  return range;
}

void FixUpStart(InputFile& in, const Options& options, Range& range) {
  if (options.startOffset == 0) range.startOffset = in.Seek(0, SeekFrom::kCurrent);
}

}  // namespace velkor
