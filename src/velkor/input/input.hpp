// The input side of a run: a byte source, the file operations over it with
// their exact positions and counts, the file kind test and the byte range.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "velkor/core/system_error.hpp"

namespace velkor {

// Where the bytes come from: a file in the program, memory in the tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int64_t Size() = 0;
  // Up to n bytes from offset (0 <= offset < Size()) into dst: the count
  // delivered, or -errno after a read error.
  virtual int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override;

 private:
  std::span<const uint8_t> bytes_;
};

enum class SeekFrom { kStart = 0, kCurrent = 1, kEnd = 2 };

// Open/read/seek semantics of a file handle over a buffered window. A seek
// only sets the position (negative ones included); a read at a negative
// position or at or past the end delivers nothing and does not move.
class InputFile {
 public:
  explicit InputFile(ByteSource& source);

  int64_t Seek(int64_t amount, SeekFrom method);
  // Reads up to n (1 or 2) bytes into dst; bytes not delivered are left as
  // they were. Returns the count delivered.
  unsigned Read(uint8_t* dst, unsigned n) {
    unsigned count = 0;
    while (count < n && ReadOne(dst[count])) ++count;
    return count;
  }
  int64_t position() const { return pos_; }
  void SetPosition(int64_t pos) { pos_ = pos; }

  // The next n bytes in place when the window already holds them all, else
  // null (then Read them). The position does not move.
  const uint8_t* Ahead(size_t n) const {
    const uint64_t offset = static_cast<uint64_t>(pos_ - windowStart_);
    if (offset >= windowLength_ || windowLength_ - offset < n) return nullptr;
    return window_.get() + offset;
  }
  void Skip(size_t n) { pos_ += static_cast<int64_t>(n); }
  // The bytes that the window holds from the position on (none when it
  // does not hold the position).
  std::span<const uint8_t> WindowAhead() const {
    const uint64_t offset = static_cast<uint64_t>(pos_ - windowStart_);
    if (offset >= windowLength_) return {};
    return {window_.get() + offset, static_cast<size_t>(windowLength_ - offset)};
  }
  // Whether a read at the position would deliver a byte; does not move.
  bool HasByte() {
    if (Ahead(1) != nullptr) return true;
    uint8_t byte = 0;
    if (!ReadOne(byte)) return false;
    --pos_;
    return true;
  }

 private:
  bool ReadOne(uint8_t& byte) {
    const uint64_t offset = static_cast<uint64_t>(pos_ - windowStart_);
    if (offset >= windowLength_ && !Refill()) return false;
    byte = window_[static_cast<size_t>(pos_ - windowStart_)];
    ++pos_;
    return true;
  }
  bool Refill();

  ByteSource& source_;
  int64_t size_;
  int64_t pos_ = 0;
  std::unique_ptr<uint8_t[]> window_;  // filled by each read, never zeroed
  int64_t windowStart_ = 0;
  uint64_t windowLength_ = 0;
};

}  // namespace velkor
