/*
 * Moves buffered bytes to the derived class's target, resetting the buffer before an error is
 * thrown, and closes that target at most once.
 */
#include "velkor/output/output_file.hpp"

#include <algorithm>

namespace velkor {

OutputBuffer::OutputBuffer()
    : buffer_(new char[kFlushAt + kSpare]), next_(buffer_.get()), flushAt_(next_ + kFlushAt) {}

void OutputBuffer::Flush() {
  if (next_ == buffer_.get()) return;
  const auto used = static_cast<size_t>(next_ - buffer_.get());
  const int error = Drain(std::string_view(buffer_.get(), used));
  flushed_ += used;
  next_ = buffer_.get();
  if (error != 0) throw OutputError(error);
}

void OutputBuffer::PutInParts(std::string_view s) {
  while (!s.empty()) {
    // At most kSpare bytes a time, so that Put copies each part itself and does not come back
    // here.
    const size_t part = std::min(s.size(), kSpare);
    Put(s.substr(0, part));
    s.remove_prefix(part);
  }
}

void OutputBuffer::Close() {
  if (closed_) return;
  closed_ = true;
  Flush();
  if (const int error = CloseTarget(); error != 0) throw OutputError(error);
}

}  // namespace velkor
