#include "velkor/input.hpp"

#include <algorithm>
#include <cstring>

namespace velkor {

namespace {

constexpr int64_t kWindowSize = int64_t{64} * 1024;

int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

int64_t MemorySource::ReadAt(int64_t offset, uint8_t* dst, size_t n) {
  const auto size = static_cast<int64_t>(bytes_.size());
  if (offset < 0 || offset >= size) return 0;
  const size_t count = std::min(n, static_cast<size_t>(size - offset));
  std::memcpy(dst, bytes_.data() + offset, count);
  return static_cast<int64_t>(count);
}

InputFile::InputFile(ByteSource& source) : source_(source), size_(source.Size()) {
  window_.reset(new uint8_t[kWindowSize]);
}

int64_t InputFile::Seek(int64_t amount, SeekFrom method) {
  switch (method) {
    case SeekFrom::kStart: pos_ = amount; break;
    case SeekFrom::kCurrent: pos_ += amount; break;
    case SeekFrom::kEnd: pos_ = size_ + amount; break;
  }
  return pos_;
}

// Loads the aligned block that holds pos_. Aligned blocks keep a step back
// of one or two bytes inside the window almost always.
bool InputFile::Refill() {
  if (pos_ < 0 || pos_ >= size_) return false;
  const int64_t start = pos_ - pos_ % kWindowSize;
  const size_t want = static_cast<size_t>(std::min(kWindowSize, size_ - start));
  const int64_t got = source_.ReadAt(start, window_.get(), want);
  if (got < 0) throw InputError(static_cast<int>(-got));
  windowStart_ = start;
  windowLength_ = static_cast<uint64_t>(got);
  if (got < static_cast<int64_t>(want)) size_ = start + got;  // the file shrank
  return pos_ - start < got;
}

bool IsZShellName(std::string_view inputName) {
  const size_t dot = inputName.find('.');
  const std::string_view rest = dot == std::string_view::npos ? inputName : inputName.substr(dot + 1);
  return rest.substr(0, 2) == "85";
}

Range SetUpRange(InputFile& in, bool zshell, const Options& options) {
  Range range;
  range.so = options.sov;
  if (zshell) {
    if (options.sov == 0) {
      in.Seek(55, SeekFrom::kStart);
      uint8_t word[2] = {0, 0};
      in.Read(word, 2);
      const int32_t w = word[0] | word[1] << 8;
      const int64_t p = in.Seek(0, SeekFrom::kCurrent);
      range.so = p + 7 + w;
    }
    in.Seek(range.so, SeekFrom::kStart);
  }
  if (options.foe == 0) {
    int64_t e = in.Seek(0, SeekFrom::kEnd);
    if (zshell) e -= 3;
    in.Seek(range.so, SeekFrom::kStart);
    range.mpc = e + options.sov - range.so;
  } else {
    // E is a 32-bit value, and so is the end worked out from it: an E near
    // -2^31 on a ZShell file wraps around to a positive end.
    range.mpc = Wrap32(int64_t{options.foe} + options.sov - range.so);
  }
  range.pc = options.sov > 0 ? options.sov : 0;
  return range;
}

void FixUpStart(InputFile& in, const Options& options, Range& range) {
  if (options.sov == 0) range.so = in.Seek(0, SeekFrom::kCurrent);
}

}  // namespace velkor
