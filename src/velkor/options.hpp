// The option letters of the command line and their values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct Options {
  bool addressColumn = false;     // L: the listing layout, address and bytes in front
  bool opcodeColumn = false;      // O: bytes and characters behind (off under L)
  bool skipDescription = false;   // D: the ZShell description is not read
  bool dataLabels = false;        // R: data labels and names of data words
  bool constants = true;          // cleared by N: no constant names, no include file
  int32_t startOffset = 0;        // S: file offset of the first byte, 0 = not given
  int32_t endOffset = 0;          // E: end of the range, 0 = not given
  uint16_t constantThreshold = 4; // C value + 1: a constant is named past this many uses
  bool trace = false;
};

// "0X..." is hex, anything else goes through StrToInt; s is upper case.
int32_t GetValue(std::string_view s);
// Whether GetValue reads all of s: "0X" and one to eight hex digits, or a
// number StrToInt takes whole.
bool IsWholeValue(std::string_view s);

// Applies one option parameter ("/L", "-s0x38", "C3", ...) to `o`. Returns
// a warning when the parameter is ignored or its value read other than as
// typed; a documented form (/LIST, /C alone, /S0) gives none.
std::optional<std::string> ApplyOption(Options& o, std::string_view parameter);

struct ParsedOptions {
  Options options;
  std::vector<std::string> warnings;  // one per parameter, in order
};

// Defaults, then every parameter in order, then the rules between options:
// L switches O off, and a start offset implies D (the description would
// otherwise be read from the start offset and decoded a second time).
ParsedOptions ParseOptionsWithWarnings(std::span<const std::string_view> parameters);
Options ParseOptions(std::span<const std::string_view> parameters);

}  // namespace velkor
