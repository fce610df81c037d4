/*
 * Turns failed drains and closes of buffered output into OutputError exceptions.
 */
#include "velkor/output_file.hpp"

namespace velkor {

OutputBuffer::OutputBuffer() { buffer_.reserve(kFlushAt + 1024); }

void OutputBuffer::Flush() {
  if (buffer_.empty()) return;
  const int error = Drain(buffer_);
  buffer_.clear();
  if (error != 0) throw OutputError(error);
}

void OutputBuffer::Close() {
  if (closed_) return;
  // Set before Flush, which can throw: a repeated Close then does nothing.
  closed_ = true;
  Flush();
  if (const int error = CloseTarget(); error != 0) throw OutputError(error);
}

}  // namespace velkor
