// The page's pieces of text: the listing's bytes escaped for HTML (and
// made UTF-8), the program's name, and addresses in hex without an
// allocation.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "velkor/output/output_file.hpp"

namespace velkor::html {

// OutputBuffer::Put, always inline: the page puts many short pieces a line.
[[gnu::always_inline]] inline void Emit(OutputBuffer& out, std::string_view text) {
  if (text.empty()) return;  // an empty view may have no data to copy from
  if (text.size() > OutputBuffer::kLineRoom) return out.Put(text);
  char* const at = out.LineRoom();
  std::memcpy(at, text.data(), text.size());
  out.CommitLine(at + text.size());
}
[[gnu::always_inline]] inline void Emit(OutputBuffer& out, char c) {
  char* const at = out.LineRoom();
  *at = c;
  out.CommitLine(at + 1);
}

// What a byte of the listing becomes on the page: itself (length 0), an
// entity, its Latin-1 character from $A0 up, or U+FFFD for a control byte.
struct Replacement {
  std::array<char, 6> text{};
  uint8_t length = 0;
};

constexpr Replacement ReplacementOf(unsigned byte) {
  const auto of = [](std::string_view text) {
    Replacement r;
    std::copy(text.begin(), text.end(), r.text.begin());
    r.length = static_cast<uint8_t>(text.size());
    return r;
  };
  switch (byte) {
    case '&': return of("&amp;");
    case '<': return of("&lt;");
    case '>': return of("&gt;");
    case '"': return of("&quot;");
    case '\t': return {};
    default: break;
  }
  if (byte >= 0xA0) {
    const char latin1[] = {static_cast<char>(0xC0 | (byte >> 6)),
                           static_cast<char>(0x80 | (byte & 0x3F))};
    return of(std::string_view(latin1, 2));
  }
  if (byte < 0x20 || byte >= 0x7F) return of("\xef\xbf\xbd");
  return {};
}

inline constexpr std::array<Replacement, 256> kReplacements = [] {
  std::array<Replacement, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = ReplacementOf(byte);
  return table;
}();

// The listing's bytes, escaped, in runs of the bytes that stay as they are.
void PutListingText(OutputBuffer& out, std::string_view text);

// The program's file name: escaped, its UTF-8 as it is, and any other
// byte taken as the listing's bytes are (a Latin-1 name stays readable
// and the page valid UTF-8).
void PutEscapedName(OutputBuffer& out, std::string_view text);

// Two lower-case hex digits of each byte.
inline constexpr std::array<char, 512> kHexPairs = [] {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    pairs[2 * byte] = kDigits[byte >> 4];
    pairs[2 * byte + 1] = kDigits[byte & 15];
  }
  return pairs;
}();

// The four digits of the value at `at`; returns their end.
inline char* HexDigitsAt(char* at, uint16_t value) {
  std::memcpy(at, &kHexPairs[2 * (value >> 8)], 2);
  std::memcpy(at + 2, &kHexPairs[2 * (value & 0xFF)], 2);
  return at + 4;
}

// The address in lower-case hex, at least 4 digits, after a prefix of at
// most two characters: made for many lines, without an allocation.
class Hex {
  static constexpr std::string_view kDigits = "0123456789abcdef";

 public:
  Hex(std::string_view prefix, int64_t address) {
    length_ = std::min(prefix.size(), size_t{2});
    std::copy_n(prefix.begin(), length_, text_.begin());
    const auto value = static_cast<uint64_t>(address);
    // A local count: the stores of chars could change a member's.
    size_t length = length_;
    if (value <= 0xFFFF) {  // nearly every address
      length = static_cast<size_t>(HexDigitsAt(text_.data() + length, static_cast<uint16_t>(value)) - text_.data());
    } else {
      const int digits = static_cast<int>((std::bit_width(value) + 3) / 4);
      for (int i = digits - 1; i >= 0; --i) text_[length++] = kDigits[value >> (4 * i) & 15];
    }
    length_ = length;
  }
  std::string_view text() const { return {text_.data(), length_}; }

 private:
  std::array<char, 18> text_{};
  size_t length_ = 0;
};

// "$" and the address as Hex writes it, at `at`; returns its end.
[[gnu::always_inline]] inline char* DollarHexAt(char* at, int64_t address) {
  if (address >= 0 && address <= 0xFFFF) [[likely]] {
    *at = '$';
    return HexDigitsAt(at + 1, static_cast<uint16_t>(address));
  }
  const Hex hex("$", address);
  return std::copy(hex.text().begin(), hex.text().end(), at);
}

inline bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace velkor::html
