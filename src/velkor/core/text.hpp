// Hexadecimal and decimal conversions, upper-casing and UTF-8 sequences.
// None of these fail: text that does not parse gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// The longest text the program keeps, such as a command-line parameter.
inline constexpr size_t kMaxText = 255;

std::string UpperCase(std::string_view s);

// Lower-case digits, as many as the value needs and at least minDigits.
std::string HexAtLeast(uint64_t value, int minDigits);

// Appends v in decimal, as IntToStr writes it.
void AppendDecimal(std::string& s, int32_t v);

std::string IntToStr(int32_t v);

// Only the first 2, 4 or 8 characters of h count; shorter texts are
// zero-filled on the left. An invalid digit zeroes its own byte.
uint8_t HexToByte(std::string_view h);
uint16_t HexToWord(std::string_view h);
int32_t HexToLong(std::string_view h);

// Signed 32-bit decimal, or "$" and hex digits taken as a 32-bit pattern;
// optional leading blanks and sign; anything else gives 0.
int32_t StrToInt(std::string_view s);
// The same reading, with no value for text that is not such a number.
std::optional<int32_t> ReadInt(std::string_view s);

// A number as the maps and the long options read it (z80dasm's forms, with
// $ hex beside 0x): 0x, 0X or $ and hex digits, a leading 0 and octal
// digits, else decimal digits; the whole word, no sign, any number of
// leading zeros, at most 32 bits.
std::optional<int64_t> ReadValue(std::string_view word);

// The length of the well-formed UTF-8 sequence at text[at] of two to four
// bytes, or 0 (an ASCII byte, or a byte of another encoding such as
// Latin-1).
size_t Utf8SequenceLength(std::string_view text, size_t at);

}  // namespace velkor
