#include "velkor/output/views/html_page.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#include "velkor/analysis/program_map.hpp"
#include "velkor/core/text.hpp"
#include "velkor/names/name_meanings.hpp"

namespace velkor {

namespace {

// Plain colours on a light ground; nothing hides or replaces text, so what
// is selected and copied is the listing. Long lists of referrers wrap
// rather than widen the page.
constexpr std::string_view kStyle =
    "body{margin:0;background:#fbfaf5;color:#1d1d1d;font-family:sans-serif}\n"
    "h1{margin:0;padding:10px 16px;font-size:18px;background:#e8e4d4;border-bottom:1px solid "
    "#c9c2a8}\n"
    "pre{margin:0;padding:12px 16px;font:14px/1.4 \"DejaVu Sans Mono\",\"Liberation "
    "Mono\",monospace;overflow-x:auto}\n"
    "a{color:#0b4fb3;text-decoration:none;border-bottom:1px solid #7d9fd6}\n"
    "a:hover{background:#dce8fb}\n"
    ".l{color:#8a1c00;font-weight:bold}\n"
    ".p,.o{color:#8a8470}\n"
    ".c{color:#4d6b2f}\n"
    ".s{color:#8c3a8c}\n"
    ".r{color:#6b6b6b;white-space:pre-wrap}\n"
    "abbr{text-decoration:none;border-bottom:1px dotted #8a8470;cursor:help}\n"
    ":target{background:#fff0a0}\n"
    "svg.sprite{vertical-align:top;margin-left:3em;border:1px solid #c9c2a8;background:#eef0e6}\n"
    "nav,section{padding:4px 16px 12px;border-top:1px solid #c9c2a8}\n"
    "h2{font-size:16px;margin:8px 0}h3{font-size:14px;margin:8px 0 4px}\n"
    "ul.index{margin:0;padding:0;list-style:none;columns:18em;font:13px/1.5 monospace}\n"
    ".addr{color:#8a8470}\n"
    "table.map{border-collapse:collapse;font:13px/1.5 monospace}\n"
    "table.map td{padding:1px 10px 1px 0}\n"
    "tr.code td.k{color:#0b4fb3}tr.data td.k{color:#8a1c00}tr.strings td.k{color:#8c3a8c}"
    "tr.unreached td.k{color:#6b6b6b;font-style:italic}\n";

// The list of referrers after a label line starts a new comment line
// rather than run past this column.
constexpr size_t kReferrerLineWidth = 100;

// A line is held until its end is seen, up to this length; the rest of a
// longer one (a description without its zero byte) is written as it comes,
// as plain text.
constexpr size_t kLongestTokenisedLine = 16 * 1024;

// OutputBuffer::Put, always inline: the page puts many short pieces a line.
[[gnu::always_inline]] inline void Emit(OutputBuffer& out, std::string_view text) {
  if (text.empty()) return;  // an empty view may have no data to copy from
  if (text.size() > OutputBuffer::kLineRoom) return out.Put(text);
  char* const at = out.LineRoom();
  std::memcpy(at, text.data(), text.size());
  out.CommitLine(at + text.size());
}
[[gnu::always_inline]] inline void Emit(OutputBuffer& out, char c) {
  char* const at = out.LineRoom();
  *at = c;
  out.CommitLine(at + 1);
}

// What a byte of the listing becomes on the page: itself (length 0), an
// entity, its Latin-1 character from $A0 up, or U+FFFD for a control byte.
struct Replacement {
  std::array<char, 6> text{};
  uint8_t length = 0;
};

constexpr Replacement ReplacementOf(unsigned byte) {
  const auto of = [](std::string_view text) {
    Replacement r;
    std::copy(text.begin(), text.end(), r.text.begin());
    r.length = static_cast<uint8_t>(text.size());
    return r;
  };
  switch (byte) {
    case '&': return of("&amp;");
    case '<': return of("&lt;");
    case '>': return of("&gt;");
    case '"': return of("&quot;");
    case '\t': return {};
    default: break;
  }
  if (byte >= 0xA0) {
    const char latin1[] = {static_cast<char>(0xC0 | (byte >> 6)),
                           static_cast<char>(0x80 | (byte & 0x3F))};
    return of(std::string_view(latin1, 2));
  }
  if (byte < 0x20 || byte >= 0x7F) return of("\xef\xbf\xbd");
  return {};
}

constexpr std::array<Replacement, 256> kReplacements = [] {
  std::array<Replacement, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = ReplacementOf(byte);
  return table;
}();

// Whether any of the eight bytes in the word could need a replacement:
// a control byte (a tab too), one from $7F up, or & < > ".
constexpr bool MayNeedReplacement(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const auto hasZero = [](uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  const bool below = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return below || (word & kHighs) != 0 || hasZero(word ^ (kOnes * 0x7F)) ||
         hasZero(word ^ (kOnes * '&')) || hasZero(word ^ (kOnes * '<')) ||
         hasZero(word ^ (kOnes * '>')) || hasZero(word ^ (kOnes * '"'));
}

// Whether no byte of the text needs a replacement, eight at a time (the
// last eight overlap the others).
bool NeedsNoReplacement(std::string_view text) {
  if (text.size() < 8) return false;
  uint64_t word = 0;
  for (size_t at = 0; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if (MayNeedReplacement(word)) return false;
  }
  std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
  return !MayNeedReplacement(word);
}

// The listing's bytes, escaped, in runs of the bytes that stay as they are.
void PutListingText(OutputBuffer& out, std::string_view text) {
  if (NeedsNoReplacement(text)) return Emit(out, text);
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* at = run; at != end; ++at) {
    const Replacement& replacement = kReplacements[static_cast<unsigned char>(*at)];
    if (replacement.length == 0) continue;
    Emit(out, std::string_view(run, static_cast<size_t>(at - run)));
    Emit(out, std::string_view(replacement.text.data(), replacement.length));
    run = at + 1;
  }
  Emit(out, std::string_view(run, static_cast<size_t>(end - run)));
}

// The program's file name: escaped, its UTF-8 as it is, and any other
// byte taken as the listing's bytes are (a Latin-1 name stays readable
// and the page valid UTF-8).
void PutEscapedName(OutputBuffer& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = Utf8SequenceLength(text, at); length != 0) {
      Emit(out, text.substr(at, length));
      at += length;
    } else {
      PutListingText(out, text.substr(at, 1));
      ++at;
    }
  }
}

// Two lower-case hex digits of each byte.
constexpr std::array<char, 512> kHexPairs = [] {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    pairs[2 * byte] = kDigits[byte >> 4];
    pairs[2 * byte + 1] = kDigits[byte & 15];
  }
  return pairs;
}();

// The four digits of the value at `at`; returns their end.
char* HexDigitsAt(char* at, uint16_t value) {
  std::memcpy(at, &kHexPairs[2 * (value >> 8)], 2);
  std::memcpy(at + 2, &kHexPairs[2 * (value & 0xFF)], 2);
  return at + 4;
}

// The address in lower-case hex, at least 4 digits, after a prefix of at
// most two characters: made for many lines, without an allocation.
class Hex {
  static constexpr std::string_view kDigits = "0123456789abcdef";

 public:
  Hex(std::string_view prefix, int64_t address) {
    length_ = std::min(prefix.size(), size_t{2});
    std::copy_n(prefix.begin(), length_, text_.begin());
    const auto value = static_cast<uint64_t>(address);
    // A local count: the stores of chars could change a member's.
    size_t length = length_;
    if (value <= 0xFFFF) {  // nearly every address
      length = static_cast<size_t>(HexDigitsAt(text_.data() + length, static_cast<uint16_t>(value)) - text_.data());
    } else {
      const int digits = static_cast<int>((std::bit_width(value) + 3) / 4);
      for (int i = digits - 1; i >= 0; --i) text_[length++] = kDigits[value >> (4 * i) & 15];
    }
    length_ = length;
  }
  std::string_view text() const { return {text_.data(), length_}; }

 private:
  std::array<char, 18> text_{};
  size_t length_ = 0;
};

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool IsLowerHexRun(std::string_view text, size_t at, size_t count) {
  if (text.size() < at + count) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsLowerHex(text[i])) return false;
  }
  return true;
}

// Where the statement of a line starts: after the address and byte columns
// of the listing layout ("0027 cd be 01       CALL ...", "0027 ------ Label1:").
size_t StatementStart(std::string_view line) {
  if (!IsLowerHexRun(line, 0, 4) || line.size() < 5 || line[4] != ' ') return 0;
  size_t at = 5;
  while (true) {
    if (IsLowerHexRun(line, at, 2) && (line.size() == at + 2 || line[at + 2] == ' ')) {
      at += 2;
    } else if (at < line.size() && line[at] == '-') {
      while (at < line.size() && line[at] == '-') ++at;
    } else {
      break;
    }
    while (at < line.size() && line[at] == ' ') ++at;
  }
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}

constexpr std::array<bool, 256> kSymbolParts = [] {
  std::array<bool, 256> parts{};
  for (unsigned c = 0; c < 256; ++c) parts[c] = IsSymbolPart(static_cast<char>(c));
  return parts;
}();

// How many characters from `at` on continue a symbol.
size_t SymbolPartLength(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && kSymbolParts[static_cast<unsigned char>(text[end])]) ++end;
  return end - at;
}

// The name a label line defines: an identifier and a colon where the
// statement starts.
std::string_view DefinedName(std::string_view statement) {
  if (statement.empty() || !IsSymbolStart(statement[0])) return {};
  const size_t length = SymbolPartLength(statement, 0);
  if (statement.size() == length || statement[length] != ':') return {};
  return statement.substr(0, length);
}

// How many characters of the text from `at`, which starts with a double
// quote, are the string: up to its closing quote, or the whole line.
size_t StringLength(std::string_view text, size_t at) {
  const size_t end = text.find('"', at + 1);
  return end == std::string_view::npos ? text.size() - at : end + 1 - at;
}

// The number of ConstN, if the name is one (no leading zero), else -1.
int64_t ConstantNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "Const";
  if (name.size() <= kPrefix.size() || !name.starts_with(kPrefix)) return -1;
  const std::string_view digits = name.substr(kPrefix.size());
  if (digits.size() > 1 && digits[0] == '0') return -1;
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return -1;
  return number;
}

// The names the page looks up in its text, labels and TI-85 names, in an
// open-addressing table. Most identifiers of a listing (mnemonics,
// registers) are turned away by their length or first two characters
// before any hashing.
class NameTable {
 public:
  enum class Kind : uint8_t { kLabel, kEquate, kMeaning };
  struct Entry {
    std::string_view name;
    Kind kind = Kind::kLabel;
    uint32_t label = 0;  // a label's index in the labels
    std::string_view meaning;
  };

  NameTable(std::span<const IndexedLabel> labels, std::span<const NameMeaning> meanings) {
    entries_.reserve(labels.size() + meanings.size());
    for (size_t i = 0; i < labels.size(); ++i) {
      const Kind kind = labels[i].insideInstruction ? Kind::kEquate : Kind::kLabel;
      entries_.push_back({labels[i].name, kind, static_cast<uint32_t>(i), {}});
    }
    for (const NameMeaning& meaning : meanings) {
      entries_.push_back({meaning.name, Kind::kMeaning, 0, meaning.meaning});
    }
    slots_.assign(std::bit_ceil(2 * entries_.size() + 2), 0);
    for (uint32_t i = 0; i < entries_.size(); ++i) Insert(i);
  }

  // The entry of the name, or null.
  [[gnu::always_inline]] const Entry* Find(std::string_view name) const {
    if (name.empty() || !MayHold(name)) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = Hash(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const Entry& entry = entries_[slots_[slot] - 1];
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }

 private:
  static uint64_t Hash(std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash ^ (hash >> 29);
  }
  static unsigned LengthBit(size_t length) { return static_cast<unsigned>(std::min<size_t>(length, 63)); }

  // The first two bytes of a name (a second of 0 for a one-byte name).
  static size_t PrefixOf(std::string_view name) {
    const auto second = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0u;
    return static_cast<size_t>(static_cast<unsigned char>(name[0])) << 8 | second;
  }

  bool MayHold(std::string_view name) const {
    const size_t prefix = PrefixOf(name);
    return (lengths_ >> LengthBit(name.size()) & 1) != 0 &&
           (prefixes_[prefix >> 6] >> (prefix & 63) & 1) != 0;
  }

  // The first of entries with the same name stays: a label before a
  // TI-85 name.
  void Insert(uint32_t index) {
    const std::string_view name = entries_[index].name;
    if (name.empty()) return;
    const size_t mask = slots_.size() - 1;
    size_t slot = Hash(name) & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
      if (entries_[slots_[slot] - 1].name == name) return;
    }
    const size_t prefix = PrefixOf(name);
    lengths_ |= uint64_t{1} << LengthBit(name.size());
    prefixes_[prefix >> 6] |= uint64_t{1} << (prefix & 63);
    slots_[slot] = index + 1;
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry index + 1; 0: empty
  uint64_t lengths_ = 0;         // bit n: a name of n characters (63: of 63 or more)
  // bit 256 * c + d: a name that starts with bytes c and d
  std::vector<uint64_t> prefixes_ = std::vector<uint64_t>(0x10000 / 64, 0);
};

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

constexpr std::array<TokenClass, 256> kTokenClasses = [] {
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

// The pages of statements written before, by their text: a listing says
// the same things many times ("    LD      A,(HL)"), and a statement's page
// depends on its text and the labels alone when it starts no label and
// holds no semicolon (the opcode column and comments follow the line's
// address). A slot a text: a text takes the place of the one before it
// there.
class StatementCache {
 public:
  static constexpr size_t kLongestText = 54;
  static constexpr size_t kLongestPage = 200;

  // The page of the text, or an empty view; 31 bytes past its end may be
  // read.
  [[gnu::always_inline]] std::string_view Find(std::string_view text) const {
    if (slots_ == nullptr || text.empty() || text.size() > kLongestText) return {};
    const Slot& slot = slots_[SlotOf(text)];
    if (slot.textLength != text.size() || !SameBytes(slot.text.data(), text)) return {};
    return {slot.page.data(), slot.pageLength};
  }

  void Keep(std::string_view text, std::string_view page) {
    if (text.empty() || text.size() > kLongestText || page.size() > kLongestPage) return;
    // Only the lengths are set: a slot's text is read up to its length.
    if (slots_ == nullptr) slots_.reset(new Slot[kSlots]);
    Slot& slot = slots_[SlotOf(text)];
    slot.textLength = static_cast<uint8_t>(text.size());
    slot.pageLength = static_cast<uint8_t>(page.size());
    std::copy(text.begin(), text.end(), slot.text.begin());
    std::copy(page.begin(), page.end(), slot.page.begin());
  }

  void Clear() { slots_.reset(); }

 private:
  static constexpr int kSlotBits = 13;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  struct Slot {
    uint8_t textLength = 0;
    uint8_t pageLength = 0;
    std::array<char, kLongestText> text;
    std::array<char, kLongestPage + 31> page;  // PutKeptLine copies whole blocks of 32
  };

  static uint64_t Word(const char* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
  }

  // Eight bytes at a time, the last eight overlapping the others.
  [[gnu::always_inline]] static size_t SlotOf(std::string_view text) {
    uint64_t hash = text.size();
    const auto mix = [&hash](uint64_t word) {
      hash = (hash ^ word) * 0xff51afd7ed558ccdu;
      hash ^= hash >> 29;
    };
    if (text.size() < 8) {
      for (const char c : text) mix(static_cast<unsigned char>(c));
    } else {
      for (size_t at = 0; at + 8 < text.size(); at += 8) mix(Word(text.data() + at));
      mix(Word(text.data() + text.size() - 8));
    }
    // The top bits of a product depend on every bit of the hash.
    return static_cast<size_t>(((hash ^ hash >> 32) * 0x9e3779b97f4a7c15u) >> (64 - kSlotBits));
  }

  [[gnu::always_inline]] static bool SameBytes(const char* kept, std::string_view text) {
    if (text.size() < 8) return std::memcmp(kept, text.data(), text.size()) == 0;
    for (size_t at = 0; at + 8 < text.size(); at += 8) {
      if (Word(kept + at) != Word(text.data() + at)) return false;
    }
    return Word(kept + text.size() - 8) == Word(text.data() + text.size() - 8);
  }

  std::unique_ptr<Slot[]> slots_;
};

// A statement being written: the line, where its next token starts and how
// much of it is written.
struct Statement {
  std::string_view line;
  size_t at = 0;
  size_t written = 0;
  bool inComment = false;
  bool escaped = false;  // a byte of its text so far needs a replacement
};

}  // namespace

class HtmlPageWriter::Page {
 public:
  Page(OutputBuffer& out, PageKnowledge knowledge)
      : out_(out),
        knowledge_(Sorted(std::move(knowledge))),
        names_(knowledge_.labels, NameMeanings()),
        defined_(knowledge_.labels.size(), false),
        idNames_(IdNames(knowledge_.labels)) {}

  void Learn(PageKnowledge knowledge) {
    knowledge.programName = std::move(knowledge_.programName);
    knowledge_ = Sorted(std::move(knowledge));
    names_ = NameTable(knowledge_.labels, NameMeanings());
    defined_.assign(knowledge_.labels.size(), false);
    idNames_ = IdNames(knowledge_.labels);
    statements_.Clear();
    fixedPages_.clear();
    shapes_.clear();
  }

  void Begin() {
    Emit(out_, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
    PutEscapedName(out_, Title());
    Emit(out_, "</title>\n<style>\n");
    Emit(out_, kStyle);
    Emit(out_, "</style>\n</head>\n<body>\n<h1>");
    PutEscapedName(out_, Title());
    Emit(out_, "</h1>\n<pre>\n");
  }

  void Text(int64_t address, std::string_view text) {
    while (!text.empty()) {
      if (!inLine_) {
        lineAddress_ = address;
        inLine_ = true;
      }
      const size_t end = text.find('\n');
      if (end == std::string_view::npos) return Continue(text);
      Finish(text.substr(0, end));
      text.remove_prefix(end + 1);
    }
  }

  void Line(int64_t address, std::string_view line) {
    if (inLine_ || line.size() > kLongestTokenisedLine) return Text(address, line);
    lineAddress_ = address;
    if (!StartLine(line.substr(0, line.size() - 2), true)) EndLine();
  }

  // A line whose page is kept: its anchor, and no columns, label or
  // picture of its own.
  void StartKeptLine(int64_t address) {
    lineAddress_ = address;
    AnchorLine();
    pictureDue_ = false;
    listingLayout_ = false;
    lineLabel_ = nullptr;
  }

  // A statement line without columns: once its text is kept, its page
  // is kept by its key.
  void FixedLine(int64_t address, std::string_view line, uint16_t key) {
    const std::string& fixed = key < fixedPages_.size() ? fixedPages_[key] : kNoPage;
    if (fixed.empty() || inLine_ || PictureDueAt(address)) {  // none kept yet
      Line(address, line);
      KeepFixedPage(line.substr(0, line.size() - 2), key);
      return;
    }
    StartKeptLine(address);
    PutKeptLine({}, std::string_view(fixed.data(), fixed.size() - kPagePadding), true);
  }

  // A statement line without columns whose numbers' digits alone differ
  // from the others of its shape: their digits ("$" and a symbol's
  // characters) are no name and need no replacement, so the statement of
  // every line of the shape is its page if one's is.
  void ShapedLine(int64_t address, std::string_view line, uint16_t key) {
    const Shape shape = key < shapes_.size() ? shapes_[key] : Shape::kUnknown;
    if (shape != Shape::kAsItStands || inLine_ || PictureDueAt(address)) {
      Line(address, line);
      if (shape == Shape::kUnknown) LearnShape(line.substr(0, line.size() - 2), key);
      return;
    }
    StartKeptLine(address);
    char* at = out_.LineRoom();
    if (lineAnchored_) {
      at = Put("<span id=\"", at);
      at = Put("\">", ItemIdAt(at, lineAddress_));
    }
    at = Put(line.substr(0, line.size() - 2), at);
    out_.CommitLine(Put(lineAnchored_ ? std::string_view("</span>\n") : std::string_view("\n"), at));
  }

  void End(const ListingIndex& index) {
    if (inLine_) Finish({});
    Emit(out_, "</pre>\n");
    WriteIndex(index);
    WriteMemoryMap(index);
    Emit(out_, "</body>\n</html>\n");
  }

  void End() {
    ListingIndex index;
    index.labels = knowledge_.labels;
    End(index);
  }

 private:
  // The labels by address, for the nearest label before a referrer.
  static PageKnowledge Sorted(PageKnowledge knowledge) {
    if (!std::ranges::is_sorted(knowledge.labels, {}, &IndexedLabel::address)) {
      std::ranges::stable_sort(knowledge.labels, {}, &IndexedLabel::address);
    }
    return knowledge;
  }

  std::string_view Title() const {
    return knowledge_.programName.empty() ? std::string_view("listing") : knowledge_.programName;
  }

  // Part of a line, without its end: held, or once the line is too long,
  // its first kLongestTokenisedLine characters written as a line and the
  // rest as it comes.
  void Continue(std::string_view part) {
    if (untokenised_) return PutUntokenised(part, false);
    if (held_.size() + part.size() <= kLongestTokenisedLine) {
      held_ += part;
      return;
    }
    const size_t room = kLongestTokenisedLine - held_.size();
    held_ += part.substr(0, room);
    StartLine(held_, false);
    held_.clear();
    untokenised_ = true;
    PutUntokenised(part.substr(room), false);
  }

  // The rest of a line, up to its line feed.
  void Finish(std::string_view part) {
    if (!untokenised_ &&
        held_.size() + WithoutCarriageReturn(part).size() > kLongestTokenisedLine) {
      Continue(part);
      part = {};
    }
    if (untokenised_) {
      PutUntokenised(part, true);
      untokenised_ = false;
    } else if (held_.empty()) {
      StartLine(WithoutCarriageReturn(part), false);
    } else {
      held_ += part;
      StartLine(WithoutCarriageReturn(held_), false);
      held_.clear();
    }
    EndLine();
    inLine_ = false;
  }

  static std::string_view WithoutCarriageReturn(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

  // Text of an overlong line as it comes: a carriage return at the end of
  // a part waits for what follows, as it belongs to the line end there.
  void PutUntokenised(std::string_view part, bool lineEnds) {
    if (carriageReturnHeld_ && (!part.empty() || !lineEnds)) {
      if (part.empty()) return;
      PutListingText(out_, "\r");
    }
    carriageReturnHeld_ = part.ends_with('\r');
    if (carriageReturnHeld_) part.remove_suffix(1);
    PutListingText(out_, part);
    if (lineEnds) carriageReturnHeld_ = false;
  }

  // The anchor of the line's address, the columns of the listing layout
  // and the statement with its comment; if `mayEnd`, also the end of the
  // line when that is quicker, and then returns true.
  bool StartLine(std::string_view line, bool mayEnd) {
    AnchorLine();
    pictureDue_ = PictureDueAt(lineAddress_);
    if (pictureDue_) mayEnd = false;
    const size_t start = StatementStart(line);
    listingLayout_ = start > 0;
    const std::string_view text = line.substr(start);
    lineLabel_ = Definition(text);
    if (lineLabel_ == nullptr && start <= kLongestKeptColumns) {
      if (const std::string_view page = statements_.Find(text); !page.empty()) {
        PutKeptLine(line.substr(0, start), page, mayEnd);
        return mayEnd;
      }
    }
    if (lineAnchored_) {
      Emit(out_, "<span id=\"");
      PutItemId(lineAddress_);
      Emit(out_, "\">");
    }
    if (start > 0) Span("p", line.substr(0, start));
    if (lineLabel_ != nullptr) {
      WriteStatement(line, start);
      return false;
    }
    const char* const from = out_.LineRoom();
    const uint64_t count = out_.PutCount();
    semicolonSeen_ = false;
    WriteStatement(line, start);
    const auto length = static_cast<size_t>(out_.PutCount() - count);
    // Kept unless the buffer was flushed on the way.
    if (!semicolonSeen_ && out_.LineRoom() - from == static_cast<std::ptrdiff_t>(length)) {
      statements_.Keep(text, std::string_view(from, length));
    }
    return false;
  }

  // The line's address gets its anchor on the first line that has it.
  void AnchorLine() {
    lineAnchored_ = lineAddress_ != kNoLineAddress && lineAddress_ > lastAnchored_;
    if (lineAnchored_) {
      lastAnchored_ = lineAddress_;
      MarkAnchored(lineAddress_);
    }
  }

  bool PictureDueAt(int64_t address) const {
    return nextSprite_ < knowledge_.sprites.size() && address != kNoLineAddress &&
           address >= knowledge_.sprites[nextSprite_].address;
  }

  static char* Put(std::string_view text, char* at) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }

  // Whether the statement of a shaped line was its page, as the statement
  // cache holds it once the line is written.
  void LearnShape(std::string_view line, uint16_t key) {
    if (inLine_ || StatementStart(line) != 0 || !DefinedName(line).empty() ||
        line.size() > StatementCache::kLongestPage) {
      return;
    }
    const std::string_view page = statements_.Find(line);
    if (page.empty()) return;
    if (shapes_.size() <= key) shapes_.resize(size_t{key} + 1, Shape::kUnknown);
    shapes_[key] = page == line ? Shape::kAsItStands : Shape::kMarkedUp;
  }

  // The page of a fixed line's statement, as the statement cache holds it
  // once the line is written: padded for PutKeptLine's blocks.
  void KeepFixedPage(std::string_view line, uint16_t key) {
    if (inLine_ || StatementStart(line) != 0 || !DefinedName(line).empty()) return;
    const std::string_view page = statements_.Find(line);
    if (page.empty() && !line.empty()) return;  // an empty line's page is empty
    if (fixedPages_.size() <= key) fixedPages_.resize(size_t{key} + 1);
    fixedPages_[key].assign(page);
    fixedPages_[key].append(kPagePadding, '\0');
  }

  // The columns of the listing layout that a line with a kept statement
  // may have, to be written at once with it.
  static constexpr size_t kLongestKeptColumns = 64;

  // The anchor, the columns (hex digits, dashes and blanks: nothing to
  // replace) and the kept page of the statement, straight into the buffer.
  [[gnu::always_inline]] void PutKeptLine(std::string_view columns, std::string_view page, bool withEnd) {
    static_assert(40 + kLongestKeptColumns + 32 + StatementCache::kLongestPage + 31 <=
                  OutputBuffer::kLineRoom);
    char* at = out_.LineRoom();
    const auto put = [&at](std::string_view text) {
      std::memcpy(at, text.data(), text.size());
      at += text.size();
    };
    if (lineAnchored_) {
      put("<span id=\"");
      at = ItemIdAt(at, lineAddress_);
      put("\">");
    }
    if (!columns.empty()) {
      put("<span class=\"p\">");
      put(columns);
      put("</span>");
    }
    // The page in blocks of 32 bytes: its slot has room for the last one's
    // overrun, and so has the buffer.
    for (size_t done = 0; done < page.size(); done += 32) std::memcpy(at + done, page.data() + done, 32);
    at += page.size();
    if (withEnd) put(lineAnchored_ ? std::string_view("</span>\n") : std::string_view("\n"));
    out_.CommitLine(at);
  }

  // "a0123"; a label may have that name, and then the item's id is
  // "a0123-", as no label name holds a "-".
  [[gnu::always_inline]] char* ItemIdAt(char* at, int64_t address) const {
    if (address >= 0 && address <= 0xFFFF) [[likely]] {
      *at = 'a';
      at = HexDigitsAt(at + 1, static_cast<uint16_t>(address));
    } else {
      const Hex id("a", address);
      at = std::copy(id.text().begin(), id.text().end(), at);
    }
    if (!idNames_.empty() && std::ranges::binary_search(idNames_, address)) *at++ = '-';
    return at;
  }

  void EndLine() {
    if (lineAnchored_) Emit(out_, "</span>");
    if (pictureDue_ && lineLabel_ == nullptr) WriteSprites();
    Emit(out_, '\n');
    if (lineLabel_ != nullptr) WriteReferrers(*lineLabel_);
  }

  // The label whose first label line this is, or null.
  const IndexedLabel* Definition(std::string_view statement) {
    const NameTable::Entry* entry = names_.Find(DefinedName(statement));
    if (entry == nullptr || entry->kind != NameTable::Kind::kLabel || defined_[entry->label]) {
      return nullptr;
    }
    defined_[entry->label] = true;
    return &knowledge_.labels[entry->label];
  }

  void PutItemId(int64_t address) {
    std::array<char, 20> id;
    Emit(out_, std::string_view(id.data(), static_cast<size_t>(ItemIdAt(id.data(), address) - id.data())));
  }

  // The addresses whose item id ("a0123") is the name of a label, sorted.
  static std::vector<int64_t> IdNames(std::span<const IndexedLabel> labels) {
    std::vector<int64_t> addresses;
    for (const IndexedLabel& label : labels) {
      const std::string_view name = label.name;
      if (name.size() < 5 || name.size() > 17 || name[0] != 'a' || (name.size() > 5 && name[1] == '0')) {
        continue;
      }
      if (!std::ranges::all_of(name.substr(1), IsLowerHex)) continue;
      uint64_t value = 0;
      std::from_chars(name.data() + 1, name.data() + name.size(), value, 16);
      addresses.push_back(static_cast<int64_t>(value));
    }
    std::ranges::sort(addresses);
    return addresses;
  }

  // The statement and its comment, from `at` of the line on: tokens that
  // carry a tag are written as they come, the text between them in runs.
  void WriteStatement(std::string_view line, size_t at) {
    if (lineLabel_ != nullptr) {
      Emit(out_, "<span class=\"l\" id=\"");
      Emit(out_, lineLabel_->name);
      Emit(out_, "\">");
      at += Span("", line.substr(at, lineLabel_->name.size()));
      Emit(out_, "</span>");
    }
    Statement statement{line, at, at};
    OpcodeColumn column(lineAddress_);
    while (statement.at < line.size()) {
      const size_t from = statement.at;
      switch (kTokenClasses[static_cast<unsigned char>(line[from])]) {
        case TokenClass::kPlain: statement.at = PlainEnd(line, from + 1); break;
        case TokenClass::kEscaped:
          statement.escaped = true;
          ++statement.at;
          break;
        case TokenClass::kSymbol: WriteSymbol(statement); break;
        case TokenClass::kNumber: statement.at += SymbolPartLength(line, from); break;
        case TokenClass::kPrefixed: statement.at += 1 + SymbolPartLength(line, from + 1); break;
        case TokenClass::kHash:
          // The include lines name files, not labels.
          if (line.substr(from).starts_with("#include")) {
            statement.escaped = true;
            statement.at = line.size();
          } else {
            statement.at = from + 1 + SymbolPartLength(line, from + 1);
          }
          break;
        case TokenClass::kQuote: WriteString(statement, StringLength(line, from)); break;
        case TokenClass::kApostrophe:
          // A character in single quotes, as the byte comments write it ('"').
          if (line.size() >= from + 3 && line[from + 2] == '\'') {
            WriteString(statement, 3);
          } else {
            ++statement.at;
          }
          break;
        case TokenClass::kSemicolon:
          semicolonSeen_ = true;
          if (column.StartsAt(line, from)) return WriteOpcodeColumn(statement);
          OpenComment(statement);
          break;
      }
    }
    Flush(statement);
    if (statement.inComment) Emit(out_, "</span>");
  }

  // Where a run of the characters that are tokens of their own and carry
  // no tag ends.
  static size_t PlainEnd(std::string_view line, size_t at) {
    while (at < line.size() &&
           kTokenClasses[static_cast<unsigned char>(line[at])] == TokenClass::kPlain) {
      ++at;
    }
    return at;
  }

  // The text of the statement not yet written, up to the token at hand.
  [[gnu::always_inline]] void Flush(const Statement& statement) {
    const std::string_view text =
        statement.line.substr(statement.written, statement.at - statement.written);
    if (statement.escaped) return PutListingText(out_, text);
    Emit(out_, text);
  }

  // A name: a label links to it, a constant and a TI-85 name carry their
  // meaning in a title; any other is plain text.
  void WriteSymbol(Statement& statement) {
    const size_t length = SymbolPartLength(statement.line, statement.at);
    const std::string_view name = statement.line.substr(statement.at, length);
    const NameTable::Entry* entry = names_.Find(name);
    if (entry != nullptr && entry->kind != NameTable::Kind::kEquate) {
      Flush(statement);
      WriteName(*entry);
      statement.written = statement.at + length;
    } else if (const int32_t value = ConstantValue(name); value >= 0) {
      Flush(statement);
      Abbreviation(name, Hex("$", value).text());
      statement.written = statement.at + length;
    }
    statement.at += length;
  }

  void WriteString(Statement& statement, size_t length) {
    Flush(statement);
    statement.at += Span("s", statement.line.substr(statement.at, length));
    statement.written = statement.at;
  }

  void WriteOpcodeColumn(const Statement& statement) {
    Flush(statement);
    if (statement.inComment) Emit(out_, "</span>");
    Span("o", statement.line.substr(statement.at));
  }

  // The comment runs to the end of the line.
  void OpenComment(Statement& statement) {
    if (!statement.inComment) {
      Flush(statement);
      Emit(out_, "<span class=\"c\">");
      statement.inComment = true;
      statement.written = statement.at;
    }
    ++statement.at;
  }

  // The opcode column of the O layout starts "; 0012 " with the line's
  // address: nothing in it is a name. The mark is made at the line's first
  // semicolon.
  class OpcodeColumn {
   public:
    explicit OpcodeColumn(int64_t address) : address_(address) {}
    bool StartsAt(std::string_view line, size_t at) {
      if (address_ == kNoLineAddress) return false;
      if (!mark_) mark_.emplace("; ", address_ & 0xFFFF);
      const std::string_view rest = line.substr(at);
      return rest.starts_with(mark_->text()) && rest.size() > 6 && rest[6] == ' ';
    }

   private:
    int64_t address_;
    std::optional<Hex> mark_;
  };

  // The value of the constant that the name is, or -1.
  int32_t ConstantValue(std::string_view name) const {
    if (name[0] != 'C') return -1;
    const int64_t number = ConstantNumber(name);
    if (number < 0 || static_cast<size_t>(number) >= knowledge_.constantValues.size()) return -1;
    return knowledge_.constantValues[static_cast<size_t>(number)];
  }

  // A label's name links to it, a TI-85 name carries its meaning in a
  // title (as a constant its value: a label of a map may be named like one,
  // and then is the label).
  void WriteName(const NameTable::Entry& entry) {
    if (entry.kind == NameTable::Kind::kMeaning) return Abbreviation(entry.name, entry.meaning);
    Emit(out_, "<a href=\"#");
    Emit(out_, entry.name);
    Emit(out_, "\">");
    Emit(out_, entry.name);
    Emit(out_, "</a>");
  }

  void Abbreviation(std::string_view name, std::string_view title) {
    Emit(out_, "<abbr title=\"");
    PutListingText(out_, title);
    Emit(out_, "\">");
    Emit(out_, name);
    Emit(out_, "</abbr>");
  }

  // The text, in a span of the class unless that is empty; returns the
  // text's length.
  size_t Span(std::string_view cls, std::string_view text) {
    if (!cls.empty()) {
      Emit(out_, "<span class=\"");
      Emit(out_, cls);
      Emit(out_, "\">");
    }
    PutListingText(out_, text);
    if (!cls.empty()) Emit(out_, "</span>");
    return text.size();
  }

  // After a label line: every statement that refers to the label, as
  // comment lines of links back, at most kReferrerLineWidth columns wide.
  void WriteReferrers(const IndexedLabel& label) {
    if (label.referrers.empty() && label.moreReferrers == 0) return;
    const size_t indent = listingLayout_ ? 20 : 4;
    const std::string start = std::string(indent, ' ') + "; used at ";
    next_ = std::string(indent, ' ') + ";         ";
    Emit(out_, "<span class=\"r\">");
    Emit(out_, start);
    column_ = start.size();
    for (size_t i = 0; i < label.referrers.size(); ++i) {
      const std::string text = ReferrerText(label.referrers[i]);
      Separate(i == 0 ? "" : ", ", text.size());
      WriteReferrer(label.referrers[i], text);
    }
    if (label.moreReferrers != 0) {
      const std::string more = label.referrers.empty()
                                   ? std::to_string(label.moreReferrers) + " places"
                                   : "and " + std::to_string(label.moreReferrers) + " more";
      Separate(label.referrers.empty() ? "" : " ", more.size());
      Emit(out_, more);
    }
    Emit(out_, "\n</span>");
  }

  // The separator before an item of the given width, or the start of a
  // new comment line when the item would run past the width.
  void Separate(std::string_view separator, size_t width) {
    if (!separator.empty() && column_ + separator.size() + width > kReferrerLineWidth) {
      Emit(out_, separator.starts_with(',') ? ",\n" : "\n");
      Emit(out_, next_);
      column_ = next_.size();
    } else {
      Emit(out_, separator);
      column_ += separator.size();
    }
    column_ += width;
  }

  // A link to the line of the referring statement.
  void WriteReferrer(int64_t address, std::string_view text) {
    Emit(out_, "<a href=\"#");
    PutItemId(address);
    Emit(out_, "\" title=\"");
    Emit(out_, Hex("$", address).text());
    Emit(out_, "\">");
    Emit(out_, text);
    Emit(out_, "</a>");
  }

  // The nearest label at or before the address and the distance from it
  // ("Draw+3"), or the address when no label comes before it.
  std::string ReferrerText(int64_t address) const {
    const auto after =
        std::ranges::upper_bound(knowledge_.labels, address, {}, &IndexedLabel::address);
    if (after == knowledge_.labels.begin()) return std::string(Hex("$", address).text());
    const IndexedLabel& label = *(after - 1);
    if (label.address == address) return label.name;
    return label.name + '+' + std::to_string(address - label.address);
  }

  void MarkAnchored(int64_t address) {
    if (address >= 0 && address <= 0xFFFF) {
      anchored_[static_cast<size_t>(address) >> 6] |= uint64_t{1} << (address & 63);
    }
  }
  bool Anchored(int64_t address) const {
    return address >= 0 && address <= 0xFFFF &&
           (anchored_[static_cast<size_t>(address) >> 6] >> (address & 63) & 1) != 0;
  }

  // The sprites that start at the line's address, drawn after its text;
  // those passed without a line of their own are left out.
  void WriteSprites() {
    const std::vector<PageSprite>& sprites = knowledge_.sprites;
    while (nextSprite_ < sprites.size() && sprites[nextSprite_].address <= lineAddress_) {
      const PageSprite& sprite = sprites[nextSprite_++];
      if (sprite.address == lineAddress_) WriteSprite(sprite);
    }
  }

  // An SVG of the sprite: one square a pixel, a path of the runs of set
  // bits row by row, three screen pixels a pixel.
  void WriteSprite(const PageSprite& sprite) {
    const size_t rowBytes = static_cast<size_t>(sprite.width / 8);
    const size_t rows = sprite.bytes.size() / rowBytes;
    if (rows == 0) return;
    const auto number = [this](size_t value) { Emit(out_, std::to_string(value)); };
    const auto width = static_cast<size_t>(sprite.width);
    // "sprite-a00e0": no label name holds a "-".
    Emit(out_, "<svg class=\"sprite\" id=\"sprite-");
    Emit(out_, Hex("a", sprite.address).text());
    Emit(out_, "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"sprite ");
    number(width);
    Emit(out_, " by ");
    number(rows);
    Emit(out_, "\" width=\"");
    number(3 * width);
    Emit(out_, "\" height=\"");
    number(3 * rows);
    Emit(out_, "\" viewBox=\"0 0 ");
    number(width);
    Emit(out_, " ");
    number(rows);
    Emit(out_, "\" shape-rendering=\"crispEdges\"><path fill=\"#1d1d1d\" d=\"");
    for (size_t row = 0; row < rows; ++row) {
      size_t run = width;  // the first set pixel of the run at hand; width: none
      for (size_t x = 0; x <= width; ++x) {
        const bool set = x < width && (sprite.bytes[row * rowBytes + x / 8] >> (7 - x % 8) & 1) != 0;
        if (set && run == width) run = x;
        if (set || run == width) continue;
        Emit(out_, "M");
        number(run);
        Emit(out_, " ");
        number(row);
        Emit(out_, "h");
        number(x - run);
        Emit(out_, "v1h-");
        number(x - run);
        Emit(out_, "z");
        run = width;
      }
    }
    Emit(out_, "\"/></svg>");
  }

  // A link to the label's line, or to the item's where the label has none.
  void WriteLink(std::string_view name, int64_t address, bool labelLine) {
    if (labelLine) {
      Emit(out_, "<a href=\"#");
      Emit(out_, name);
    } else {
      Emit(out_, "<a href=\"#");
      PutItemId(address);
    }
    Emit(out_, "\">");
    Emit(out_, name);  // a label's name: symbol characters only
    Emit(out_, "</a>");
  }

  enum class LabelGroup : uint8_t { kRoutine, kCode, kData, kString };

  static bool IsStrings(BlockType type) {
    return type == BlockType::kText || type == BlockType::kZeroString || type == BlockType::kLengthString;
  }

  // Per label (in address order): whether it lies in a run of strings;
  // the runs in address order too, walked once.
  static std::vector<bool> LabelsInStrings(const ListingIndex& index, std::span<const IndexedLabel> labels) {
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (const IndexedBlock& block : index.dataBlocks) {
      if (IsStrings(block.type)) runs.emplace_back(block.first, block.end);
    }
    std::ranges::sort(runs);
    std::vector<bool> inStrings(labels.size(), false);
    size_t run = 0;
    int64_t reach = -1;  // the end of the runs that start at or before the label
    for (size_t i = 0; i < labels.size(); ++i) {
      while (run < runs.size() && runs[run].first <= labels[i].address) reach = std::max(reach, runs[run++].second);
      inStrings[i] = labels[i].address < reach;
    }
    return inStrings;
  }

  // Every label that has a label line, by kind, with its address.
  void WriteIndex(const ListingIndex& index) {
    constexpr std::array<std::string_view, 4> kHeadings = {"Routines", "Code labels", "Data", "Strings"};
    std::array<std::vector<size_t>, 4> groups;
    const std::vector<bool> inStrings = LabelsInStrings(index, knowledge_.labels);
    for (size_t i = 0; i < knowledge_.labels.size(); ++i) {
      const IndexedLabel& label = knowledge_.labels[i];
      if (!defined_[i]) continue;
      const LabelGroup group = label.code ? (label.routine ? LabelGroup::kRoutine : LabelGroup::kCode)
                               : inStrings[i]  ? LabelGroup::kString
                                               : LabelGroup::kData;
      groups[static_cast<size_t>(group)].push_back(i);
    }
    Emit(out_, "<nav id=\"index\">\n<h2>Index</h2>\n");
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].empty()) continue;
      Emit(out_, "<h3>");
      Emit(out_, kHeadings[g]);
      Emit(out_, "</h3>\n<ul class=\"index\">\n");
      for (const size_t i : groups[g]) {
        const IndexedLabel& label = knowledge_.labels[i];
        Emit(out_, "<li>");
        WriteLink(label.name, label.address, true);
        Emit(out_, " <span class=\"addr\">");
        Emit(out_, Hex("$", label.address).text());
        Emit(out_, "</span></li>\n");
      }
      Emit(out_, "</ul>\n");
    }
    Emit(out_, "</nav>\n");
  }

  struct MapRange {
    int64_t first = 0;
    int64_t end = 0;
    std::string_view kind;  // code, data, strings, unreached
  };

  // The image as ranges: the listing's data runs and the map's data blocks
  // (strings apart), code between them, and from a label of code that nothing reaches to the
  // next reached routine, unreached code.
  static std::vector<MapRange> MapRanges(const ListingIndex& index, std::span<const IndexedLabel> labels) {
    std::vector<MapRange> ranges;
    const auto add = [&](int64_t first, int64_t end, std::string_view kind) {
      if (end <= first) return;
      if (!ranges.empty() && ranges.back().kind == kind && ranges.back().end == first) {
        ranges.back().end = end;
      } else {
        ranges.push_back({first, end, kind});
      }
    };
    // The code ranges come in address order: the labels are walked once.
    size_t next = 0;
    const auto addCode = [&](int64_t first, int64_t end) {
      bool unreached = false;
      while (next < labels.size() && labels[next].address < first) ++next;
      for (; next < labels.size() && labels[next].address < end; ++next) {
        const IndexedLabel& label = labels[next];
        if (!label.code) continue;
        if (!label.unreached && !label.routine) continue;
        add(first, label.address, unreached ? "unreached" : "code");
        first = label.address;
        unreached = label.unreached;
      }
      add(first, end, unreached ? "unreached" : "code");
    };
    int64_t at = index.firstAddress;
    for (const IndexedBlock& block : index.dataBlocks) {
      if (block.type == BlockType::kCode || block.end <= at) continue;
      addCode(at, block.first);
      add(std::max(at, block.first), block.end, IsStrings(block.type) ? "strings" : "data");
      at = block.end;
    }
    addCode(at, index.endAddress);
    return ranges;
  }

  void WriteMemoryMap(const ListingIndex& index) {
    Emit(out_, "<section id=\"memory-map\">\n<h2>Memory map</h2>\n<table class=\"map\">\n");
    for (const MapRange& range : MapRanges(index, knowledge_.labels)) {
      // The row up to its label, straight into the buffer: short pieces
      // of bounded length.
      char* at = Put("<tr class=\"", out_.LineRoom());
      at = Put("\"><td>", Put(range.kind, at));
      const bool linked = Anchored(range.first);
      if (linked) at = Put("\">", ItemIdAt(Put("<a href=\"#", at), range.first));
      at = Put(Hex("$", range.first).text(), at);
      *at++ = '-';
      at = Put(Hex("$", range.end - 1).text(), at);
      if (linked) at = Put("</a>", at);
      at = Put("</td><td>", Put(range.kind, Put("</td><td class=\"k\">", at)));
      at = std::to_chars(at, at + 24, range.end - range.first).ptr;
      out_.CommitLine(Put(" bytes</td><td>", at));
      const auto label = std::ranges::lower_bound(knowledge_.labels, range.first, {}, &IndexedLabel::address);
      if (label != knowledge_.labels.end() && label->address == range.first &&
          defined_[static_cast<size_t>(label - knowledge_.labels.begin())]) {
        WriteLink(label->name, label->address, true);
      }
      Emit(out_, "</td></tr>\n");
    }
    Emit(out_, "</table>\n</section>\n");
  }

  OutputBuffer& out_;
  PageKnowledge knowledge_;
  NameTable names_;
  std::vector<bool> defined_;  // per label: its first label line is written
  std::vector<int64_t> idNames_;
  int64_t lastAnchored_ = kNoLineAddress;
  // The line at hand.
  bool inLine_ = false;
  int64_t lineAddress_ = kNoLineAddress;
  std::string held_;         // its text, until its end comes
  bool untokenised_ = false; // too long to hold: the rest is written as it comes
  bool carriageReturnHeld_ = false;
  bool lineAnchored_ = false;
  bool listingLayout_ = false;
  const IndexedLabel* lineLabel_ = nullptr;
  bool semicolonSeen_ = false;  // in the statement being written
  bool pictureDue_ = false;     // the line is at or past the next sprite's address
  size_t nextSprite_ = 0;
  // bit a: a line anchors the address a (of the first 64 KiB)
  std::vector<uint64_t> anchored_ = std::vector<uint64_t>(0x10000 / 64, 0);
  StatementCache statements_;
  // By FixedLine's key: the page of its statement and kPagePadding bytes.
  static constexpr size_t kPagePadding = 31;
  inline static const std::string kNoPage;
  std::vector<std::string> fixedPages_;
  // By ShapedLine's key: whether the statements of the shape are their page.
  enum class Shape : uint8_t { kUnknown, kAsItStands, kMarkedUp };
  std::vector<Shape> shapes_;
  // The list of referrers being written.
  std::string next_;
  size_t column_ = 0;
};

HtmlPageWriter::HtmlPageWriter(OutputBuffer& out, PageKnowledge knowledge)
    : page_(std::make_unique<Page>(out, std::move(knowledge))) {}
HtmlPageWriter::~HtmlPageWriter() = default;
void HtmlPageWriter::Begin() { page_->Begin(); }
void HtmlPageWriter::Text(int64_t address, std::string_view text) { page_->Text(address, text); }
void HtmlPageWriter::Line(int64_t address, std::string_view line) { page_->Line(address, line); }
void HtmlPageWriter::FixedLine(int64_t address, std::string_view line, uint16_t key) {
  page_->FixedLine(address, line, key);
}
void HtmlPageWriter::ShapedLine(int64_t address, std::string_view line, uint16_t key) {
  page_->ShapedLine(address, line, key);
}
void HtmlPageWriter::End() { page_->End(); }
void HtmlPageWriter::End(const ListingIndex& index) { page_->End(index); }
void HtmlPageWriter::Learn(PageKnowledge knowledge) { page_->Learn(std::move(knowledge)); }

}  // namespace velkor
