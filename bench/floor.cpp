// The floor under the default listing: a bare loop that walks the same
// items as velkor (lengths from 256-entry tables, taken from the same
// instruction table) in two passes, and in the second writes one line per
// item, as many bytes in all as the listing it is compared with, in 64 KiB
// blocks. What velkor does beyond it is naming and rendering.
//
//   velkor_floor INPUT OUTPUT BYTES
//
// BYTES: the size of the output to write (velkor's listing of the input).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "velkor/isa/instruction_table.hpp"

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr unsigned kMaxLength = 4;  // the longest form of the table
constexpr size_t kLongestLine = 64;

// Item lengths by first byte (0 after a prefix: the second byte decides),
// by prefix and second byte, and 4 for the indexed bit operations; a byte
// without a form is an item of 1.
struct LengthTables {
  std::array<uint8_t, 256> first{};
  std::array<std::array<uint8_t, 256>, 256> second{};  // rows used: CB DD ED FD
};

LengthTables MakeTables() {
  LengthTables tables;
  for (unsigned b = 0; b < 256; ++b) {
    const velkor::FormEntry entry = velkor::DefaultEntry(static_cast<uint8_t>(b));
    const bool prefixed = (entry.flags & velkor::FormEntry::kPrefix) != 0;
    tables.first[b] = prefixed ? 0 : std::max<uint8_t>(entry.length, 1);
    if (!prefixed) continue;
    for (unsigned s = 0; s < 256; ++s) {
      const velkor::FormEntry second = velkor::DefaultPrefixedEntry(entry, static_cast<uint8_t>(s));
      tables.second[b][s] = std::max<uint8_t>(second.length, 1);
    }
  }
  return tables;
}

inline unsigned LengthAt(const LengthTables& tables, const uint8_t* bytes) {
  const unsigned first = tables.first[bytes[0]];
  return first != 0 ? first : tables.second[bytes[0]][bytes[1]];
}

// The input in 64 KiB blocks, with the bytes an item reads past a block's
// end carried into the next one.
class Blocks {
 public:
  explicit Blocks(int fd) : fd_(fd), buffer_(kBlock + kMaxLength) {}

  // The bytes from the position on; size() below kMaxLength only at the end.
  size_t Fill() {
    std::memmove(buffer_.data(), buffer_.data() + used_, held_ - used_);
    held_ -= used_;
    used_ = 0;
    while (held_ < kBlock && !ended_) {
      const ssize_t n = read(fd_, buffer_.data() + held_, kBlock + kMaxLength - held_);
      if (n < 0) std::exit(1);
      ended_ = n == 0;
      held_ += static_cast<size_t>(n);
    }
    return held_;
  }
  bool ended() const { return ended_; }
  const uint8_t* data() const { return buffer_.data(); }
  void Used(size_t n) { used_ = n; }

 private:
  int fd_;
  std::vector<uint8_t> buffer_;
  size_t held_ = 0;
  size_t used_ = 0;
  bool ended_ = false;
};

class Output {
 public:
  explicit Output(int fd) : fd_(fd), buffer_(kBlock + kLongestLine) {}
  char* Room() { return buffer_.data() + used_; }
  void Commit(size_t n) {
    used_ += n;
    if (used_ >= kBlock) Flush();
  }
  void Flush() {
    if (write(fd_, buffer_.data(), used_) != static_cast<ssize_t>(used_)) std::exit(1);
    used_ = 0;
  }

 private:
  int fd_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// One pass over the input: the number of items, and with out their lines
// of `width` bytes (the first `longer` of them one byte more).
template <bool kWriting>
uint64_t Pass(const char* path, const LengthTables& tables, Output* out, size_t width,
              uint64_t longer) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) std::exit(1);
  Blocks blocks(fd);
  constexpr char kHex[] = "0123456789abcdef";
  std::array<char, kLongestLine + 16> blank;
  blank.fill(' ');
  uint64_t items = 0;
  uint32_t address = 0;
  for (size_t held = blocks.Fill(); held != 0; held = blocks.Fill()) {
    const uint8_t* bytes = blocks.data();
    size_t at = 0;
    // At the input's end the bytes that follow read as 0, and an item
    // never runs past it.
    const size_t safe = held >= kMaxLength ? held - kMaxLength + 1 : 0;
    while (at < held && (at < safe || blocks.ended())) {
      unsigned length = LengthAt(tables, bytes + at);
      if (at + length > held) length = 1;
      if constexpr (kWriting) {
        char* line = out->Room();
        std::memcpy(line, blank.data(), kLongestLine);
        const size_t size = width + (items < longer ? 1 : 0);
        line[0] = kHex[address >> 12 & 15];
        line[1] = kHex[address >> 8 & 15];
        line[2] = kHex[address >> 4 & 15];
        line[3] = kHex[address & 15];
        line[size - 2] = '\r';
        line[size - 1] = '\n';
        out->Commit(size);
      }
      at += length;
      address += length;
      ++items;
    }
    blocks.Used(at);
  }
  close(fd);
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT BYTES\n", argv[0]);
    return 2;
  }
  const LengthTables tables = MakeTables();
  const uint64_t total = std::strtoull(argv[3], nullptr, 10);
  const uint64_t items = Pass<false>(argv[1], tables, nullptr, 0, 0);
  const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || items == 0) return 1;
  const size_t width = static_cast<size_t>(total / items);
  if (width < 6 || width >= kLongestLine) {
    std::fprintf(stderr, "%s: %llu bytes for %llu items do not make lines of 6 to %zu bytes\n",
                 argv[0], static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(items), kLongestLine - 1);
    return 1;
  }
  Output out(fd);
  Pass<true>(argv[1], tables, &out, width, total % items);
  out.Flush();
  return close(fd) == 0 ? 0 : 1;
}
