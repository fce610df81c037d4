#include "velkor/core/options.hpp"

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

}  // namespace

int32_t GetValue(std::string_view s) {
  if (s.substr(0, 2) == "0X") return HexToLong(s.substr(2));
  return StrToInt(s);
}

bool IsWholeValue(std::string_view s) {
  if (s.substr(0, 2) == "0X") {
    const std::string_view digits = s.substr(2);
    return !digits.empty() && digits.size() <= 8 &&
           digits.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
  }
  return ReadInt(s).has_value();
}

std::optional<std::string> ApplyOption(Options& o, std::string_view parameter) {
  // A parameter is a text of at most 255 characters.
  const std::string_view typed = parameter.substr(0, kMaxText);
  const std::string upper = UpperCase(typed);
  std::string_view p = upper;
  if (!p.empty() && IsPrefix(p.front())) p.remove_prefix(1);
  if (p.empty()) return Ignored(parameter, "no option letter");
  const std::string_view value = p.substr(1);
  const auto number = [&](char letter) -> std::optional<std::string> {
    if (IsWholeValue(value)) return std::nullopt;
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

CommandLine SplitCommandLine(std::span<const std::string_view> arguments,
                             std::span<const LongOption> known) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument.substr(0, 2) != "--") {
      line.parameters.push_back(argument);
      continue;
    }
    const size_t equals = argument.find('=');
    const std::string_view typed = argument.substr(0, equals);
    const LongOption* option = FindLongOption(known, typed.substr(2));
    if (option == nullptr) {
      line.error = "unknown option " + std::string(typed);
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
      use.value = arguments[++i];
    }
    line.longOptions.push_back(use);
  }
  return line;
}

void ApplyLongOptions(const CommandLine& line, Options& options) {
  options.trace = line.Has("trace");
  // Following the flow needs every instruction the program may use.
  options.allInstructions = options.trace || line.Has("all-instructions");
}

}  // namespace velkor
