/*
 * Turns a command line into Options in two steps. SplitCommandLine separates the long options from
 * the plain parameters and stops at the first error, which it leaves in the result.
 * ParseOptionsWithWarnings then runs the plain parameters through ApplyOption, where a fault
 * yields a warning but never stops the run, and settles the conflicts between them at the end.
 * ApplyLongOptions writes the long options into an Options of the caller's.
 */
#include "velkor/core/options.hpp"

#include <algorithm>
#include <cctype>

#include "velkor/core/text.hpp"

namespace velkor {

namespace {

bool IsPrefix(char c) { return c == '/' || c == '-'; }

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

std::string Ignored(std::string_view parameter, std::string_view why) {
  return "option " + Quoted(parameter) + ": " + std::string(why) + ", ignored";
}

// S and E read 0 as "not given"; C reads it as C0.
std::string ValueWarning(std::string_view parameter, char letter, std::string_view typed,
                         int32_t value) {
  std::string text = "option " + Quoted(parameter) + ": ";
  text += typed.empty() ? "no value" : Quoted(typed) + " is not a number";
  text += ", taken as " + IntToStr(value);
  if (value == 0 && letter == 'S') text += " (no start offset)";
  if (value == 0 && letter == 'E') text += " (no end offset)";
  return text;
}

// The long option that a one-dash word names ("-trace", "-map=x"), or
// empty: a long option given with one dash too few.
std::string_view LongOptionWithOneDash(std::string_view typed) {
  // Two characters such as "-l" stay a plain letter option, and a second dash is no case for this
  // check.
  if (typed.size() < 3 || typed[0] != '-' || typed[1] == '-') return {};
  // For "-map=x" the "=" is at 4, so three characters are taken: "map". Without "=" the count is
  // npos - 1, which substr cuts to the rest of the word.
  std::string word(typed.substr(1, typed.find('=') - 1));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const LongOption& option : kLongOptions) {
    // The table's name is returned, since a view of the local word would dangle.
    if (option.name == word) return option.name;
  }
  return {};
}

std::string DidYouMean(std::string_view parameter, std::string_view name, char letter) {
  const std::string read = letter == 0 ? "ignored" : "read as option " + std::string(1, letter);
  return "option " + Quoted(parameter) + ": " + read + "; did you mean --" + std::string(name) + "?";
}

}  // namespace

// Expects upper-case text, as ApplyOption passes it: only "0X" selects hexadecimal, and "0x" would
// go to StrToInt.
int32_t GetValue(std::string_view s) {
  if (s.substr(0, 2) == "0X") return HexToLong(s.substr(2));
  return StrToInt(s);
}

bool IsWholeValue(std::string_view s) {
  if (s.substr(0, 2) == "0X") {
    const std::string_view digits = s.substr(2);
    // Eight hexadecimal digits fill 32 bits. "0X" alone or a ninth digit makes the value not
    // whole, so ApplyOption warns about it.
    return !digits.empty() && digits.size() <= 8 &&
           digits.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
  }
  return ReadInt(s).has_value();
}

// Applies one parameter and returns a warning or nothing. A warning does not mean that nothing
// changed: S, E and C store what GetValue made of a bad value before they complain.
std::optional<std::string> ApplyOption(Options& o, std::string_view parameter) {
  // A parameter is a text of at most 255 characters.
  const std::string_view typed = parameter.substr(0, kMaxText);
  const std::string upper = UpperCase(typed);
  // The view points into upper, which has to outlive it. Both keep the length of typed, so a
  // position counted from the end finds the same character as the user wrote it.
  std::string_view p = upper;
  if (!p.empty() && IsPrefix(p.front())) p.remove_prefix(1);
  if (p.empty()) return Ignored(parameter, "no option letter");
  const std::string_view longOption = LongOptionWithOneDash(typed);
  if (!longOption.empty()) {
    // The letter keeps its meaning ("-origin" is option O), and the rest is
    // ignored as for /LIST.
    const bool letter = std::string_view("LOSEDRNC").find(p.front()) != std::string_view::npos;
    // Two characters are too short for LongOptionWithOneDash, so this call cannot recurse again.
    // Its own warning is dropped in favour of the one returned below.
    if (letter) ApplyOption(o, typed.substr(0, 2));
    return DidYouMean(parameter, longOption, letter ? p.front() : 0);
  }
  const std::string_view value = p.substr(1);
  const auto number = [&](char letter) -> std::optional<std::string> {
    if (IsWholeValue(value)) return std::nullopt;
    // Counting from the end restores the user's case: for "/sAb" the value is "AB", and the last
    // two characters typed are "Ab".
    const std::string_view typedValue = typed.substr(typed.size() - value.size());
    return ValueWarning(parameter, letter, typedValue, GetValue(value));
  };
  switch (p.front()) {
    case 'L': o.addressColumn = true; break;
    case 'O': o.opcodeColumn = true; break;
    case 'S': o.startOffset = GetValue(value); return number('S');
    case 'E': o.endOffset = GetValue(value); return number('E');
    case 'D': o.skipDescription = true; break;
    case 'R': o.dataLabels = true; break;
    case 'N': o.constants = false; break;
    case 'C':
      // The threshold is stored one higher: 0 gives 1, and 65535 wraps to 0 in 16 bits. The sum is
      // unsigned because adding 1 to the largest int32_t would overflow.
      o.constantThreshold = static_cast<uint16_t>(static_cast<uint32_t>(GetValue(value)) + 1u);
      // C alone is documented: the threshold of C0.
      if (value.empty()) return std::nullopt;
      return number('C');
    default:
      if (IsPrefix(p.front())) {
        return Ignored(parameter, "only one \"/\" or \"-\" may come before the letter");
      }
      return Ignored(parameter, std::string(1, typed[typed.size() - p.size()]) +
                                    " is not an option letter");
  }
  return std::nullopt;
}

ParsedOptions ParseOptionsWithWarnings(std::span<const std::string_view> parameters) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  for (const std::string_view p : parameters) {
    if (auto warning = ApplyOption(o, p)) parsed.warnings.push_back(std::move(*warning));
  }
  // These rules wait until all parameters are read, so their order does not matter: "/L /O" and
  // "/O /L" both keep only the address column.
  if (o.addressColumn) o.opcodeColumn = false;
  if (o.startOffset != 0) o.skipDescription = true;
  return parsed;
}

bool CommandLine::Has(std::string_view name) const {
  for (const LongOptionUse& use : longOptions) {
    if (use.name == name) return true;
  }
  return false;
}

std::vector<std::string_view> CommandLine::Values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const LongOptionUse& use : longOptions) {
    if (use.name == name) values.push_back(use.value);
  }
  return values;
}

std::optional<std::string_view> CommandLine::LastValue(std::string_view name) const {
  std::optional<std::string_view> value;
  for (const LongOptionUse& use : longOptions) {
    if (use.name == name) value = use.value;
  }
  return value;
}

namespace {

const LongOption* FindLongOption(std::span<const LongOption> known, std::string_view name) {
  for (const LongOption& option : known) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

namespace {

// The letters to add, drop, change or swap (two neighbours) to make a
// into b: optimal string alignment distance.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b; row and column
  // 0 stand for an empty text.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two swapped neighbours cost one step instead of two, so "tarce" is 1 away from "trace".
      // The tests on i and j keep the indices from going below 0.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string UnknownOption(std::string_view typed, std::span<const LongOption> known) {
  std::string error = "unknown option " + std::string(typed);
  // Relies on typed starting with "--", which SplitCommandLine has checked; substr throws on
  // anything shorter than two characters.
  const std::string_view nearest = NearestLongOption(typed.substr(2), known);
  if (!nearest.empty()) error += " (did you mean --" + std::string(nearest) + "?)";
  return error;
}

// What is wrong with an option's value, or empty.
std::string ValueError(const LongOption& option, std::string_view typed, std::string_view value) {
  if (value.empty()) return "option " + std::string(typed) + " has an empty value";
  if (option.value == "ADDR" && !ReadAddress(value)) {
    return "option " + std::string(typed) + ": " + Quoted(value) +
           " is not an address from 0 to $FFFF";
  }
  return {};
}

}  // namespace

std::string_view NearestLongOption(std::string_view name, std::span<const LongOption> known) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view nearest;
  // One more than the greatest distance accepted, as the test below is strict: 5 letters allow 1
  // change, 9 letters allow 3. On a tie the earlier option in the table stays.
  size_t best = std::max<size_t>(1, lower.size() / 3) + 1;
  size_t beginnings = 0;
  std::string_view begun;
  for (const LongOption& option : known) {
    if (lower.size() >= 2 && option.name.starts_with(lower)) {
      ++beginnings;
      begun = option.name;
    }
    const size_t distance = EditDistance(lower, option.name);
    if (distance < best) {
      best = distance;
      nearest = option.name;
    }
  }
  // A beginning counts only when no spelling was near enough and exactly one option starts with
  // it; an ambiguous one suggests nothing.
  if (nearest.empty() && beginnings == 1) return begun;
  return nearest;
}

std::optional<uint16_t> ReadAddress(std::string_view text) {
  const std::optional<int64_t> value = ReadValue(text);
  if (!value || *value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

std::string LongOptionsUsage(std::span<const LongOption> known) {
  constexpr size_t kHelpColumn = 26;
  std::string usage;
  for (const LongOption& option : known) {
    std::string line("  --");
    line.append(option.name);
    if (option.takesValue) line.append(" ").append(option.value);
    // Pads the help text to column 26; a line that already reaches it still gets one space.
    line.resize(std::max(kHelpColumn, line.size() + 1), ' ');
    usage.append(line).append(option.help).append("\n");
  }
  return usage;
}

// The result holds views into the arguments and the option table, so both must outlive it. On an
// error the options read so far remain in it, and a caller has to look at error first.
CommandLine SplitCommandLine(std::span<const std::string_view> arguments,
                             std::span<const LongOption> known) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // -h, the short form most programs know, is --help.
    if (argument == "-h") {
      line.longOptions.push_back({"help", {}});
      continue;
    }
    if (argument.substr(0, 2) != "--") {
      line.parameters.push_back(argument);
      continue;
    }
    // Only the first "=" splits, so a value may contain others. Without one, typed is the whole
    // argument.
    const size_t equals = argument.find('=');
    const std::string_view typed = argument.substr(0, equals);
    const LongOption* option = FindLongOption(known, typed.substr(2));
    if (option == nullptr) {
      line.error = UnknownOption(typed, known);
      return line;
    }
    LongOptionUse use{option->name, {}};
    if (equals != std::string_view::npos) {
      if (!option->takesValue) {
        line.error = "option " + std::string(typed) + " takes no value";
        return line;
      }
      use.value = argument.substr(equals + 1);
    } else if (option->takesValue) {
      if (i + 1 == arguments.size()) {
        line.error = "option " + std::string(typed) + " needs a value";
        return line;
      }
      // The next argument is taken as the value even if it starts with a dash, and the increment
      // keeps the loop from reading it again as a parameter.
      use.value = arguments[++i];
    }
    if (option->takesValue) {
      line.error = ValueError(*option, typed, use.value);
      if (!line.error.empty()) return line;
    }
    line.longOptions.push_back(use);
  }
  return line;
}

void ApplyLongOptions(const CommandLine& line, Options& options) {
  options.trace = line.Has("trace");
  // Following the flow needs every instruction the program may use.
  options.allInstructions = options.trace || line.Has("all-instructions");
  // When the option is repeated, the last one wins.
  if (const auto origin = line.LastValue("origin")) options.origin = ReadAddress(*origin);
}

}  // namespace velkor
