#include "velkor/knowledge/map_words.hpp"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <set>

#include "velkor/core/text.hpp"
#include "velkor/isa/complete_instruction_set.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

bool IsOneOf(std::string_view upper, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), upper) != words.end();
}

bool IsRegister(std::string_view upper) {
  return IsOneOf(upper, {"A",  "B",  "C",  "D",  "E",  "H",  "L",   "I",   "R",   "F",  "AF",
                         "BC", "DE", "HL", "SP", "IX", "IY", "IXH", "IXL", "IYH", "IYL"});
}

bool IsCondition(std::string_view upper) {
  return IsOneOf(upper, {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"});
}

// Every mnemonic of the complete instruction set, upper case as the tables keep them.
const std::set<std::string_view>& Mnemonics() {
  static const std::set<std::string_view> mnemonics = [] {
    std::set<std::string_view> all;
    for (const InstructionForm& form : CompleteForms) all.insert(form.mnemonic);
    for (const InstructionForm& form : CompleteIndexedBitForms) all.insert(form.mnemonic);
    for (const InstructionForm& form : InstructionForms) all.insert(form.mnemonic);
    return all;
  }();
  return mnemonics;
}

bool IsPlatformName(std::string_view name) {
  if (name == "ROM_CALL") return true;
  const auto named = [&](const NamedAddress& row) { return row.name == name; };
  const auto namedByte = [&](const NamedByte& row) { return row.name == name; };
  const auto namedFlag = [&](const SystemFlag& row) { return row.name == name; };
  return std::any_of(RamNames.begin(), RamNames.end(), named) ||
         std::any_of(KeyCodes.begin(), KeyCodes.end(), namedByte) ||
         std::any_of(FlagBytes.begin(), FlagBytes.end(), namedByte) ||
         std::any_of(SystemFlags.begin(), SystemFlags.end(), namedFlag) ||
         std::any_of(RomRoutines.begin(), RomRoutines.end(), named) ||
         std::any_of(RelativeEntries.begin(), RelativeEntries.end(), named) ||
         std::find(RomCallNames.begin(), RomCallNames.end(), name) != RomCallNames.end();
}

// The listing's include file defines Const1, Const2, ...
bool IsConstantName(std::string_view name) {
  constexpr std::string_view kPrefix = "Const";
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// ... and the variables of the traced listing, Var8173 and the like.
bool IsVariableName(std::string_view name) {
  constexpr std::string_view kPrefix = "Var";
  if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 4) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// Text of the map in a message with every byte outside printable ASCII as
// \xHH: a file that is no map (a program given by mistake), or a file name
// with escape bytes, would otherwise reach the terminal.
std::string MapEscaped(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c >= ' ' && c <= '~') {
      shown += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      shown += escape;
    }
  }
  return shown;
}

// A word of the map in a message, escaped, its first 40 bytes.
std::string MapVisible(std::string_view word) {
  constexpr size_t kMaxShown = 40;
  std::string shown = MapEscaped(word.substr(0, kMaxShown));
  if (word.size() > kMaxShown) shown += "...";
  return shown;
}

// What keeps a name from being written as a symbol of its own, or nothing.
std::optional<std::string> MapSymbolProblem(const std::string& name) {
  if (!IsSymbol(name)) return "name " + MapVisible(name) + " is not an assembler symbol";
  if (name.size() > kMaxGivenName) {
    return "name " + MapVisible(name) + " is longer than " + std::to_string(kMaxGivenName) +
           " characters";
  }
  return std::nullopt;
}

// What keeps a name from labeling an address, or nothing.
std::optional<std::string> MapNameProblem(const std::string& name) {
  if (auto problem = MapSymbolProblem(name)) return problem;
  const std::string upper = UpperCase(name);
  if (IsRegister(upper)) return "name " + name + " is a register";
  if (IsCondition(upper)) return "name " + name + " is a condition";
  if (Mnemonics().contains(upper)) return "name " + name + " is an instruction mnemonic";
  if (IsPlatformName(name)) return "name " + name + " is a TI-85 name";
  if (IsConstantName(name)) return "name " + name + " has the form of a generated constant";
  if (IsVariableName(name)) return "name " + name + " has the form of a generated variable";
  return std::nullopt;
}

std::string MapAddressText(int64_t address) {
  std::string text = "0x";
  text += HexAtLeast(static_cast<uint64_t>(address), 4);
  return text;
}

std::string Where(const MapOrigin& origin) {
  return MapEscaped(origin.file) + ":" + std::to_string(origin.line) + ": ";
}

std::optional<int64_t> ReadMapValue(std::string_view word) { return ReadValue(word); }

}  // namespace velkor
