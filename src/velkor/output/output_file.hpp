// One buffered output stream per file. The first failed write or close
// stops the run: it is thrown as an OutputError carrying errno.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "velkor/core/system_error.hpp"

namespace velkor {

class OutputBuffer {
 public:
  OutputBuffer();
  virtual ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void Put(std::string_view s) {
    if (s.size() > kSpare) return PutInParts(s);
    std::memcpy(buffer_.get() + used_, s.data(), s.size());
    used_ += s.size();
    if (used_ >= kFlushAt) Flush();
  }
  void Put(char c) {
    buffer_[used_++] = c;
    if (used_ >= kFlushAt) Flush();
  }
  void Blanks(long count) {
    for (; count > 0; --count) Put(' ');
  }
  void EndLine() { Put("\r\n"); }

  // Room for one line of at most kLineRoom bytes, straight in the buffer:
  // write there, then hand the end of what was written to CommitLine.
  char* LineRoom() { return buffer_.get() + used_; }
  void CommitLine(const char* end) {
    used_ = static_cast<size_t>(end - buffer_.get());
    if (used_ >= kFlushAt) Flush();
  }

  // How many bytes were put, flushed or not: with LineRoom, a writer finds
  // what it has just written while that is still in the buffer.
  uint64_t PutCount() const { return flushed_ + used_; }

  // Hands what is buffered to the target; throws OutputError on failure.
  void Flush();
  // Flushes and closes the target; throws OutputError on failure.
  void Close();

 protected:
  // Writes all of bytes; returns 0 or an errno value.
  virtual int Drain(std::string_view bytes) = 0;
  virtual int CloseTarget() { return 0; }

 private:
  void PutInParts(std::string_view s);

  // A plain array, as every line passes through here: while fewer than
  // kFlushAt bytes are held there is room for kSpare more.
  static constexpr size_t kFlushAt = 64 * 1024;
  static constexpr size_t kSpare = 1024;

 public:
  static constexpr size_t kLineRoom = kSpare;

 private:
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t flushed_ = 0;
  bool closed_ = false;
};

// Collects the output in memory: for tests, benchmarks and the fuzzer.
class StringOutput final : public OutputBuffer {
 public:
  const std::string& text() {
    Flush();
    return text_;
  }

 protected:
  int Drain(std::string_view bytes) override {
    text_.append(bytes);
    return 0;
  }

 private:
  std::string text_;
};

}  // namespace velkor
