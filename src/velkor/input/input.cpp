#include "velkor/input/input.hpp"

#include <algorithm>
#include <cstring>

namespace velkor {

namespace {

constexpr int64_t kWindowSize = int64_t{64} * 1024;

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

}  // namespace velkor
