// The tokens of a statement's text that the page marks up: names (looked
// up among the labels, TI-85 names and constants), numbers, strings and
// comments. What the writer knows of the line (its columns, the name a
// label line defines) comes with it (LineFacts), and is not read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velkor/knowledge/program_map.hpp"
#include "velkor/output/views/page_text.hpp"

namespace velkor::html {

inline constexpr std::array<bool, 256> kSymbolParts = [] {
  std::array<bool, 256> parts{};
  for (unsigned c = 0; c < 256; ++c) parts[c] = IsSymbolPart(static_cast<char>(c));
  return parts;
}();

// How many characters from `at` on continue a symbol.
inline size_t SymbolPartLength(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && kSymbolParts[static_cast<unsigned char>(text[end])]) ++end;
  return end - at;
}

// How the statement loop takes a character that starts a token.
enum class TokenClass : uint8_t {
  kPlain,       // a token of its own that carries no tag: blank, comma, bracket, ...
  kEscaped,     // as kPlain, but the page writes it otherwise (&, <, a control byte, ...)
  kSymbol,      // starts a name
  kNumber,      // a digit: a number, with the letters that follow it
  kPrefixed,    // $ or .: a number or directive ($3f, .db), no name
  kHash,        // #: a directive, or an include line's file name
  kQuote,       // a string
  kApostrophe,  // a character in single quotes
  kSemicolon,   // a comment, or the opcode column
};

inline constexpr std::array<TokenClass, 256> kTokenClasses = [] {
  std::array<TokenClass, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const char character = static_cast<char>(c);
    if (IsSymbolStart(character)) classes[c] = TokenClass::kSymbol;
    if (character >= '0' && character <= '9') classes[c] = TokenClass::kNumber;
  }
  classes['$'] = classes['.'] = TokenClass::kPrefixed;
  classes['#'] = TokenClass::kHash;
  classes['"'] = TokenClass::kQuote;
  classes['\''] = TokenClass::kApostrophe;
  classes[';'] = TokenClass::kSemicolon;
  for (unsigned c = 0; c < 256; ++c) {
    if (classes[c] == TokenClass::kPlain && ReplacementOf(c).length != 0) {
      classes[c] = TokenClass::kEscaped;
    }
  }
  return classes;
}();

// How many characters of the text from `at`, which starts with a double
// quote, are the string: up to its closing quote, or the whole line.
size_t StringLength(std::string_view text, size_t at);

}  // namespace velkor::html
