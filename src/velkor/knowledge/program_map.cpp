/*
 * Reads map files line by line into a ProgramMap, and checks the addresses of a finished map
 * against the range of a program. A line is split into tokens, its first tokens choose the method
 * that reads the rest, and that method adds to the map or returns the error that ends the reading.
 * Included files go through the same path and share one table of names, so a clash shows across
 * files. Overlaps between blocks are looked for after the last line, since blocks may come in any
 * order. A map may be filled by several ReadMap calls; the address check is a separate step
 * because reading needs no program.
 */
#include "velkor/knowledge/program_map.hpp"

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
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

// The place of a name is the number of its BlockType: TypeNamed casts the index to the type and
// BlockTypeName indexes with it. The order here must follow the enum.
constexpr std::array<std::string_view, 7> kTypeNames = {"code", "bytedata", "worddata", "pointers",
                                                        "text", "zstring",  "lstring"};

// Includes below the file named on the command line.
constexpr int kMaxIncludeDepth = 8;

// ---- the words of a line ----

struct Token {
  enum Kind : uint8_t { kWord, kColon, kString };
  Kind kind = kWord;
  std::string text;  // a string's text with its escapes undone
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A quote or a colon ends a word without a blank before it, so include"a" splits into a word and a
// string.
bool EndsWord(char c) { return IsBlank(c) || c == ':' || c == ';' || c == '"'; }

// A string from the opening quote at text[at]; at ends after the closing one.
std::optional<std::string> ReadString(std::string_view text, size_t& at, std::string& value) {
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return std::nullopt;
    }
    // A backslash can stand before a quote or another backslash. As the last character of the line
    // it leaves the loop and counts as an unterminated string.
    if (c == '\\') {
      if (at + 1 >= text.size()) break;
      const char next = text[++at];
      if (next != '"' && next != '\\')
        return "bad escape \\" + MapVisible({&next, 1}) + " in a string";
      // Taken here, past the test for the closing quote, so an escaped quote does not end the
      // string.
      value += next;
      continue;
    }
    value += c;
  }
  return std::string("unterminated string");
}

// The line's words up to a comment; or what is wrong with a string in it.
std::optional<std::string> SplitLine(std::string_view line, std::vector<Token>& tokens) {
  // "start: equ 0x8000 ; x" gives four tokens: word, colon, word, word. A ";" within quotes starts
  // no comment, because ReadString has already passed it.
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
      const size_t start = at;
      while (at < line.size() && !EndsWord(line[at])) ++at;
      tokens.push_back({Token::kWord, std::string(line.substr(start, at - start))});
    }
  }
  return std::nullopt;
}

// ---- numbers ----

// A value is read by ReadValue (core/text.hpp), the command line's reader too.

// A line of a z80dasm block file: a name, its colon and no "equ".
bool IsBlockLine(const std::vector<Token>& tokens) {
  // The tokens after the colon are not looked at beyond "equ" and "const"; whether they make a
  // block is for ReadBlock to find out.
  return tokens.size() >= 2 && tokens[0].kind == Token::kWord && tokens[1].kind == Token::kColon &&
         !(tokens.size() > 2 && tokens[2].kind == Token::kWord &&
           (tokens[2].text == "equ" || tokens[2].text == "const"));
}

// Whether the text holds block lines and nothing else: a z80dasm block file.
bool IsBlockFile(std::string_view text) {
  // Stays false for a text of blanks and comments alone. A single directive such as an include
  // makes the whole file an ordinary map, whose blocks then get other labels.
  bool blocks = false;
  std::vector<Token> tokens;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    tokens.clear();
    if (SplitLine(line, tokens)) return false;
    if (!tokens.empty()) {
      if (!IsBlockLine(tokens)) return false;
      blocks = true;
    }
    // The last line may lack its newline; the whole rest is removed then, which ends the loop.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  }
  return blocks;
}

// Where and when the blocks were read is left out of the comparison, so the same block from a file
// given twice counts as equal.
bool SameBlock(const MapBlock& a, const MapBlock& b) {
  return a.name == b.name && a.first == b.first && a.end == b.end && a.type == b.type &&
         a.labeled == b.labeled && BlockLabels(a) == BlockLabels(b);
}

// ---- the reader ----

struct GivenName {
  std::string name;
  int64_t address = 0;
  MapOrigin origin;
  bool nameLine = false;  // given by an equ line
  // A label that a z80dasm block file's block makes (NAME_start, NAME_end):
  // the block's place in the map's blocks, and which of its labels it is.
  int64_t block = -1;
  bool endLabel = false;
};

// Reads one file given by the user, with its includes, into the map. The table of names holds
// places in the map's blocks, and SettleBlocks moves those at the end, so a further file needs a
// new reader.
class MapReader {
 public:
  MapReader(MapFiles& files, ProgramMap& map) : files_(files), map_(map) {
    // Learns what earlier reads left in the map, so that clashes and repeats are found across
    // them. Constants are not copied; they are looked up in the map's annotations.
    for (const MapName& name : map.names) Remember({name.name, name.address, name.origin, true});
    for (size_t i = 0; i < map.blocks.size(); ++i) {
      for (const BlockLabel& label : BlockLabels(map.blocks[i])) Remember(BlockName(map.blocks[i], i, label));
    }
    for (const MapComment& comment : map.comments) comments_.insert({comment.address, comment.text});
    for (const MapEntry& entry : map.entries) entries_.insert(entry.address);
  }

  // On an error the map keeps what was read up to then. An error number of the read travels in the
  // MapError with the bare path, while a refusal is made part of the message.
  std::optional<MapError> ReadFile(const std::string& path, bool writtenBack) {
    std::string text;
    const MapFileRead read = files_.Read(path, text);
    if (read.error != 0) return MapError{path, read.error};
    if (!read.refusal.empty()) return MapError{path + ": " + read.refusal};
    writtenBack_ = writtenBack;
    // Filled once: a later file to be written back does not replace what is kept.
    if (writtenBack && !map_.kept.given) map_.kept = {true, std::string(UserLinesOf(text))};
    if (auto error = ReadText(path, text, 0)) return error;
    return SettleBlocks();
  }

 private:
  // Reads a file's lines; depth counts the includes that led to it.
  std::optional<MapError> ReadText(const std::string& path, std::string_view text, int depth) {
    // Normalized just as Resolve does it, so that the search for a cycle compares equal spellings:
    // "maps/./a.map" is held as "maps/a.map".
    open_.push_back(std::filesystem::path(path).lexically_normal().string());
    const bool blockFile = IsBlockFile(text);
    // One origin serves the whole file. The line number is raised before a line is read, so the
    // first is 1, and the added mark, once set, holds for the lines that follow.
    MapOrigin origin{path, 0};
    while (!text.empty()) {
      const size_t newline = text.find('\n');
      std::string_view line = text.substr(0, newline);
      text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      ++origin.line;
      // Only the file written back has a section that the write-back replaces.
      if (depth == 0 && writtenBack_ && IsAddedSectionMarker(line)) origin.added = true;
      if (auto error = ReadLine(line, origin, depth, blockFile)) return error;
    }
    open_.pop_back();
    return std::nullopt;
  }

  static MapError Fail(const MapOrigin& origin, const std::string& message) {
    return MapError{Where(origin) + message};
  }

  // A word with a colon after it is tested first, so a line such as "entry: equ 5" goes to
  // ReadName and not to the entry directive.
  std::optional<MapError> ReadLine(std::string_view line, const MapOrigin& origin, int depth,
                                   bool blockFile) {
    std::vector<Token> tokens;
    if (auto problem = SplitLine(line, tokens)) return Fail(origin, *problem);
    if (tokens.empty()) return std::nullopt;
    Line words{tokens, origin};
    std::optional<MapError> error;
    if (tokens.size() >= 2 && tokens[0].kind == Token::kWord && tokens[1].kind == Token::kColon) {
      words.Take(2);
      // What follows the colon and is neither "equ" nor "const" is read as a block.
      error = words.IsNext("equ")     ? ReadName(words)
              : words.IsNext("const") ? ReadConstant(words)
                                      : ReadBlock(words, blockFile);
    } else if (words.IsNext("include")) {
      error = ReadInclude(words, depth);
    } else if (words.IsNext("entry")) {
      error = ReadEntry(words);
    } else if (words.IsNext("comment")) {
      error = ReadComment(words);
    } else if (tokens[0].kind == Token::kWord && IsAnnotationKeyword(tokens[0].text)) {
      // The keyword is passed apart from its words, and each word keeps whether it was quoted.
      // This branch returns at once, so the check for words left at the end does not apply to it.
      std::vector<MapLineWord> rest;
      for (size_t i = 1; i < tokens.size(); ++i) {
        rest.push_back({tokens[i].text, tokens[i].kind == Token::kString});
      }
      auto problem = ReadAnnotationLine(tokens[0].text, rest, origin, map_.annotations);
      return problem ? std::optional(Fail(origin, *problem)) : std::nullopt;
    } else if (tokens[0].kind == Token::kWord) {
      return Fail(origin, "unknown directive " + MapVisible(tokens[0].text));
    } else {
      return Fail(origin, "expected a name or a directive");
    }
    // Catches words that the reading method left. The method's own error comes first, since the
    // tokens after it were never looked at.
    if (!error && !words.AtEnd()) {
      return Fail(origin, "unexpected " + words.Shown() + " at the end");
    }
    return error;
  }

  // The tokens of one line, taken from the front.
  struct Line {
    // Refers to the tokens of the ReadLine call at hand, so a Line must not outlive that call.
    const std::vector<Token>& tokens;
    const MapOrigin& origin;
    size_t next = 0;

    bool AtEnd() const { return next >= tokens.size(); }
    // Skips without a check: the callers have already seen that the tokens are there.
    void Take(size_t count) { next += count; }
    // A quoted string does not count as a keyword, even when its text is the same.
    bool IsNext(std::string_view keyword) const {
      return !AtEnd() && tokens[next].kind == Token::kWord && tokens[next].text == keyword;
    }
    bool TakeKeyword(std::string_view keyword) {
      if (!IsNext(keyword)) return false;
      ++next;
      return true;
    }
    // Returns null and takes nothing when the kind differs, so the caller may try something else
    // or report the token.
    const Token* TakeKind(Token::Kind kind) {
      if (AtEnd() || tokens[next].kind != kind) return nullptr;
      return &tokens[next++];
    }
    // The next token as the user wrote it.
    std::string Shown() const {
      // Needs a token to be left; the callers test AtEnd first.
      const Token& token = tokens[next];
      return token.kind == Token::kString ? '"' + MapVisible(token.text) + '"' : MapVisible(token.text);
    }
    const std::string& Name() const { return tokens[0].text; }
  };

  // The next word as a number, or what is missing or wrong.
  static std::optional<MapError> TakeValue(Line& words, const char* missing, int64_t& value) {
    // A colon or a string in place of the number is reported with the "missing" text as well. The
    // value is not touched on an error.
    const Token* word = words.TakeKind(Token::kWord);
    if (word == nullptr) return Fail(words.origin, missing);
    const auto read = ReadValue(word->text);
    if (!read) return Fail(words.origin, "bad number " + MapVisible(word->text));
    value = *read;
    return std::nullopt;
  }

  std::optional<MapError> ReadName(Line& words) {
    words.Take(1);
    int64_t value = 0;
    if (auto error = TakeValue(words, "equ needs a value", value)) return error;
    // 0 stands for a size that was not given, which is why a written size of 0 is refused below.
    int64_t size = 0;
    if (words.TakeKeyword("size")) {
      if (auto error = TakeValue(words, "size needs a number of bytes", size)) return error;
      if (size == 0) return Fail(words.origin, "size 0 spans no byte");
    }
    if (auto problem = MapNameProblem(words.Name())) return Fail(words.origin, *problem);
    GivenName given{words.Name(), value, words.origin, true};
    bool repeated = false;
    // Must come before Clash: it removes a block's label of this name at another address, which
    // Clash would otherwise report as an error.
    OverrideBlockLabel(given);
    if (auto clash = Clash(given, repeated)) return clash;
    if (repeated) return std::nullopt;
    Remember(given);
    // The sequence number is shared with the blocks, so it tells the order of reading across both.
    map_.names.push_back({given.name, given.address, given.origin, size, map_.sequence++});
    return std::nullopt;
  }

  // A named number: its name is an assembler symbol that names no address.
  std::optional<MapError> ReadConstant(Line& words) {
    words.Take(1);
    int64_t value = 0;
    if (auto error = TakeValue(words, "const needs a value", value)) return error;
    if (value > 0xFFFF) return Fail(words.origin, "a constant's value is at most 0xffff");
    const std::string& name = words.Name();
    if (auto problem = MapNameProblem(name)) return Fail(words.origin, *problem);
    // Any name that has an address is refused, even when the address equals the constant's value.
    if (const auto it = byName_.find(name); it != byName_.end()) {
      return Fail(words.origin, name + ": name already at " + MapAddressText(it->second.address) +
                                    " (" + Place(it->second.origin) + ")");
    }
    // The same constant with the same value is accepted and not added again, so a file can be
    // included twice.
    if (const MapConstant* known = map_.annotations.Constant(name)) {
      if (known->value == value) return std::nullopt;
      return Fail(words.origin, name + ": constant already " + MapAddressText(known->value) +
                                    " (" + Place(known->origin) + ")");
    }
    map_.annotations.AddConstant({name, value, words.origin});
    return std::nullopt;
  }

  static std::string TypeList() {
    std::string list;
    for (const std::string_view name : kTypeNames) {
      if (!list.empty()) list += ", ";
      list += name;
    }
    // Added by hand, since a sprite is no type of the table: it is read as bytedata with a row
    // width.
    return list + ", sprite WIDTH";
  }

  static std::optional<BlockType> TypeNamed(std::string_view word) {
    for (size_t i = 0; i < kTypeNames.size(); ++i) {
      if (kTypeNames[i] == word) return static_cast<BlockType>(i);
    }
    return std::nullopt;
  }

  // blockFile: the line is one of a z80dasm block file, and labels as it does.
  std::optional<MapError> ReadBlock(Line& words, bool blockFile) {
    // The words come in a fixed order: an optional "unlabeled", an optional "first" or "start",
    // the address, the same again for the end with "last" or "end", then the type. "tab: start
    // 0x8000 end 0x8010 type text" covers 0x8000 to 0x800f.
    MapBlock block{.name = words.Name(), .origin = words.origin};
    block.labeled = !words.TakeKeyword("unlabeled");
    block.firstGiven = words.TakeKeyword("first");
    if (!block.firstGiven) words.TakeKeyword("start");
    if (auto error = TakeValue(words, "a block needs a start address", block.first)) return error;
    block.z80dasmLabels = blockFile;
    // TakeKeyword has to stand first: were blockFile tested before it, an "unlabeled" in an
    // ordinary map would not be taken and would be read as the end address.
    block.endLabeled = !words.TakeKeyword("unlabeled") && blockFile;
    block.lastGiven = words.TakeKeyword("last");
    if (!block.lastGiven) words.TakeKeyword("end");
    if (auto error = TakeValue(words, "a block needs an end address", block.end)) return error;
    // The word "type" may be left out. At the end of a line it is kept, and is then reported as an
    // unknown type.
    if (words.IsNext("type") && words.next + 1 < words.tokens.size()) words.Take(1);
    const Token* typeWord = words.TakeKind(Token::kWord);
    if (typeWord == nullptr) return Fail(words.origin, "a block needs a type");
    // Leaves before the end is adjusted below; ReadSprite does that step itself.
    if (typeWord->text == "sprite") return ReadSprite(words, std::move(block));
    const auto type = TypeNamed(typeWord->text);
    if (!type) {
      return Fail(words.origin, "unknown type " + MapVisible(typeWord->text) + " (the types: " +
                                    TypeList() + ")");
    }
    // From here on the end is the address after the last byte: "last 0x800f" becomes 0x8010. The
    // lastGiven flag still tells how it was written.
    if (block.lastGiven) ++block.end;
    block.type = *type;
    return AddBlock(std::move(block));
  }

  // A picture's bytes: bytedata, in rows of WIDTH / 8 bytes.
  std::optional<MapError> ReadSprite(Line& words, MapBlock block) {
    constexpr int64_t kWidestSprite = 256;
    int64_t width = 0;
    if (auto error = TakeValue(words, "a sprite needs its width in pixels", width)) return error;
    // A row is thus 1 to 32 whole bytes.
    if (width <= 0 || width > kWidestSprite || width % 8 != 0) {
      return Fail(words.origin, "a sprite's width is a multiple of 8 pixels, from 8 to 256");
    }
    if (block.lastGiven) ++block.end;
    block.type = BlockType::kByteData;
    block.spriteWidth = static_cast<int>(width);
    return AddBlock(std::move(block));
  }

  // The block's labels are checked as names; how it lies among the other
  // blocks is checked when the whole map is read (SettleBlocks).
  std::optional<MapError> AddBlock(MapBlock block) {
    const MapOrigin& origin = block.origin;
    // Only a name that itself becomes a label must pass the stricter check. Otherwise it is a part
    // of the _start and _end labels, which are checked in full below, or it labels nothing.
    const bool ownName = block.labeled && !block.z80dasmLabels;
    const auto problem = ownName ? MapNameProblem(block.name) : MapSymbolProblem(block.name);
    if (problem) return Fail(origin, *problem);
    // The end is already exclusive here, so "first 0x8000 last 0x7fff" counts as empty, while a
    // lower last address ends before the start.
    if (block.end == block.first) return Fail(origin, "block " + block.name + " is empty");
    if (block.end < block.first) {
      return Fail(origin, "block " + block.name + " ends before it starts");
    }
    // Made once before the loop, because the loop may clear the flags that BlockLabels reads.
    const std::vector<BlockLabel> labels = BlockLabels(block);
    for (const BlockLabel& label : labels) {
      if (block.z80dasmLabels) {
        if (auto labelProblem = MapNameProblem(label.name)) return Fail(origin, *labelProblem);
      }
      // The block is not in the map yet; the current size is the place it gets from the push_back
      // below.
      const GivenName given = BlockName(block, map_.blocks.size(), label);
      // A name line (a z80dasm symbol file's) that puts the label elsewhere
      // decides, as in z80dasm: the block goes without that label.
      if (given.block >= 0 && NameLineElsewhere(given)) {
        (given.endLabel ? block.endLabeled : block.labeled) = false;
        continue;
      }
      bool repeated = false;
      if (auto clash = Clash(given, repeated)) return clash;
      if (!repeated) Remember(given);
    }
    block.sequence = map_.sequence++;
    map_.blocks.push_back(std::move(block));
    return std::nullopt;
  }

  // Sorts the blocks, each before those nested in it, and keeps a block
  // given again once. A block that overlaps another without holding it or
  // lying inside it (or that covers the same bytes otherwise) is an error
  // at the one read later.
  std::optional<MapError> SettleBlocks() {
    std::vector<MapBlock>& blocks = map_.blocks;
    // At the same start the longer block comes first, so a holder precedes what it holds. Blocks
    // over the same bytes stay in the order they were read, so the first one given is kept.
    std::stable_sort(blocks.begin(), blocks.end(), [](const MapBlock& a, const MapBlock& b) {
      return a.first != b.first ? a.first < b.first : a.end > b.end;
    });
    std::vector<MapBlock> kept;
    kept.reserve(blocks.size());
    std::vector<size_t> holders;  // of kept: the blocks that hold the one at hand, outermost first
    for (MapBlock& block : blocks) {
      while (!holders.empty() && kept[holders.back()].end <= block.first) holders.pop_back();
      // The blocks that end at or before this start are gone from the stack, so its last one
      // shares bytes with this block. With 0x8000-0x8100, 0x8010-0x8020 and 0x8018-0x8030, the
      // third is held against the second, whose end 0x8020 is below 0x8030: an overlap.
      if (!holders.empty()) {
        const MapBlock& holder = kept[holders.back()];
        const bool sameBytes = holder.first == block.first && holder.end == block.end;
        if (sameBytes && SameBlock(holder, block)) continue;  // given again
        if (sameBytes || holder.end < block.end) return Overlap(holder, block);
      }
      holders.push_back(kept.size());
      kept.push_back(std::move(block));
    }
    // The blocks have changed places, so the places remembered in byName_ no longer hold.
    blocks = std::move(kept);
    return std::nullopt;
  }

  static MapError Overlap(const MapBlock& a, const MapBlock& b) {
    // The blocks arrive sorted by address, so the sequence number has to tell which was read later
    // and gets the error.
    const MapBlock& later = a.sequence > b.sequence ? a : b;
    const MapBlock& earlier = a.sequence > b.sequence ? b : a;
    return Fail(later.origin, "block " + later.name + " overlaps block " + earlier.name + " (" +
                                  Place(earlier.origin) + ")");
  }

  std::optional<MapError> ReadEntry(Line& words) {
    words.Take(1);
    int64_t address = 0;
    if (auto error = TakeValue(words, "entry needs an address", address)) return error;
    // An address given again is dropped without an error, and the first origin stays.
    if (entries_.insert(address).second) map_.entries.push_back({address, words.origin});
    return std::nullopt;
  }

  std::optional<MapError> ReadComment(Line& words) {
    words.Take(1);
    constexpr const char* kMissing = "comment needs an address and a text in double quotes";
    int64_t address = 0;
    if (auto error = TakeValue(words, kMissing, address)) return error;
    const Token* text = words.TakeKind(Token::kString);
    if (text == nullptr) return Fail(words.origin, kMissing);
    // An empty text passes. Bytes above 0x7f are refused whether char is signed or not, as they
    // fall below the blank or above "~".
    const bool printable = std::all_of(text->text.begin(), text->text.end(),
                                       [](char c) { return c >= ' ' && c <= '~'; });
    if (!printable) {
      return Fail(words.origin, "comment text holds a character that is not printable ASCII");
    }
    // Given again the same (a map given twice, a file included twice), it is kept once.
    if (comments_.insert({address, text->text}).second) {
      // Two different texts at one address are both kept, since the set goes by address and text
      // together.
      map_.comments.push_back({address, text->text, words.origin});
    }
    return std::nullopt;
  }

  std::optional<MapError> ReadInclude(Line& words, int depth) {
    words.Take(1);
    const Token* file = words.TakeKind(Token::kString);
    if (file == nullptr) return Fail(words.origin, "include needs a file name in double quotes");
    // Tested here and not left to ReadLine, which would look after the whole file had been read.
    if (!words.AtEnd()) return Fail(words.origin, "unexpected " + words.Shown() + " at the end");
    const std::string shown = "include \"" + MapVisible(file->text) + "\": ";
    // The file given has depth 0, so eight levels of includes pass and the ninth is refused.
    if (depth + 1 > kMaxIncludeDepth) {
      return Fail(words.origin,
                  shown + "nested more than " + std::to_string(kMaxIncludeDepth) + " deep");
    }
    const std::string path = Resolve(words.origin.file, file->text);
    // Only the files now open count, so two includes of one file side by side are no cycle.
    if (std::find(open_.begin(), open_.end(), path) != open_.end()) {
      return Fail(words.origin, shown + MapVisible(path) + " is already being read (a cycle)");
    }
    // The counts live in the map and not in the reader, so they run on over all files read into
    // the same map.
    if (map_.included.files >= kMaxIncludedMapFiles) {
      return Fail(words.origin, shown + "more than " + std::to_string(kMaxIncludedMapFiles) +
                                    " map files included in all");
    }
    ++map_.included.files;
    std::string text;
    const MapFileRead read = files_.Read(path, text);
    if (read.error != 0) return Fail(words.origin, shown + std::strerror(read.error));
    if (!read.refusal.empty()) return Fail(words.origin, shown + read.refusal);
    // Charged before a line of the text is read, so a file past the bounds adds nothing to the
    // map's names or blocks.
    if (auto passed = ChargeIncluded(text)) return Fail(words.origin, shown + *passed);
    return ReadText(path, text, depth + 1);
  }

  // What the included text passes of the bounds on all included files, or nothing.
  std::optional<std::string> ChargeIncluded(std::string_view text) {
    MapIncludeBudget& used = map_.included;
    used.bytes += text.size();
    if (used.bytes > kMaxIncludedMapBytes) {
      return "the included map files are larger than " +
             std::to_string(kMaxIncludedMapBytes >> 20) + " MiB in all";
    }
    // Counts newlines and adds one: a text of two lines that ends in a newline counts as 3, and an
    // empty one as 1.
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
    // From "maps/main.map" the file "../lib/a.map" becomes "lib/a.map". An absolute path ignores
    // the including file.
    const std::filesystem::path path(file);
    if (path.is_absolute()) return path.lexically_normal().string();
    return (std::filesystem::path(including).parent_path() / path).lexically_normal().string();
  }

  // A name already at another address; repeated is set for the same name
  // at the same address. Several names may share an address.
  std::optional<MapError> Clash(const GivenName& given, bool& repeated) const {
    // Constants are kept apart from byName_, so they need a look of their own. Unlike a repeated
    // name, a constant of this name is an error at any address.
    if (const MapConstant* constant = map_.annotations.Constant(given.name)) {
      return Fail(given.origin, given.name + ": name already a constant (" +
                                    Place(constant->origin) + ")");
    }
    const auto it = byName_.find(given.name);
    if (it == byName_.end()) return std::nullopt;
    if (it->second.address == given.address) {
      repeated = true;
      return std::nullopt;
    }
    return Fail(given.origin, given.name + ": name already at " +
                                  MapAddressText(it->second.address) + " (" +
                                  Place(it->second.origin) + ")");
  }

  static std::string Place(const MapOrigin& origin) {
    return MapEscaped(origin.file) + ":" + std::to_string(origin.line);
  }

  // An entry that is already there stays, so the first origin given for a name is the one that
  // messages show.
  void Remember(const GivenName& given) { byName_.emplace(given.name, given); }

  // The label as a given name; `index` is the block's place in the map's blocks.
  static GivenName BlockName(const MapBlock& block, size_t index, const BlockLabel& label) {
    GivenName given{label.name, label.address, block.origin};
    if (!block.z80dasmLabels) return given;
    given.block = static_cast<int64_t>(index);
    // Tells the end label by its not being the start label's name, so the suffixes must stay the
    // same as in BlockLabels.
    given.endLabel = label.name != block.name + (block.firstGiven ? "_first" : "_start");
    return given;
  }

  bool NameLineElsewhere(const GivenName& label) const {
    // A name line at the label's own address does not count here; Clash then finds it as a repeat
    // and the block keeps its label.
    const auto it = byName_.find(label.name);
    return it != byName_.end() && it->second.nameLine && it->second.address != label.address;
  }

  // A name line for a z80dasm block's label at another address takes the
  // name from the block, which then goes without that label.
  void OverrideBlockLabel(const GivenName& line) {
    const auto it = byName_.find(line.name);
    // Leaves alone a name that is new, one that no z80dasm block made, and one at the same
    // address. Clash decides about those.
    if (it == byName_.end() || it->second.block < 0 || it->second.address == line.address) return;
    MapBlock& block = map_.blocks[static_cast<size_t>(it->second.block)];
    (it->second.endLabel ? block.endLabeled : block.labeled) = false;
    // With the entry gone, Clash finds the name free and ReadName can remember it at the new
    // address.
    byName_.erase(it);
  }

  MapFiles& files_;
  ProgramMap& map_;
  // Names with an address, each as first given: those of equ lines and the labels of blocks.
  std::map<std::string, GivenName> byName_;
  std::set<std::pair<int64_t, std::string>> comments_;  // the map's, by address and text
  std::set<int64_t> entries_;                            // the map's entry addresses
  std::vector<std::string> open_;  // the files being read, outermost first
  bool writtenBack_ = false;       // the file given is the one --write-map writes back into
};

}  // namespace

std::string_view BlockTypeName(BlockType type) { return kTypeNames[static_cast<size_t>(type)]; }

// An ordinary block has its own name as its label or none. For a z80dasm block "tab" from 0x8000
// to 0x8010 these are tab_start at 0x8000 and tab_end at 0x8010, the address after it; with "last"
// the second is tab_last at 0x800f.
std::vector<BlockLabel> BlockLabels(const MapBlock& block) {
  std::vector<BlockLabel> labels;
  if (!block.z80dasmLabels) {
    if (block.labeled) labels.push_back({block.name, block.first});
    return labels;
  }
  if (block.labeled) labels.push_back({block.name + (block.firstGiven ? "_first" : "_start"), block.first});
  if (block.endLabeled) {
    labels.push_back(block.lastGiven ? BlockLabel{block.name + "_last", block.end - 1}
                                     : BlockLabel{block.name + "_end", block.end});
  }
  return labels;
}

std::optional<MapError> ReadMap(const std::string& path, MapFiles& files, ProgramMap& map,
                                bool writtenBack) {
  return MapReader(files, map).ReadFile(path, writtenBack);
}

// Returns the first error found, taking names, then blocks, entries and comments. endAddress is
// the address after the program's last byte.
std::optional<MapError> CheckMapAddresses(const ProgramMap& map, int64_t firstAddress,
                                          int64_t endAddress,
                                          std::optional<int64_t> descriptionStart) {
  const auto outside = [&](int64_t address, const MapOrigin& origin) -> std::optional<MapError> {
    if (address >= firstAddress && address < endAddress) return std::nullopt;
    std::string message = Where(origin);
    message += MapAddressText(address);
    message += " is outside the program ";
    // With no bytes there is no last address to show, as endAddress - 1 would lie before the
    // first.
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
  constexpr int64_t kAddressSpace = 0x10000;
  // Takes an exclusive end, so 0x10000 itself still passes: 16 bytes from 0xfff0 fit and 17 do
  // not.
  const auto beyond = [&](int64_t end, const MapOrigin& origin) -> std::optional<MapError> {
    if (end <= kAddressSpace) return std::nullopt;
    return MapError{Where(origin) + "a name outside the program ends past " +
                    MapAddressText(kAddressSpace - 1)};
  };
  for (const MapName& name : map.names) {
    // A name just after the last byte is accepted, but not when the program is empty.
    if (name.address == endAddress && endAddress > firstAddress) continue;  // labels nothing
    if (IsOuterName(name, firstAddress, endAddress)) {
      if (name.address >= kAddressSpace) return outside(name.address, name.origin);
      // A name without a size counts as one byte, so 0xffff passes alone and fails with size 2.
      if (auto error = beyond(name.address + std::max<int64_t>(name.size, 1), name.origin)) return error;
      continue;
    }
    if (name.size > 1) {  // size 1 spans the one byte a label names
      return MapError{Where(name.origin) + "size is given only to a name outside the program"};
    }
  }
  for (const MapBlock& block : map.blocks) {
    if (IsOuterBlock(block, firstAddress, endAddress)) {
      if (auto error = beyond(block.end, block.origin)) return error;
      continue;
    }
    if (auto error = outside(block.first, block.origin)) return error;
    if (block.lastGiven) {
      // Shows the address as the user wrote it, which is the last byte and not the exclusive end.
      if (auto error = outside(block.end - 1, block.origin)) return error;
    } else if (block.end > endAddress) {
      // An end equal to endAddress passes, being the address after the block's last byte.
      return MapError{Where(block.origin) + "end " + MapAddressText(block.end) +
                      " is past the end of the program (" + MapAddressText(endAddress) + ")"};
    }
  }
  for (const MapEntry& entry : map.entries) {
    if (auto error = outside(entry.address, entry.origin)) return error;
  }
  const int64_t commentsFrom = descriptionStart.value_or(firstAddress);
  for (const MapComment& comment : map.comments) {
    // Lets through comments on the bytes from the description's start up to the program. Without a
    // description both bounds are equal and no comment is skipped.
    if (comment.address >= commentsFrom && comment.address < firstAddress) continue;
    if (auto error = outside(comment.address, comment.origin)) return error;
  }
  return std::nullopt;
}

}  // namespace velkor
