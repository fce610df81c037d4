/*
 * Reads a program map, a text of names, data blocks, entries, comments and includes, into a
 * ProgramMap, and stops at the first line that is wrong. Each line is split into tokens, and the
 * first tokens choose the function that reads the rest, checks it and adds it to the map. Names
 * and blocks are checked against what the map already holds, so one map can be filled by several
 * reads. An include reads the other file on the spot, within bounds on depth, count and size.
 * Reading knows nothing of the program's extent: CheckMapAddresses holds the finished map against
 * it in a second pass.
 */
#include "velkor/analysis/program_map.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "velkor/core/text.hpp"
#include "velkor/isa/complete_instruction_set.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/names/platform_names.hpp"

namespace velkor {

namespace {

// The order is BlockType's: TypeNamed turns an index into the enum value and BlockTypeName turns
// it back, so a new type goes at the same place in both.
constexpr std::array<std::string_view, 7> kTypeNames = {"code", "bytedata", "worddata", "pointers",
                                                        "text", "zstring",  "lstring"};

// Includes below the file named on the command line.
constexpr int kMaxIncludeDepth = 8;

// A word of the map in a message: a file that is no map (a program given
// by mistake) would otherwise put its bytes on the terminal.
std::string Visible(std::string_view word) {
  // Counts characters of the input, not of the result: an escaped byte takes four, so the text
  // shown can reach 160 and the dots.
  constexpr size_t kMaxShown = 40;
  std::string shown;
  for (const char c : word.substr(0, kMaxShown)) {
    if (c >= ' ' && c <= '~') {
      shown += c;
    } else {
      // An escape is four characters and the closing zero. The cast to unsigned char matters where
      // char is signed: 0xE9 would otherwise print as ffffffe9.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      shown += escape;
    }
  }
  if (word.size() > kMaxShown) shown += "...";
  return shown;
}

// ---- the words of a line ----

struct Token {
  // Keywords are matched against kWord alone, so a quoted "equ" is never taken for the directive.
  enum Kind : uint8_t { kWord, kColon, kString };
  Kind kind = kWord;
  std::string text;  // a string's text with its escapes undone
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// What ends a bare word besides the line's end. Blanks are optional around these characters:
// Name:equ 5;x gives Name, the colon, equ and 5.
bool EndsWord(char c) { return IsBlank(c) || c == ':' || c == ';' || c == '"'; }

// A string from the opening quote at text[at]; at ends after the closing one.
std::optional<std::string> ReadString(std::string_view text, size_t& at, std::string& value) {
  // The loop's first step passes the opening quote. The closing one is passed before returning, so
  // that SplitLine goes on behind it.
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return std::nullopt;
    }
    if (c == '\\') {
      // A backslash as the line's last character escapes nothing: the string counts as
      // unterminated, not as a bad escape.
      if (at + 1 >= text.size()) break;
      const char next = text[++at];
      if (next != '"' && next != '\\')
        return "bad escape \\" + Visible({&next, 1}) + " in a string";
      value += next;
      continue;
    }
    value += c;
  }
  return std::string("unterminated string");
}

// The line's words up to a comment; or what is wrong with a string in it.
std::optional<std::string> SplitLine(std::string_view line, std::vector<Token>& tokens) {
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (IsBlank(c)) {
      ++at;
    } else if (c == ';') {
      break;
    } else if (c == ':') {
      tokens.push_back({Token::kColon, ":"});
      ++at;
    } else if (c == '"') {
      Token token{Token::kString, {}};
      if (auto error = ReadString(line, at, token.text)) return error;
      tokens.push_back(std::move(token));
    } else {
      // The branches above have taken every character that ends a word, so this one belongs to the
      // word and the loop moves on by at least one. A new word-ending character needs a branch of
      // its own, or this would push empty words forever.
      const size_t start = at;
      while (at < line.size() && !EndsWord(line[at])) ++at;
      tokens.push_back({Token::kWord, std::string(line.substr(start, at - start))});
    }
  }
  return std::nullopt;
}

// ---- numbers ----

// A value as z80dasm reads it, with $ hex beside 0x: the whole word, at most 32 bits.
std::optional<int64_t> ReadValue(std::string_view word) {
  // The prefix picks the base: 10 is ten, 010 is eight, 0x10 and $10 are sixteen. A lone 0 keeps
  // base 10, since taking off its zero would leave no digits.
  unsigned base = 10;
  if (word.starts_with("0x") || word.starts_with("0X")) {
    base = 16;
    word.remove_prefix(2);
  } else if (word.starts_with("$")) {
    base = 16;
    word.remove_prefix(1);
  } else if (word.size() > 1 && word[0] == '0') {
    base = 8;
    word.remove_prefix(1);
  }
  // A prefix with nothing behind it, 0x or $, is no number.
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
    // Digits are read as hex first and held against the base here, which refuses 08 and 12A.
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // Tested after each digit, so the value is at most 32 bits before the next multiplication and
    // a long row of digits cannot overflow the int64_t. A sign is no digit, so no value is
    // negative.
    if (value > 0xFFFFFFFF) return std::nullopt;
  }
  return value;
}

// ---- names ----

bool IsSymbol(std::string_view name) {
  if (name.empty() || !IsSymbolStart(name[0])) return false;
  return std::all_of(name.begin(), name.end(), IsSymbolPart);
}

// The words are upper case and compared exactly: the caller passes the name through UpperCase
// first.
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
  // Built on the first call and kept. The set merges the mnemonics that the tables share.
  static const std::set<std::string_view> mnemonics = [] {
    std::set<std::string_view> all;
    for (const InstructionForm& form : CompleteForms) all.insert(form.mnemonic);
    for (const InstructionForm& form : CompleteIndexedBitForms) all.insert(form.mnemonic);
    for (const InstructionForm& form : InstructionForms) all.insert(form.mnemonic);
    return all;
  }();
  return mnemonics;
}

// Compared as spelled, unlike the registers, conditions and mnemonics, which NameProblem tests in
// upper case.
bool IsPlatformName(std::string_view name) {
  if (name == "ROM_CALL") return true;
  const auto named = [&](const NamedAddress& row) { return row.name == name; };
  return std::any_of(RamNames.begin(), RamNames.end(), named) ||
         std::any_of(RomRoutines.begin(), RomRoutines.end(), named) ||
         std::any_of(RelativeEntries.begin(), RelativeEntries.end(), named) ||
         std::find(RomCallNames.begin(), RomCallNames.end(), name) != RomCallNames.end();
}

// The listing's include file defines Const1, Const2, ...
bool IsConstantName(std::string_view name) {
  constexpr std::string_view kPrefix = "Const";
  // Const12 is taken; Const alone and Const1a are free for a map to use.
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// What keeps a name from being written as a symbol of its own, or nothing.
std::optional<std::string> SymbolProblem(const std::string& name) {
  // The one test here that may see any bytes at all, so its message goes through Visible.
  if (!IsSymbol(name)) return "name " + Visible(name) + " is not an assembler symbol";
  if (name.size() > kMaxGivenName) {
    return "name " + Visible(name) + " is longer than " + std::to_string(kMaxGivenName) +
           " characters";
  }
  return std::nullopt;
}

// What keeps a name from labeling an address, or nothing.
std::optional<std::string> NameProblem(const std::string& name) {
  // First, because the messages below quote the name as it is, which is fit for a terminal once it
  // is known to be a symbol.
  if (auto problem = SymbolProblem(name)) return problem;
  // The case makes no difference to these three: hl and Hl are refused like HL. C is both a
  // register and a condition, and is reported as a register.
  const std::string upper = UpperCase(name);
  if (IsRegister(upper)) return "name " + name + " is a register";
  if (IsCondition(upper)) return "name " + name + " is a condition";
  if (Mnemonics().contains(upper)) return "name " + name + " is an instruction mnemonic";
  if (IsPlatformName(name)) return "name " + name + " is a TI-85 name";
  if (IsConstantName(name)) return "name " + name + " has the form of a generated constant";
  return std::nullopt;
}

// ---- the reader ----

struct GivenName {
  // A name that labels an address, whether an equ line or a labeled block gave it, with the line
  // to cite when a later one clashes.
  std::string name;
  int64_t address = 0;
  MapOrigin origin;
};

// Reads one file and its includes into the caller's map. Both references must outlive the reader,
// which ReadMap makes for a single call.
class MapReader {
 public:
  MapReader(MapFiles& files, ProgramMap& map) : files_(files), map_(map) {
    // The map may hold what an earlier read put there. Indexing its names and labeled blocks first
    // lets a clash between two maps be found like one within a file.
    for (const MapName& name : map.names) Remember({name.name, name.address, name.origin});
    for (const MapBlock& block : map.blocks) {
      if (block.labeled) Remember({block.name, block.first, block.origin});
    }
  }

  std::optional<MapError> ReadFile(const std::string& path) {
    std::string text;
    const MapFileRead read = files_.Read(path, text);
    // The error number travels beside the bare path here, while an include's is turned into text,
    // because that message also has to say which line asked for the file.
    if (read.error != 0) return MapError{path, read.error};
    if (!read.refusal.empty()) return MapError{path + ": " + read.refusal};
    return ReadText(path, text, 0);
  }

 private:
  // Reads a file's lines; depth counts the includes that led to it.
  std::optional<MapError> ReadText(const std::string& path, std::string_view text, int depth) {
    // Kept in the normal form that Resolve returns, or the search for a cycle in ReadInclude would
    // miss a file spelled another way. The origin below keeps the path as given, for messages.
    open_.push_back(std::filesystem::path(path).lexically_normal().string());
    MapOrigin origin{path, 0};
    while (!text.empty()) {
      const size_t newline = text.find('\n');
      std::string_view line = text.substr(0, newline);
      // Without a newline the rest of the text is the last line, and emptying the text ends the
      // loop.
      text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      ++origin.line;
      // Leaves the path on open_, which does no harm as an error ends the whole read.
      if (auto error = ReadLine(line, origin, depth)) return error;
    }
    open_.pop_back();
    return std::nullopt;
  }

  static MapError Fail(const MapOrigin& origin, const std::string& message) {
    return MapError{Where(origin) + message};
  }

  // A colon behind the first word decides before any directive is looked for, so "entry: equ 5"
  // defines a name called entry. The word equ is just looked at here; ReadName takes it.
  std::optional<MapError> ReadLine(std::string_view line, const MapOrigin& origin, int depth) {
    std::vector<Token> tokens;
    if (auto problem = SplitLine(line, tokens)) return Fail(origin, *problem);
    if (tokens.empty()) return std::nullopt;
    Line words{tokens, origin};
    std::optional<MapError> error;
    if (tokens.size() >= 2 && tokens[0].kind == Token::kWord && tokens[1].kind == Token::kColon) {
      words.Take(2);
      error = words.IsNext("equ") ? ReadName(words) : ReadBlock(words);
    } else if (words.IsNext("include")) {
      error = ReadInclude(words, depth);
    } else if (words.IsNext("entry")) {
      error = ReadEntry(words);
    } else if (words.IsNext("comment")) {
      error = ReadComment(words);
    } else if (tokens[0].kind == Token::kWord) {
      return Fail(origin, "unknown directive " + Visible(tokens[0].text));
    } else {
      return Fail(origin, "expected a name or a directive");
    }
    // Comes after the directive's function has stored its result, so a line refused here has
    // already changed the map.
    if (!error && !words.AtEnd()) {
      return Fail(origin, "unexpected " + words.Shown() + " at the end");
    }
    return error;
  }

  // The tokens of one line, taken from the front.
  struct Line {
    // Refers to tokens and origin in ReadLine and ReadText, and so is good for one line. The
    // pointers that TakeKind hands out point into the same tokens.
    const std::vector<Token>& tokens;
    const MapOrigin& origin;
    size_t next = 0;

    bool AtEnd() const { return next >= tokens.size(); }
    // Checks nothing: callers have looked at the tokens they skip.
    void Take(size_t count) { next += count; }
    bool IsNext(std::string_view keyword) const {
      return !AtEnd() && tokens[next].kind == Token::kWord && tokens[next].text == keyword;
    }
    bool TakeKeyword(std::string_view keyword) {
      if (!IsNext(keyword)) return false;
      ++next;
      return true;
    }
    const Token* TakeKind(Token::Kind kind) {
      // On another kind nothing is taken, so the caller can report what is missing.
      if (AtEnd() || tokens[next].kind != kind) return nullptr;
      return &tokens[next++];
    }
    // The next token as the user wrote it.
    std::string Shown() const {
      // There must be a next token; callers ask AtEnd first.
      const Token& token = tokens[next];
      return token.kind == Token::kString ? '"' + Visible(token.text) + '"' : Visible(token.text);
    }
    // The first token wherever next stands, which is the name on lines that begin with a name and
    // a colon.
    const std::string& Name() const { return tokens[0].text; }
  };

  // The next word as a number, or what is missing or wrong.
  static std::optional<MapError> TakeValue(Line& words, const char* missing, int64_t& value) {
    const Token* word = words.TakeKind(Token::kWord);
    // A string or a colon in the number's place counts as a missing value, not as a bad number.
    if (word == nullptr) return Fail(words.origin, missing);
    const auto read = ReadValue(word->text);
    if (!read) return Fail(words.origin, "bad number " + Visible(word->text));
    value = *read;
    return std::nullopt;
  }

  std::optional<MapError> ReadName(Line& words) {
    words.Take(1);
    int64_t value = 0;
    if (auto error = TakeValue(words, "equ needs a value", value)) return error;
    if (auto problem = NameProblem(words.Name())) return Fail(words.origin, *problem);
    GivenName given{words.Name(), value, words.origin};
    bool repeated = false;
    if (auto clash = Clash(given, repeated)) return clash;
    // The same name at the same address is accepted but not stored again, also when a labeled
    // block gave it: then the block alone carries the label.
    if (repeated) return std::nullopt;
    Remember(given);
    map_.names.push_back({given.name, given.address, given.origin});
    return std::nullopt;
  }

  static std::string TypeList() {
    std::string list;
    for (const std::string_view name : kTypeNames) {
      if (!list.empty()) list += ", ";
      list += name;
    }
    return list;
  }

  static std::optional<BlockType> TypeNamed(std::string_view word) {
    // Types are matched in lower case as the table writes them.
    for (size_t i = 0; i < kTypeNames.size(); ++i) {
      if (kTypeNames[i] == word) return static_cast<BlockType>(i);
    }
    return std::nullopt;
  }

  // Accepts Name: [unlabeled] [start or first] address [unlabeled] [last or end] address [type]
  // typename. For "Tbl: first 0x100 last 0x1FF type bytedata" the block runs from 0x100 to an end
  // of 0x200.
  std::optional<MapError> ReadBlock(Line& words) {
    MapBlock block{.name = words.Name(), .origin = words.origin};
    block.labeled = !words.TakeKeyword("unlabeled");
    // Both words are optional and mean the same, unlike last and end below, where last names the
    // final byte and a bare number is an end.
    if (!words.TakeKeyword("start")) words.TakeKeyword("first");
    if (auto error = TakeValue(words, "a block needs a start address", block.first)) return error;
    words.TakeKeyword("unlabeled");  // z80dasm's end label: this listing makes none
    block.lastGiven = words.TakeKeyword("last");
    if (!block.lastGiven) words.TakeKeyword("end");
    if (auto error = TakeValue(words, "a block needs an end address", block.end)) return error;
    // Dropped if another token follows. As the last word it stays and is reported as an unknown
    // type.
    if (words.IsNext("type") && words.next + 1 < words.tokens.size()) words.Take(1);
    const Token* typeWord = words.TakeKind(Token::kWord);
    if (typeWord == nullptr) return Fail(words.origin, "a block needs a type");
    const auto type = TypeNamed(typeWord->text);
    if (!type) {
      return Fail(words.origin, "unknown type " + Visible(typeWord->text) + " (the types: " +
                                    TypeList() + ")");
    }
    // From here on end is the byte after the last, whichever way it was written, so "first 0x100
    // last 0x100" is a block of one byte and not an empty one.
    if (block.lastGiven) ++block.end;
    block.type = *type;
    return AddBlock(std::move(block));
  }

  std::optional<MapError> AddBlock(MapBlock block) {
    // Refers into the block, which is moved into the map at the end: no message may use it after
    // that.
    const MapOrigin& origin = block.origin;
    // An unlabeled block's name stands at no address, so it may be a register or a mnemonic, but
    // it must still be a symbol.
    const auto problem = block.labeled ? NameProblem(block.name) : SymbolProblem(block.name);
    if (problem) return Fail(origin, *problem);
    if (block.end == block.first) return Fail(origin, "block " + block.name + " is empty");
    if (block.end < block.first) {
      return Fail(origin, "block " + block.name + " ends before it starts");
    }
    auto& blocks = map_.blocks;
    // The blocks are sorted by start and do not overlap, so just the neighbours on either side of
    // the new one need a look. The insertion below keeps both rules.
    const auto after =
        std::lower_bound(blocks.begin(), blocks.end(), block.first,
                         [](const MapBlock& b, int64_t first) { return b.first < first; });
    const MapBlock* other = nullptr;
    if (after != blocks.end() && after->first < block.end) other = &*after;
    // With 0x100 to 0x110 in the map, a block from 0x108 is caught here, as 0x110 is past 0x108. A
    // block given again is found as after, and this line cannot replace it: the block before ends
    // by the same start.
    if (after != blocks.begin() && std::prev(after)->end > block.first) other = &*std::prev(after);
    if (other != nullptr && SameBlock(*other, block)) return std::nullopt;  // given again
    if (other != nullptr) {
      return Fail(origin, "block " + block.name + " overlaps block " + other->name + " (" +
                              Place(other->origin) + ")");
    }
    bool repeated = false;
    // A labeled block shares the rules of equ names. One already named so at its start by an equ
    // is no clash; the block is still added.
    if (block.labeled) {
      GivenName given{block.name, block.first, origin};
      if (auto clash = Clash(given, repeated)) return clash;
      if (!repeated) Remember(given);
    }
    blocks.insert(after, std::move(block));
    return std::nullopt;
  }

  static bool SameBlock(const MapBlock& a, const MapBlock& b) {
    // lastGiven and origin are left out: "last 0x1FF" and "end 0x200" give the same block, and the
    // first one stays.
    return a.name == b.name && a.first == b.first && a.end == b.end && a.type == b.type &&
           a.labeled == b.labeled;
  }

  std::optional<MapError> ReadEntry(Line& words) {
    words.Take(1);
    int64_t address = 0;
    if (auto error = TakeValue(words, "entry needs an address", address)) return error;
    // A repeated entry is dropped without a message, and the first line that gave it remains its
    // origin.
    const bool known = std::any_of(map_.entries.begin(), map_.entries.end(),
                                   [&](const MapEntry& e) { return e.address == address; });
    if (!known) map_.entries.push_back({address, words.origin});
    return std::nullopt;
  }

  std::optional<MapError> ReadComment(Line& words) {
    words.Take(1);
    constexpr const char* kMissing = "comment needs an address and a text in double quotes";
    int64_t address = 0;
    if (auto error = TakeValue(words, kMissing, address)) return error;
    const Token* text = words.TakeKind(Token::kString);
    if (text == nullptr) return Fail(words.origin, kMissing);
    // Bytes from 0x80 up fail whether char is signed (below the blank) or not (above the tilde). A
    // tab is refused too.
    const bool printable = std::all_of(text->text.begin(), text->text.end(),
                                       [](char c) { return c >= ' ' && c <= '~'; });
    if (!printable) {
      return Fail(words.origin, "comment text holds a character that is not printable ASCII");
    }
    // Comments are not compared with earlier ones: several at one address are all kept, in reading
    // order.
    map_.comments.push_back({address, text->text, words.origin});
    return std::nullopt;
  }

  std::optional<MapError> ReadInclude(Line& words, int depth) {
    words.Take(1);
    const Token* file = words.TakeKind(Token::kString);
    if (file == nullptr) return Fail(words.origin, "include needs a file name in double quotes");
    // ReadLine would find this as well, but after the whole included file had been read into the
    // map.
    if (!words.AtEnd()) return Fail(words.origin, "unexpected " + words.Shown() + " at the end");
    const std::string shown = "include \"" + Visible(file->text) + "\": ";
    // The file from the command line has depth 0, so a chain of eight includes is read and the
    // ninth is refused.
    if (depth + 1 > kMaxIncludeDepth) {
      return Fail(words.origin,
                  shown + "nested more than " + std::to_string(kMaxIncludeDepth) + " deep");
    }
    const std::string path = Resolve(words.origin.file, file->text);
    // Looks at the files still open, not at those already finished. Including a file twice in a
    // row is no cycle: its names, blocks and entries are repeats, while its comments are added
    // again.
    if (std::find(open_.begin(), open_.end(), path) != open_.end()) {
      return Fail(words.origin, shown + Visible(path) + " is already being read (a cycle)");
    }
    if (map_.included.files >= kMaxIncludedMapFiles) {
      return Fail(words.origin, shown + "more than " + std::to_string(kMaxIncludedMapFiles) +
                                    " map files included in all");
    }
    ++map_.included.files;
    std::string text;
    const MapFileRead read = files_.Read(path, text);
    if (read.error != 0) return Fail(words.origin, shown + std::strerror(read.error));
    if (!read.refusal.empty()) return Fail(words.origin, shown + read.refusal);
    // Charged before a line of it is parsed, so text past the bounds adds nothing to the map.
    if (auto passed = ChargeIncluded(text)) return Fail(words.origin, shown + *passed);
    return ReadText(path, text, depth + 1);
  }

  // What the included text passes of the bounds on all included files, or nothing.
  std::optional<std::string> ChargeIncluded(std::string_view text) {
    // The counters live in the map, not in the reader, so the bounds hold over all reads into the
    // same map.
    MapIncludeBudget& used = map_.included;
    used.bytes += text.size();
    if (used.bytes > kMaxIncludedMapBytes) {
      return "the included map files are larger than " +
             std::to_string(kMaxIncludedMapBytes >> 20) + " MiB in all";
    }
    // The one more is for a last line without a newline. A text that ends in one is charged a line
    // too many: "a" and "b", each with its newline, count as three.
    used.lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (used.lines > kMaxIncludedMapLines) {
      return "the included map files have more than " + std::to_string(kMaxIncludedMapLines) +
             " lines in all";
    }
    return std::nullopt;
  }

  // An included file's path: relative to the folder of the file that
  // includes it, without the "." and ".." that this puts in it.
  static std::string Resolve(const std::string& including, const std::string& file) {
    const std::filesystem::path path(file);
    if (path.is_absolute()) return path.lexically_normal().string();
    // Worked out on the text of the paths: maps/a.map including ../b.map gives b.map. An including
    // file without a folder adds nothing in front.
    return (std::filesystem::path(including).parent_path() / path).lexically_normal().string();
  }

  // A name already at another address, or another name at the address; repeated
  // is set for the same name at the same address.
  std::optional<MapError> Clash(const GivenName& given, bool& repeated) const {
    // Sets repeated but never clears it, so callers start it at false. No error and no repeat
    // means that both the name and the address are free.
    if (const auto it = byName_.find(given.name); it != byName_.end()) {
      if (it->second.address == given.address) {
        repeated = true;
        return std::nullopt;
      }
      return Fail(given.origin, given.name + ": name already at " +
                                    MapAddressText(it->second.address) + " (" +
                                    Place(it->second.origin) + ")");
    }
    if (const auto it = byAddress_.find(given.address); it != byAddress_.end()) {
      return Fail(given.origin, MapAddressText(given.address) + " already has the name " +
                                    it->second.name + " (" + Place(it->second.origin) + ")");
    }
    return std::nullopt;
  }

  static std::string Place(const MapOrigin& origin) {
    return origin.file + ":" + std::to_string(origin.line);
  }

  void Remember(const GivenName& given) {
    // emplace leaves an entry that is already there, so messages cite the line that gave the name
    // first.
    byName_.emplace(given.name, given);
    byAddress_.emplace(given.address, given);
  }

  MapFiles& files_;
  ProgramMap& map_;
  // Two indexes of the same names, filled together by Remember: a name has one address and an
  // address one name.
  std::map<std::string, GivenName> byName_;
  std::map<int64_t, GivenName> byAddress_;
  std::vector<std::string> open_;  // the files being read, outermost first
};

}  // namespace

std::string_view BlockTypeName(BlockType type) { return kTypeNames[static_cast<size_t>(type)]; }

std::string MapAddressText(int64_t address) {
  std::string text = "0x";
  text += HexAtLeast(static_cast<uint64_t>(address), 4);
  return text;
}

std::string Where(const MapOrigin& origin) {
  // Ends ready for the message to follow. Place gives the same position bare, for use in
  // parentheses.
  return origin.file + ":" + std::to_string(origin.line) + ": ";
}

// May be called again with the same map to add another file. After an error the map keeps what was
// read before it.
std::optional<MapError> ReadMap(const std::string& path, MapFiles& files, ProgramMap& map) {
  return MapReader(files, map).ReadFile(path);
}

// endAddress is the byte after the last. The first error is the first in the order of the loops,
// names before blocks, and not in the order of the files.
std::optional<MapError> CheckMapAddresses(const ProgramMap& map, int64_t firstAddress,
                                          int64_t endAddress) {
  const auto outside = [&](int64_t address, const MapOrigin& origin) -> std::optional<MapError> {
    if (address >= firstAddress && address < endAddress) return std::nullopt;
    std::string message = Where(origin);
    message += MapAddressText(address);
    message += " is outside the program ";
    // With no bytes every address is outside, and there is no last byte for a range to show.
    if (endAddress > firstAddress) {
      message += '(';
      message += MapAddressText(firstAddress);
      message += '-';
      message += MapAddressText(endAddress - 1);
      message += ')';
    } else {
      message += "(which has no bytes)";
    }
    return MapError{message};
  };
  for (const MapName& name : map.names) {
    if (auto error = outside(name.address, name.origin)) return error;
  }
  for (const MapBlock& block : map.blocks) {
    if (auto error = outside(block.first, block.origin)) return error;
    // The end is judged, and reported, as the user wrote it. For a program from 0x100 to an
    // endAddress of 0x200, "last 0x200" is stored as 0x201 and reported as 0x200, while "end
    // 0x200" is right, as an end may equal endAddress.
    if (block.lastGiven) {
      if (auto error = outside(block.end - 1, block.origin)) return error;
    } else if (block.end > endAddress) {
      return MapError{Where(block.origin) + "end " + MapAddressText(block.end) +
                      " is past the end of the program (" + MapAddressText(endAddress) + ")"};
    }
  }
  for (const MapEntry& entry : map.entries) {
    if (auto error = outside(entry.address, entry.origin)) return error;
  }
  for (const MapComment& comment : map.comments) {
    if (auto error = outside(comment.address, comment.origin)) return error;
  }
  return std::nullopt;
}

}  // namespace velkor
