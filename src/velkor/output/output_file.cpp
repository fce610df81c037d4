#include "velkor/output/output_file.hpp"

#include <algorithm>

namespace velkor {

OutputBuffer::OutputBuffer() : buffer_(new char[kFlushAt + kSpare]) {}

void OutputBuffer::Flush() {
  if (used_ == 0) return;
  const int error = Drain(std::string_view(buffer_.get(), used_));
  flushed_ += used_;
  used_ = 0;
  if (error != 0) throw OutputError(error);
}

void OutputBuffer::PutInParts(std::string_view s) {
  while (!s.empty()) {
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
