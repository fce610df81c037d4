/*
 * Every character test here compares against ASCII ranges directly, so results do not depend on
 * the locale. The fixed-width hex readers are layered: HexToLong pads its text and splits it into
 * two HexToWord calls, which split again into HexToByte. Signed numbers go through ReadInt, whose
 * failures StrToInt folds into 0, while ReadValue is a separate unsigned reader with its own
 * prefix rules. Nothing is kept between calls, so they can come in any order.
 */
#include "velkor/core/text.hpp"

#include <limits>

namespace velkor {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Gives -1 for a non-digit, so callers must test the sign before using the result.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Left-pads h (already cut to `width`) with '0' to exactly `width` chars.
std::string ZeroFilled(std::string_view h, size_t width) {
  h = h.substr(0, width);
  // The cut above keeps this unsigned subtraction from wrapping.
  std::string s(width - h.size(), '0');
  s.append(h);
  return s;
}

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

void AppendDecimal(std::string& s, int32_t v) {
  // Room for the longest result, "-2147483648", which is 11 characters.
  char buf[12];
  char* end = buf + sizeof buf;
  char* p = end;
  // Work on the magnitude as unsigned so that INT32_MIN is safe.
  uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  // Digits come out lowest first, so the buffer fills from its end; testing after the first digit
  // makes 0 print as "0".
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (v < 0) *--p = '-';
  s.append(p, end);
}

std::string HexAtLeast(uint64_t value, int minDigits) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kHexDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  // Compared as int, so a zero or negative minDigits adds no padding.
  if (static_cast<int>(digits.size()) < minDigits) {
    digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
  }
  return digits;
}

std::string IntToStr(int32_t v) {
  std::string s;
  AppendDecimal(s, v);
  return s;
}

uint8_t HexToByte(std::string_view h) {
  const std::string s = ZeroFilled(h, 2);
  const int hi = HexDigitValue(s[0]);
  const int lo = HexDigitValue(s[1]);
  if (hi < 0 || lo < 0) return 0;
  return static_cast<uint8_t>(hi * 16 + lo);
}

uint16_t HexToWord(std::string_view h) {
  const std::string s = ZeroFilled(h, 4);
  // Padding comes before the split: "123" becomes "0123" and gives 0x01 and 0x23. A bad digit
  // costs only its half, so "12g4" gives 0x1200.
  return static_cast<uint16_t>(HexToByte(std::string_view(s).substr(0, 2)) * 256 +
                               HexToByte(std::string_view(s).substr(2, 2)));
}

int32_t HexToLong(std::string_view h) {
  const std::string s = ZeroFilled(h, 8);
  const uint32_t hi = HexToWord(std::string_view(s).substr(0, 4));
  const uint32_t lo = HexToWord(std::string_view(s).substr(4, 4));
  return static_cast<int32_t>((hi << 16) | lo);
}

std::optional<int32_t> ReadInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i < s.size() && s[i] == '$') {
    ++i;
    if (i == s.size()) return std::nullopt;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
      const int d = HexDigitValue(s[i]);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<uint64_t>(d);
      // Checked at each digit, so v cannot overflow however long the text is.
      if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    const uint32_t pattern = static_cast<uint32_t>(v);
    // Negation wraps modulo 2^32: "-$1" and "$FFFFFFFF" both give -1.
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    // One past the maximum is let through here because "-2147483648" needs it; without the minus
    // sign the range test below rejects it.
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(v);
}

int32_t StrToInt(std::string_view s) { return ReadInt(s).value_or(0); }

std::optional<int64_t> ReadValue(std::string_view word) {
  unsigned base = 10;
  if (word.starts_with("0x") || word.starts_with("0X")) {
    base = 16;
    word.remove_prefix(2);
  } else if (word.starts_with("$")) {
    base = 16;
    // The size test leaves a lone "0" to the decimal reading.
    word.remove_prefix(1);
  } else if (word.size() > 1 && word[0] == '0') {
    base = 8;
    word.remove_prefix(1);
  }
  if (word.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : word) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Letters are decoded in every base and refused here, as is the 8 in "08".
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFF) return std::nullopt;
  }
  return value;
}

// The caller must pass at < text.size(), since the lead byte is read before any length check.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t low = 0x80;   // the range of the second byte, narrower after some leads
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  }
  // Must precede the reads of the following bytes, which a sequence cut off by the end of the text
  // lacks.
  if (length == 0 || at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace velkor
