// The words of a map: the names it may give and what keeps one from a
// label, its numbers, its addresses as it writes them, and the text of a
// map in a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velkor/knowledge/map_origin.hpp"

namespace velkor {

// The characters of a name a map may give: a letter or "_" first, then
// letters, digits and "_". The page finds the listing's names by them.
constexpr bool IsSymbolStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
constexpr bool IsSymbolPart(char c) { return IsSymbolStart(c) || (c >= '0' && c <= '9'); }
constexpr bool IsSymbol(std::string_view name) {
  if (name.empty() || !IsSymbolStart(name[0])) return false;
  for (const char c : name) {
    if (!IsSymbolPart(c)) return false;
  }
  return true;
}

// Longest name a map may give: two of them fit in a statement.
inline constexpr size_t kMaxGivenName = 32;

// An address as a map writes it: "0x" and at least 4 lower-case digits.
std::string MapAddressText(int64_t address);

// "names.map:2: " for the directive's origin.
std::string Where(const MapOrigin& origin);

// A number of the map's (0x or $ hex, a leading 0 octal, else decimal).
std::optional<int64_t> ReadMapValue(std::string_view word);

// What keeps a name from being written as a symbol of its own (not one, or
// too long), and what keeps it from labeling an address (also a register,
// a condition, a mnemonic, a TI-85 name or a generated name's form).
std::optional<std::string> MapSymbolProblem(const std::string& name);
std::optional<std::string> MapNameProblem(const std::string& name);

// Text of the map in a message with every byte outside printable ASCII as
// \xHH (a file that is no map, or a file name with escape bytes, would
// otherwise reach the terminal); a word of it so, its first 40 bytes.
std::string MapEscaped(std::string_view text);
std::string MapVisible(std::string_view word);

}  // namespace velkor
