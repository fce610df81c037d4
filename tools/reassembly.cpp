/*
 * Rewrites a Z80 listing into source for GNU as, maps the tools' output back to the listing, and
 * wraps the assembled bytes as a ZShell string file. The mapping goes line by line, strips columns
 * and comments, rewrites each statement and descends into included files under a shared budget. It
 * writes one line of text for each entry of origin, so line N of the text belongs to origin[N-1];
 * message relocation and the search for a name's first use both count on that pairing. The line
 * and word helpers return views into their input, which must outlive them.
 */
#include "reassembly.hpp"

#include <algorithm>
#include <string>

#include "velkor/core/text.hpp"

namespace velkor {

namespace {

// The listing itself is depth 0, so included files reach depth 8 and an include inside one of
// those is refused. This also ends a file that includes itself.
constexpr int kMaxIncludeDepth = 8;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// A character literal 'c' starts at s[i].
bool IsCharLiteral(std::string_view s, size_t i) {
  // The bound keeps s[i + 2] in range; i itself must be below s.size(). An apostrophe without a
  // partner two places on, as in AF', is no literal.
  return s[i] == '\'' && i + 2 < s.size() && s[i + 2] == '\'';
}

// Lines split at LF, each without one trailing CR; no empty last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// "$" and hex digits become "0x" and the digits, outside strings and
// character literals; a "$" on its own (the location counter) stays.
std::string MapNumbers(std::string_view s) {
  std::string r;
  r.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      const size_t end = s.find('"', i + 1);
      const size_t stop = end == std::string_view::npos ? s.size() : end + 1;
      r.append(s.substr(i, stop - i));
      i = stop - 1;
    } else if (IsCharLiteral(s, i)) {
      r.append(s.substr(i, 3));
      i += 2;
    } else if (c == '$' && i + 1 < s.size() && IsHexDigit(s[i + 1]) &&
               (i == 0 || !IsNameChar(s[i - 1]))) {
      // Only the prefix is written here; the digits follow as ordinary characters in the next
      // rounds. $8c3c gives 0x8c3c, while $+2 and the $ in A$1 stay.
      r += "0x";
    } else {
      r.push_back(c);
    }
  }
  return r;
}

// "(IX+$fe)" becomes "(IX-2)": the listing writes displacements unsigned,
// GNU as wants them signed.
std::string MapIndexDisplacements(std::string_view s) {
  std::string r;
  size_t i = 0;
  while (i < s.size()) {
    const bool indexed = i + 5 < s.size() && s[i] == '(' &&
                         (StartsWithIgnoringCase(s.substr(i + 1), "IX+$") ||
                          StartsWithIgnoringCase(s.substr(i + 1), "IY+$"));
    if (indexed) {
      size_t end = i + 5;
      while (end < s.size() && IsHexDigit(s[end])) ++end;
      const size_t digits = end - (i + 5);
      // A displacement is one or two digits closed at once by a parenthesis; anything else, such
      // as (IX+$10+1), is copied unchanged.
      if (digits >= 1 && digits <= 2 && end < s.size() && s[end] == ')') {
        const uint8_t d = HexToByte(s.substr(i + 5, digits));
        r.append(s.substr(i, 3));
        // The byte is read as two's complement: $fe is 254, and 256 - 254 gives -2; $80 gives
        // -128. From $00 to $7f the $ form stays, for MapNumbers to turn into 0x.
        if (d >= 0x80) {
          r += '-';
          AppendDecimal(r, 256 - d);
        } else {
          r += "+$";
          r.append(s.substr(i + 5, digits));
        }
        i = end;
        continue;
      }
    }
    r.push_back(s[i]);
    ++i;
  }
  return r;
}

// Accepts 0x1b, 27 and 1bh. Outside the 0x form the first character must be a decimal digit, so a
// label such as each is not taken for hex digits with an h behind them.
bool IsNumberLiteral(std::string_view s) {
  if (s.empty()) return false;
  if (s.size() > 2 && (s.substr(0, 2) == "0x" || s.substr(0, 2) == "0X")) {
    return std::all_of(s.begin() + 2, s.end(), IsHexDigit);
  }
  if (!IsDigit(s.front())) return false;
  if (s.back() == 'h' || s.back() == 'H') s.remove_suffix(1);
  return std::all_of(s.begin(), s.end(), IsHexDigit);
}

// JR and DJNZ to a number: GNU as only jumps to a place in a section, so the
// number becomes an offset from the label at address 0.
std::string MapRelativeTarget(std::string_view mnemonic, std::string operands) {
  if (!EqualsIgnoringCase(mnemonic, "JR") && !EqualsIgnoringCase(mnemonic, "DJNZ")) {
    return operands;
  }
  // The target is what follows the last comma, or the whole operand when there is none. Names and
  // expressions such as loop or $+2 come back unchanged.
  const size_t comma = operands.rfind(',');
  const size_t start = comma == std::string::npos ? 0 : comma + 1;
  const std::string_view target = Trim(std::string_view(operands).substr(start));
  if (!IsNumberLiteral(target)) return operands;
  std::string r = operands.substr(0, start);
  r += kOriginLabel;
  r += '+';
  r += target;
  return r;
}

// The items of a .db line with every string spelled out as byte values, so
// that no character of it can mean anything to GNU as.
std::string MapDataItems(std::string_view operands) {
  std::string r;
  auto add = [&r](std::string_view item) {
    if (!r.empty()) r += ',';
    r += item;
  };
  size_t i = 0;
  while (i < operands.size()) {
    size_t end = i;
    while (end < operands.size() && operands[end] != ',') {
      if (operands[end] == '"') {
        const size_t close = operands.find('"', end + 1);
        end = close == std::string_view::npos ? operands.size() : close + 1;
      } else if (IsCharLiteral(operands, end)) {
        end += 3;
      } else {
        ++end;
      }
    }
    const std::string_view item = Trim(operands.substr(i, end - i));
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
      // The cast keeps characters from 0x80 up from turning negative. The items "Hi!",0 come out
      // as 72,105,33,0.
      for (const char c : item.substr(1, item.size() - 2)) add(IntToStr(static_cast<uint8_t>(c)));
    } else if (!item.empty()) {
      add(MapNumbers(item));
    }
    i = end + 1;
  }
  return r;
}

bool IsDataDirective(std::string_view mnemonic) {
  for (const std::string_view d : {".db", ".byte", ".text", "db", "defb"}) {
    if (EqualsIgnoringCase(mnemonic, d)) return true;
  }
  return false;
}

bool IsEquDirective(std::string_view word) {
  return EqualsIgnoringCase(word, ".equ") || EqualsIgnoringCase(word, "equ");
}

// The leading "name:" of a line, with the colon; empty when there is none.
std::string_view LabelPart(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const size_t start = i;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  // Without the colon nothing counts as a label, so ROM_CALL($0f) and NAME .equ 5 give an empty
  // view. The result keeps the indentation before the name, so its size is where the statement
  // begins.
  if (i > start && i < line.size() && line[i] == ':') return line.substr(0, i + 1);
  return {};
}

// Splits "  MNEMONIC  operands" into its indentation, first word and rest.
struct Words {
  std::string_view indent;
  std::string_view first;
  std::string_view rest;
};

Words SplitFirstWord(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  size_t end = i;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  return {s.substr(0, i), s.substr(i, end - i), Trim(s.substr(end))};
}

// ".include" or "include", in any case, for the name "include".
bool IsFileDirective(std::string_view word, std::string_view name) {
  if (!word.empty() && word.front() == '.') word.remove_prefix(1);
  return EqualsIgnoringCase(word, name);
}

// The name in quotes or angle brackets, or the text as it is.
std::string QuotedName(std::string_view name) {
  name = Trim(name);
  // At least two characters, so that size() - 2 cannot wrap on a lone quote.
  if (name.size() >= 2 && ((name.front() == '"' && name.back() == '"') ||
                           (name.front() == '<' && name.back() == '>'))) {
    name = name.substr(1, name.size() - 2);
  }
  return std::string(name);
}

// What the included files have used of their bounds so far.
struct IncludeBudget {
  size_t bytes = 0;
  size_t lines = 0;
  bool exhausted = false;  // a bound was passed: the mapping stops
};

std::string Size(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

// The error for an included text that passes a bound, or "" when it fits.
std::string ChargeInclude(std::string_view content, const MapSettings& settings,
                          IncludeBudget& budget) {
  // One budget serves the whole walk, so a file included twice is charged twice.
  budget.bytes += content.size();
  if (budget.bytes > settings.maxIncludeBytes) {
    return "the included files are larger than " + Size(settings.maxIncludeBytes) + " in all";
  }
  // Line ends plus one: even an empty file costs a line, so including empty files over and over
  // still runs into the bound.
  budget.lines += static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
  if (budget.lines > settings.maxIncludedLines) {
    return "the included files have more than " + std::to_string(settings.maxIncludedLines) +
           " lines in all";
  }
  return "";
}

void MapFile(std::string_view text, std::string_view fileName, const MapSettings& settings,
             int depth, IncludeBudget& budget, MappedSource& m) {
  // Judged once per file, so a listing with columns may include plain source.
  const bool columns = HasListingColumns(text);
  int number = 0;
  bool seenOrigin = false;
  for (const std::string_view raw : SplitLines(text)) {
    if (budget.exhausted) return;
    ++number;
    const std::string_view line = StripComment(columns ? StripListingColumns(raw) : raw);
    const SourceLocation here{std::string(fileName), number};
    std::optional<std::string> included = IncludedName(line);
    // Pushed before the branches below, and each of them ends this line with a single LF; an extra
    // or missing one would shift the file and line of all later messages.
    m.origin.push_back(here);
    // GNU as's own directives that read files: .include is read as
    // #include, within the same bounds; .incbin is not read at all.
    const std::string_view label = LabelPart(line);
    const Words statement = SplitFirstWord(line.substr(label.size()));
    if (IsFileDirective(statement.first, "include")) {
      included = QuotedName(statement.rest);
      if (!label.empty()) m.text += std::string(label) + " ";
    } else if (IsFileDirective(statement.first, "incbin")) {
      m.text += '\n';
      m.errors.push_back(here.file + ":" + IntToStr(number) + ": " + std::string(statement.first) +
                         " is not read: velkor-asm reads only the files that #include names "
                         "(write the bytes as .db lines)");
      continue;
    }
    // Only an origin in the listing itself counts, and of those the first that OriginOf can read;
    // Assemble later cuts that many bytes of fill from the front of the image.
    if (depth == 0 && !seenOrigin) {
      if (const std::optional<uint32_t> address = OriginOf(line)) {
        seenOrigin = true;
        m.loadAddress = *address;
      }
    }
    if (!included) {
      m.text += MapStatement(line);
      m.text += '\n';
      continue;
    }
    // GNU as reads the platform file itself through this one line: its text is neither mapped nor
    // charged to the budget.
    if (EqualsIgnoringCase(*included, kPlatformIncludeName)) {
      m.text += "    .include \"" + settings.platformInclude + "\"\n";
      continue;
    }
    m.text += '\n';
    const std::string at = here.file + ":" + IntToStr(number) + ": ";
    if (depth >= kMaxIncludeDepth) {
      m.errors.push_back(at + "include files nested more than " + IntToStr(kMaxIncludeDepth) +
                         " deep");
      // The flag makes every level above return at its next line. Without it the walk would go on
      // there, and a file that includes itself twice could be read hundreds of times.
      budget.exhausted = true;
      return;
    }
    IncludeText content;
    // With no reader set the text stays empty and the include is reported as unreadable. Mapping
    // goes on after this error, so one run can name several files.
    if (settings.readInclude) content = settings.readInclude(*included);
    if (!content.text) {
      m.errors.push_back(at + (content.problem.empty()
                                   ? "cannot read include file " + *included
                                   : "include file " + *included + " " + content.problem));
      continue;
    }
    if (const std::string passed = ChargeInclude(*content.text, settings, budget);
        !passed.empty()) {
      m.errors.push_back(at + passed);
      budget.exhausted = true;
      return;
    }
    // The views passed down point into included and content, which live until this call returns;
    // origin keeps its own copies of the name.
    MapFile(*content.text, *included, settings, depth + 1, budget, m);
  }
}

void PutWord(std::vector<uint8_t>& v, size_t at, size_t value) {
  v[at] = static_cast<uint8_t>(value & 0xFF);
  v[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

bool HasListingColumns(std::string_view listing) {
  for (const std::string_view line : SplitLines(listing)) {
    if (Trim(line).empty()) continue;
    return line.size() > 4 && std::all_of(line.begin(), line.begin() + 4, IsHexDigit) &&
           line[4] == ' ';
  }
  return false;
}

std::string_view StripListingColumns(std::string_view line) {
  if (line.size() < 5 || !std::all_of(line.begin(), line.begin() + 4, IsHexDigit) ||
      line[4] != ' ') {
    return line;
  }
  const std::string_view after = line.substr(4);
  if (after.starts_with(" ------ ")) return after.substr(8);  // label line
  if (after.starts_with(" -- ")) return after.substr(4);      // data label line
  const auto byteColumn = [](char c) { return c == ' ' || IsHexDigit(c); };
  // Columns 4 to 19 hold hex digits and blanks when the line shows bytes, and the statement starts
  // at column 20. Other characters in that range, such as the .org of a header line, send it on to
  // the next test.
  if (line.size() >= 20 && std::all_of(line.begin() + 4, line.begin() + 20, byteColumn)) {
    return line.substr(20);
  }
  if (after.starts_with("    ")) return after;  // header line behind "0000"
  return line;
}

std::string_view StripComment(std::string_view line) {
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      inString = !inString;
    } else if (!inString && IsCharLiteral(line, i)) {
      // Skips the whole literal, so ';' starts no comment and '"' opens no string.
      i += 2;
    } else if (!inString && c == ';') {
      line = line.substr(0, i);
      break;
    }
  }
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

std::string MapStatement(std::string_view line) {
  const std::string_view label = LabelPart(line);
  const Words words = SplitFirstWord(line.substr(label.size()));
  std::string r(label);
  if (words.first.empty()) return r;
  r.append(words.indent.empty() && !label.empty() ? std::string_view(" ") : words.indent);
  // Data lines are handled apart because MapNumbers would leave their strings in quotes.
  if (IsDataDirective(words.first)) {
    r += words.first;
    r += ' ';
    r += MapDataItems(words.rest);
    return r;
  }
  const Words second = SplitFirstWord(words.rest);
  // NAME .equ $8c3c becomes NAME = 0x8c3c. With a colon after the name the line is handled as an
  // ordinary statement.
  if (label.empty() && IsEquDirective(second.first)) {
    r += words.first;
    r += " = ";
    r += MapNumbers(second.rest);
    return r;
  }
  r += MapNumbers(words.first);  // a macro call such as "ROM_CALL($0f)" is one word
  if (!words.rest.empty()) {
    r += ' ';
    // The displacements come first since they are recognised by their $, which MapNumbers removes;
    // the jump target comes last since it is recognised in the 0x form. JR NZ,$26 passes through
    // NZ,0x26 before the label is added.
    r += MapRelativeTarget(words.first, MapNumbers(MapIndexDisplacements(words.rest)));
  }
  return r;
}

std::optional<uint32_t> OriginOf(std::string_view line) {
  const Words words = SplitFirstWord(line);
  if (!EqualsIgnoringCase(words.first, ".org")) return std::nullopt;
  const std::string number = MapNumbers(words.rest);
  const std::string_view digits = std::string_view(number).substr(number.starts_with("0x") ? 2 : 0);
  const bool hex = number.starts_with("0x");
  // At most four hex or five decimal digits, so value reaches 99999 at the most and cannot
  // overflow before the test against 0xFFFF.
  if (digits.empty() || digits.size() > 4 + (hex ? 0 : 1)) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    if (hex ? !IsHexDigit(c) : !IsDigit(c)) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(HexToByte(std::string_view(&c, 1)));
  }
  if (value > 0xFFFF) return std::nullopt;
  return value;
}

std::optional<std::string> IncludedName(std::string_view line) {
  line = Trim(line);
  if (!StartsWithIgnoringCase(line, "#include") || line.size() == 8 || !IsBlank(line[8])) {
    return std::nullopt;
  }
  return QuotedName(line.substr(9));
}

MappedSource MapListing(std::string_view listing, std::string_view fileName,
                        const MapSettings& settings) {
  MappedSource m;
  m.text = std::string(kOriginLabel) + ":\n";
  m.origin.push_back({std::string(fileName), 1});
  IncludeBudget budget;
  MapFile(listing, fileName, settings, 0, budget, m);
  return m;
}

std::string RelocateMessages(std::string_view messages, std::string_view mappedName,
                             const MappedSource& mapped) {
  const std::string prefix = std::string(mappedName) + ":";
  const std::string listingName = mapped.origin.empty() ? "" : mapped.origin.front().file;
  // "PREFIX:N:" of a mapped line becomes the listing's "FILE:LINE:".
  const auto relocate = [&](std::string_view line) -> std::string {
    if (!line.starts_with(prefix)) return std::string(line);
    std::string_view rest = line.substr(prefix.size());
    size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    const int32_t n = StrToInt(rest.substr(0, digits));
    if (digits == 0) return listingName + ":" + std::string(rest);
    if (digits < rest.size() && rest[digits] == ':' && n >= 1 &&
        static_cast<size_t>(n) <= mapped.origin.size()) {
      const SourceLocation& at = mapped.origin[static_cast<size_t>(n - 1)];
      return at.file + ":" + IntToStr(at.line) + std::string(rest.substr(digits));
    }
    return std::string(line);
  };
  const auto isInvocation = [](std::string_view line) {
    return line.find("Info: macro invoked from here") != std::string_view::npos;
  };
  const std::vector<std::string_view> lines = SplitLines(messages);
  std::string r;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == prefix + " Assembler messages:") continue;
    // A message from inside a macro names the macro's line; the last
    // "invoked from here" line after it names the listing's.
    size_t invocation = i;
    while (invocation + 1 < lines.size() && isInvocation(lines[invocation + 1])) ++invocation;
    if (invocation == i) {
      r += relocate(lines[i]) + "\n";
      continue;
    }
    // The message keeps its text but takes the place of the call: an error inside a macro,
    // followed by "listing.s:5: Info: macro invoked from here", comes out at the file and line of
    // origin[4].
    const std::string at = relocate(Trim(lines[invocation]));
    const size_t atEnd = at.find(": ");
    const std::string_view message = lines[i];
    const size_t textStart = message.find(": ");
    if (atEnd == std::string::npos || textStart == std::string_view::npos) {
      r += relocate(message) + "\n";
      continue;
    }
    r += at.substr(0, atEnd) + std::string(message.substr(textStart)) + "\n";
    i = invocation;
  }
  return r;
}

std::vector<std::string> UndefinedNames(std::string_view nmOutput) {
  std::vector<std::string> names;
  for (const std::string_view line : SplitLines(nmOutput)) {
    const std::string_view t = Trim(line);
    if (t.size() > 2 && t[0] == 'U' && IsBlank(t[1])) names.emplace_back(Trim(t.substr(2)));
  }
  return names;
}

std::optional<SourceLocation> FirstUse(const MappedSource& mapped, std::string_view name) {
  size_t index = 0;
  for (const std::string_view line : SplitLines(mapped.text)) {
    // A hit inside a longer name does not count: KEY is passed over in GET_KEY, and the search
    // goes on one place further. Comments are gone from this text and .db strings are numbers, so
    // neither gives a false hit.
    for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
      const size_t end = at + name.size();
      const bool whole =
          (at == 0 || !IsNameChar(line[at - 1])) && (end == line.size() || !IsNameChar(line[end]));
      if (whole && index < mapped.origin.size()) return mapped.origin[index];
    }
    ++index;
  }
  return std::nullopt;
}

// The file: "**TI85**", 1A 0C 00, a 42-byte comment and the length of the
// data section at 53; the variable header at 55 (its length w, the data
// length, type 0C for a string, the name's length and the name); the data
// length again, the string length, the ZShell marker 00 FD and the
// description's length; the image; a closing zero byte and the 16-bit sum
// of the data section.
std::string_view ZShellVariableName(std::string_view name) {
  if (name.size() <= kZShellNameBytes) return name;
  // name[end] is the first byte left out. While it continues a character the cut moves back, so
  // that character is dropped whole rather than split.
  size_t end = kZShellNameBytes;
  // A byte 10xxxxxx continues the UTF-8 character before it.
  while (end > 0 && (static_cast<uint8_t>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::vector<uint8_t> WrapZShell(std::span<const uint8_t> image, std::string_view name) {
  name = ZShellVariableName(name);
  const size_t n = name.size();
  // Two marker bytes and the description's length make 3, and the closing zero 1. The data length
  // is 2 more, for the string length word before them.
  const size_t stringLength = 3 + image.size() + 1;
  std::vector<uint8_t> f(68 + n, 0);
  const std::string_view signature = "**TI85**\x1a\x0c";
  std::copy(signature.begin(), signature.end(), f.begin());
  const std::string_view comment = "Assembled by velkor-asm";
  std::fill(f.begin() + 11, f.begin() + 53, ' ');
  std::copy(comment.begin(), comment.end(), f.begin() + 11);
  PutWord(f, 55, 4 + n);
  PutWord(f, 57, stringLength + 2);
  f[59] = 0x0C;
  f[60] = static_cast<uint8_t>(n);
  std::copy(name.begin(), name.end(), f.begin() + 61);
  PutWord(f, 61 + n, stringLength + 2);
  PutWord(f, 63 + n, stringLength);
  f[65 + n] = 0x00;
  f[66 + n] = 0xFD;
  // The description runs to the first zero byte of the image, and its length counts that zero:
  // nine characters and the zero give 10. The count is held to 255, the most its byte can store.
  const auto zero = std::find(image.begin(), image.end(), uint8_t{0});
  f[67 + n] = static_cast<uint8_t>(std::min<size_t>(zero - image.begin() + 1, 255));
  f.insert(f.end(), image.begin(), image.end());
  f.push_back(0);
  // Only now is the section complete: it runs from 55 to the closing zero, and the two bytes of
  // the sum added below count neither in its length nor in the sum.
  PutWord(f, 53, f.size() - 55);
  unsigned sum = 0;
  for (size_t i = 55; i < f.size(); ++i) sum += f[i];
  f.push_back(0);
  f.push_back(0);
  PutWord(f, f.size() - 2, sum & 0xFFFF);
  return f;
}

// The section's 16-bit length counts the image, the name and 14 bytes more: 13 from 55 through the
// description's length, and the closing zero. With 8 for the name, 65513 image bytes fill it to
// exactly 65535.
size_t MaxZShellImage() { return 0xFFFF - 14 - 8; }

std::string ZShellNameFor(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // The first dot ends the name: out/game.v2.asm gives GAME, and .asm, left empty, gives PROGRAM.
  // The folder is cut off before, so a dot in it does not matter.
  std::string name = UpperCase(ZShellVariableName(path.substr(0, path.find('.'))));
  return name.empty() ? "PROGRAM" : name;
}

}  // namespace velkor
