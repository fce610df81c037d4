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
    std::memcpy(next_, s.data(), s.size());
    next_ += s.size();
    if (next_ >= flushAt_) Flush();
  }
  void Put(char c) {
    *next_++ = c;
    if (next_ >= flushAt_) Flush();
  }
  void Blanks(long count) {
    for (; count > 0; --count) Put(' ');
  }
  void EndLine() { Put("\r\n"); }

  // Room for one line of at most kLineRoom bytes, straight in the buffer:
  // write there, then hand the end of what was written to CommitLine.
  char* LineRoom() { return next_; }
  void CommitLine(char* end) {
    next_ = end;
    if (next_ >= flushAt_) Flush();
  }

  // How many bytes were put, flushed or not: with LineRoom, a writer finds
  // what it has just written while that is still in the buffer.
  uint64_t PutCount() const { return flushed_ + static_cast<uint64_t>(next_ - buffer_.get()); }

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
  char* next_;     // where the next byte goes
  char* flushAt_;  // buffer_ + kFlushAt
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
