// The option letters of the command line and their values, and the long
// options (--word) for what goes beyond the letters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct Options {
  bool addressColumn = false;      // L: the listing layout, address and bytes in front
  bool opcodeColumn = false;       // O: bytes and characters behind (off under L)
  bool skipDescription = false;    // D: the ZShell description is not read
  bool dataLabels = false;         // R: data labels and names of data words
  bool constants = true;           // cleared by N: no constant names, no include file
  int32_t startOffset = 0;         // S: file offset of the first byte, 0 = not given
  int32_t endOffset = 0;           // E: end of the range, 0 = not given
  uint16_t constantThreshold = 4;  // C value + 1: a constant is named past this many uses
  bool trace = false;              // --trace: follow the program's flow (implies allInstructions)
  bool allInstructions = false;    // --all-instructions: the complete Z80 instruction set
  // --origin: the address of the first byte of a raw image (with S, of the
  // first byte read); absent, addresses are file offsets.
  std::optional<uint16_t> origin;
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

// A long option the command line knows: --name, and when it takes a value,
// --name VALUE or --name=VALUE. The value and the help text are those of
// its line in --help.
struct LongOption {
  std::string_view name;
  bool takesValue;
  std::string_view value = {};  // "FILE", "ADDR"
  std::string_view help = {};
};

inline constexpr std::array<LongOption, 9> kLongOptions = {{
    {"help", false, "", "show this usage with every long option"},
    {"version", false, "", "show the version"},
    {"trace", false, "", "follow the program's flow; data shown as data"},
    {"all-instructions", false, "", "decode with the complete Z80 instruction set"},
    {"origin", true, "ADDR", "address of a raw image's first byte (0x9000, $9000, 36864)"},
    // may be given more than once: every map is read, in order
    {"map", true, "FILE", "read names, blocks and comments from a map (more than once: all)"},
    {"write-map", true, "FILE", "write the names and blocks of the run as a map"},
    {"graph", true, "FILE", "write the call graph (Graphviz dot)"},
    {"html", true, "FILE", "write the listing as one HTML page"},
}};

// The usage lines of the long options: "  --map FILE   read ...", one each.
std::string LongOptionsUsage(std::span<const LongOption> known = kLongOptions);

// The known long option nearest to a mistyped name (a letter missing, added,
// changed or two swapped, or a unique beginning), or empty.
std::string_view NearestLongOption(std::string_view name,
                                   std::span<const LongOption> known = kLongOptions);

// An address value of a long option, read as a map reads a number
// (ReadValue: 0x or $ hex, a leading 0 octal, else decimal), 0 to $FFFF.
std::optional<uint16_t> ReadAddress(std::string_view text);

struct LongOptionUse {
  std::string_view name;   // one of the table's names
  std::string_view value;  // empty for an option without a value
};

// The parameters after the program name, taken apart: every parameter that
// begins with "--" is a long option, anywhere; the others keep their order.
struct CommandLine {
  std::vector<std::string_view> parameters;  // input, output and option letters
  std::vector<LongOptionUse> longOptions;    // in the order given
  std::string error;  // a usage error ("unknown option --foo"); empty when there is none

  bool Has(std::string_view name) const;
  // The values of every use of the option, in the order given.
  std::vector<std::string_view> Values(std::string_view name) const;
  // The value of its last use (a later one overrides an earlier one, as
  // with the letters), or empty when it is not given.
  std::optional<std::string_view> LastValue(std::string_view name) const;
};

CommandLine SplitCommandLine(std::span<const std::string_view> arguments,
                             std::span<const LongOption> known = kLongOptions);

// The long options' effect on the options: --trace, --all-instructions and
// --origin (whose value SplitCommandLine has checked).
void ApplyLongOptions(const CommandLine& line, Options& options);

}  // namespace velkor
