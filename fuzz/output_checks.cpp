/*
 * Works out from the input file and the options what a run must have printed, parses the printed
 * text back into items and compares the two. CheckLayout runs the stages in order: the expected
 * header and address range, the split into label lines and statements, then, for the listing
 * layout, addresses and bytes against the file, and last the generated names against their
 * definitions. Parsing also brings statements of different layouts to one form, so that
 * CheckSameLines can compare them as text.
 */
#include "output_checks.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace velkor::fuzz {

namespace {

// Where the first item lies, worked out from the file and the options.
struct Expected {
  std::string header;  // every line up to and including the description
  // File offset and printed address of the same item. They differ in a ZShell file read without a
  // start offset, where address 0 is the start of the description.
  int64_t firstOffset = 0;
  int64_t firstAddress = 0;
  int64_t endAddress = 0;  // first address past the range or the file
  bool anyItem = false;
};

// Bytes outside the file read as 0, so an item that runs past the end can still be compared.
uint8_t ByteAt(Bytes file, int64_t offset) {
  return offset >= 0 && offset < static_cast<int64_t>(file.size())
             ? file[static_cast<size_t>(offset)]
             : 0;
}

// Keeps the low 32 bits as a signed number: 2147483648 becomes -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

Expected Work(bool zshell, Bytes file, const Options& o, bool listingLayout) {
  const auto size = static_cast<int64_t>(file.size());
  Expected x;
  int64_t so = o.startOffset;
  if (zshell && o.startOffset == 0) {
    // How much of the two-byte length word the file still has. A file of 56 bytes gives one byte,
    // which is then the whole word.
    const int64_t delivered = std::clamp<int64_t>(size - 55, 0, 2);
    const int64_t w = ByteAt(file, 55) | (delivered == 2 ? ByteAt(file, 56) << 8 : 0);
    so = Wrap(55 + delivered + 7 + w);
  }
  const int64_t e = o.endOffset != 0 ? o.endOffset : size - (zshell ? 3 : 0);
  // Turns the end offset into an address. In a ZShell file of 200 bytes whose length word is 12,
  // so is 55 + 2 + 7 + 12 = 76 and the end is 197 - 76 = 121. Where so is the start offset itself,
  // the two cancel out.
  const int32_t rangeEnd = Wrap(e + o.startOffset - so);
  const int64_t pc0 = o.startOffset > 0 ? o.startOffset : 0;
  // The listing layout puts an address before the directives, but not before the .org line.
  const std::string prefix = listingLayout ? "0000" : "";
  if (o.constants) x.header += prefix + "    #include OUT.INC\r\n";
  x.header += prefix + "    #include ti-85.h\r\n";
  x.header += "    .org    0\r\n";
  int64_t length = 0;  // description bytes delivered
  int64_t fetches = 0;
  if (!o.skipDescription) {
    x.header += prefix + "    .db     \"";
    while (so + length >= 0 && so + length < size && ByteAt(file, so + length) != 0) {
      const uint8_t b = ByteAt(file, so + length);
      // A quote leaves the string and is written as its number: a"b comes out as "a",34,"b",0.
      x.header += b == '"' || b == '\'' ? "\"," + std::to_string(b) + ",\""
                                        : std::string(1, static_cast<char>(b));
      ++length;
    }
    // The zero byte; a fetch at the end of the file delivers nothing but
    // still moves pc.
    fetches = length + 1;
    if (so + length >= 0 && so + length < size) ++length;
    x.header += "\",0\r\n";
  }
  // A 14-byte description at 76 with its zero gives offset 91 and address 15. If the file ends
  // before the zero, the address moves one step further than the offset.
  x.firstOffset = so + length;
  x.firstAddress = pc0 + fetches;
  // The file's end, shifted by the same distance: with 200 bytes, 200 - (91 - 15) = 124, so the
  // range end of 121 is the nearer one.
  const int64_t fileEndAddress = size - (x.firstOffset - x.firstAddress);
  x.endAddress = std::min<int64_t>(rangeEnd, fileEndAddress);
  x.anyItem = x.firstOffset >= 0 && x.firstOffset < size;
  return x;
}

// The lines are views into text, which must outlive them. A final CR LF adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find("\r\n");
    Check(end != std::string_view::npos, "a line without CR LF", text);
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

// Lower case only; HexValue relies on it, and on being given two digits.
bool IsHex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }

int HexValue(std::string_view two) {
  const auto digit = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'a' + 10; };
  return digit(two[0]) * 16 + digit(two[1]);
}

std::string TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string TrimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// "aaaa hh hh ... ": the address and the bytes; returns the prefix length.
size_t ParsePre(std::string_view s, Item& item) {
  Check(s.size() >= 5 && IsHex(s[0]) && IsHex(s[1]) && IsHex(s[2]) && IsHex(s[3]) && s[4] == ' ',
        "no address prefix", s);
  item.address = HexValue(s.substr(0, 2)) * 256 + HexValue(s.substr(2, 2));
  size_t p = 5;
  // Two digits and a blank per byte: two bytes end the prefix at 5 + 6 = 11. Padding breaks the
  // pattern and stops the loop.
  while (p + 3 <= s.size() && IsHex(s[p]) && IsHex(s[p + 1]) && s[p + 2] == ' ') {
    item.bytes.push_back(static_cast<uint8_t>(HexValue(s.substr(p, 2))));
    p += 3;
  }
  Check(!item.bytes.empty(), "a code line without bytes", s);
  return p;
}

// A data byte: ".db $hh" and nothing but its character after it. A form
// that is written as its bytes (".db $ed,$4c ; NEG") is a statement.
bool IsDataByte(std::string_view s) {
  // The digits stand at 9 and 10, so a comma at 11 means more bytes follow.
  return s.starts_with(".db     $") && (s.size() <= 11 || s[11] != ',');
}

// A statement "out post" or a data byte ".db $hh ; 'c'" of the plain and
// listing layouts.
void ParseStatement(std::string_view s, Item& item) {
  item.isCode = true;
  if (IsDataByte(s)) {
    Check(s.size() >= 11 && IsHex(s[9]) && IsHex(s[10]), "a bad data-byte line", s);
    const int b = HexValue(s.substr(9, 2));
    const std::string comment = b >= 32 ? std::string(" ; '") + static_cast<char>(b) + "'" : "";
    Check(s.substr(11) == comment, "a bad data-byte comment", s);
    // The character comment is checked and then dropped, as in the opcode layout, so the texts
    // match.
    item.text = std::string(s.substr(0, 11));
    return;
  }
  const size_t semicolon = s.find(';');
  // The padding before a comment shrinks to one blank, so its width plays no part in comparisons.
  item.text = TrimRight(s.substr(0, semicolon));
  if (semicolon != std::string_view::npos) item.text += " " + std::string(s.substr(semicolon));
}

// Leaves isCode alone, which is how later steps tell a label from a statement, and keeps the colon
// in the text.
bool ParseLabelLine(std::string_view s, Item& item) {
  for (const std::string_view name : {"Label", "Data"}) {
    if (s.starts_with(name) && s.ends_with(":")) {
      item.text = std::string(s);
      return true;
    }
  }
  return false;
}

// The lines between the header and the closing line of the plain or opcode
// layout: label lines come as an empty line and the name.
std::vector<Item> ParseIndented(const std::vector<std::string_view>& body, bool opcode) {
  std::vector<Item> items;
  for (size_t i = 0; i < body.size(); ++i) {
    Item item;
    if (body[i].empty()) {
      Check(i + 1 < body.size() && ParseLabelLine(body[i + 1], item),
            "an empty line without a label", body[i]);
      ++i;
      items.push_back(item);
      continue;
    }
    Check(body[i].starts_with("    "), "a statement without indentation", body[i]);
    std::string_view s = body[i].substr(4);
    // The plain layout shows neither address nor bytes, so the item keeps its defaults for them.
    if (!opcode) {
      ParseStatement(s, item);
      items.push_back(item);
      continue;
    }
    const size_t semicolon = s.find("; ");
    Check(semicolon != std::string_view::npos && semicolon >= 35, "no opcode column", s);
    const std::string out = TrimRight(s.substr(0, semicolon));
    std::string_view rest = s.substr(semicolon + 2);
    const size_t preLength = ParsePre(rest, item);
    std::string_view after = rest.substr(preLength);
    if (out.starts_with(".db     $") && out.size() == 11 && item.bytes.size() == 1) {
      item.isCode = true;
      item.text = out;
      const uint8_t b = item.bytes[0];
      std::string tail;
      // A byte below 32 has nothing after the prefix, not even padding. For 0x41 the prefix is 8
      // wide, so 12 blanks and 'A' follow.
      if (b >= 32)
        tail = std::string(preLength < 20 ? 20 - preLength : 0, ' ') + "'" + static_cast<char>(b) +
               "'";
      Check(after == tail && HexValue(out.substr(9, 2)) == b, "a bad opcode data-byte line", s);
      items.push_back(item);
      continue;
    }
    // For the bytes 21 41 00 the prefix is 14 wide, so 6 blanks come first, then '!' and 'A' with
    // a blank after each, then 3 blanks for the 00.
    std::string characters(preLength < 20 ? 20 - preLength : 0, ' ');
    for (const uint8_t b : item.bytes) {
      characters += b < 32 ? std::string("   ") : std::string("'") + static_cast<char>(b) + "' ";
    }
    Check(after.starts_with(characters), "a bad character column", s);
    const std::string comment = TrimLeft(after.substr(characters.size()));
    item.isCode = true;
    item.text = comment.empty() ? out : out + " " + comment;
    items.push_back(item);
  }
  return items;
}

std::vector<Item> ParseListing(const std::vector<std::string_view>& body) {
  std::vector<Item> items;
  for (const std::string_view line : body) {
    Item item;
    Check(line.size() > 5, "a short listing line", line);
    const std::string_view after = line.substr(5);
    // A label line has dashes where the bytes would be; the address before them is compared in
    // CheckBytes.
    if (after.starts_with("------ ") || after.starts_with("-- ")) {
      Check(ParseLabelLine(after.substr(after.find(' ') + 1), item), "a bad label line", line);
      item.address = HexValue(line.substr(0, 2)) * 256 + HexValue(line.substr(2, 2));
      items.push_back(item);
      continue;
    }
    const size_t preLength = ParsePre(line, item);
    // The field ends at column 20, which leaves room for five bytes: 5 + 5 * 3 = 20.
    Check(preLength <= 20, "a byte column wider than its field", line);
    Check(line.substr(preLength, 20 - preLength).find_first_not_of(' ') == std::string_view::npos,
          "the byte column is not filled with blanks", line);
    ParseStatement(line.substr(20), item);
    if (IsDataByte(item.text)) {
      Check(item.bytes.size() == 1 && HexValue(item.text.substr(9, 2)) == item.bytes[0],
            "a data-byte line whose byte column differs", line);
    }
    items.push_back(item);
  }
  return items;
}

Parsed ParseLayout(const Output& out, const Expected& x, Layout layout) {
  Check(out.status == RunStatus::kCompleted, "the run did not complete");
  Check(out.listing.starts_with(x.header), "the header", out.listing.substr(0, 400));
  std::vector<std::string_view> body = Lines(std::string_view(out.listing).substr(x.header.size()));
  Check(!body.empty(), "no closing line");
  Parsed p;
  p.closing = std::string(body.back());
  body.pop_back();
  p.items = layout == Layout::kListing ? ParseListing(body)
                                       : ParseIndented(body, layout == Layout::kOpcode);
  return p;
}

// The byte columns are the file from the first decoded offset on, and the
// pass stops at the first item that starts at or past the end.
void CheckBytes(const Parsed& p, const Expected& x, Bytes file) {
  // Kept in 64 bits and not wrapped, so range checks still work past 0xFFFF; printed addresses are
  // compared by their low 16 bits.
  int64_t address = x.firstAddress;
  int64_t offset = x.firstOffset;
  int codeItems = 0;
  int pendingLabelAddress = -1;
  for (const Item& item : p.items) {
    if (!item.isCode) {
      Check(item.address == (address & 0xFFFF), "a label line at another address", item.text);
      pendingLabelAddress = item.address;
      continue;
    }
    // The first item is exempt, as one is expected even when the range is empty.
    Check(codeItems == 0 || address < x.endAddress, "an item past the end of the range", item.text);
    Check(item.address == (address & 0xFFFF), "an item at the wrong address", item.text);
    for (const uint8_t b : item.bytes) {
      Check(b == ByteAt(file, offset), "a byte column that is not the input", item.text);
      ++address;
      ++offset;
    }
    ++codeItems;
    pendingLabelAddress = -1;
  }
  Check(pendingLabelAddress == -1, "a label line with nothing after it");
  Check(x.anyItem == (codeItems > 0), "items where the file has none, or none where it has some");
  // The last item may run over the end: with an end of 121, an item of 3 bytes at 120 passes, a
  // further one at 123 does not.
  if (x.anyItem) Check(address >= x.endAddress, "the pass stopped before the end of the range");
  char closing[32];
  std::snprintf(closing, sizeof closing, "%04x                .end",
                static_cast<unsigned>(address & 0xFFFF));
  Check(p.closing == closing, "the closing line", p.closing);
}

// Every generated name that an operand uses has a definition.
// The value a name stands for: the address of its label line, or the value
// of its include line.
std::map<std::string, int> Definitions(const Parsed& p, const Output& out) {
  std::map<std::string, int> defined;
  for (const Item& item : p.items) {
    // The colon is cut off. Label lines get an address in the listing layout alone; in the others
    // just the name counts.
    if (!item.isCode) defined[item.text.substr(0, item.text.size() - 1)] = item.address;
  }
  for (const std::string_view line : Lines(out.include)) {
    const size_t eq = line.find(" = $");
    // For Const0 = $1234, eq is 6 and the length 14: four characters of separator and four digits.
    Check(line.starts_with("Const") && eq != std::string_view::npos && line.size() == eq + 8,
          "a bad include line", line);
    const std::string_view hex = line.substr(eq + 4);
    Check(std::all_of(hex.begin(), hex.end(), IsHex), "a bad include value", line);
    defined[std::string(line.substr(0, eq))] =
        HexValue(hex.substr(0, 2)) * 256 + HexValue(hex.substr(2));
  }
  return defined;
}

// The word operand that a name replaces: the last two bytes, or for a
// relative jump (two bytes in all) its target.
int OperandWord(const Item& item) {
  const std::vector<uint8_t>& b = item.bytes;
  // The displacement is signed and counts from the next instruction: 18 fe at 0x0100 gives 0x0102
  // - 2 = 0x0100.
  if (b.size() == 2) return (item.address + 2 + static_cast<int8_t>(b[1])) & 0xFFFF;
  // Low byte first: cd 34 12 gives 0x1234. Counting from the end skips any prefix.
  return b[b.size() - 2] | b[b.size() - 1] << 8;
}

// The LabelN, DataN and ConstN in a statement.
std::vector<std::string> NamesIn(const std::string& s) {
  std::vector<std::string> names;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 'L' && s[i] != 'D' && s[i] != 'C') continue;
    // A letter, digit or underscore in front makes it the tail of a longer word, such as MyLabel1.
    if (i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_')) continue;
    for (const std::string_view kind : {"Label", "Data", "Const"}) {
      if (s.compare(i, kind.size(), kind) != 0) continue;
      size_t j = i + kind.size();
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j > i + kind.size()) names.push_back(s.substr(i, j - i));
    }
  }
  return names;
}

// Every name is defined, only under the options that allow it, and (where
// the layout shows the bytes) stands for the operand it replaces.
void CheckNames(const Parsed& p, const Output& out, const Options& o, bool withBytes) {
  const std::map<std::string, int> defined = Definitions(p, out);
  for (const Item& item : p.items) {
    if (!item.isCode) continue;
    const std::vector<std::string> names = NamesIn(item.text);
    Check(names.size() <= 1, "two names in one statement", item.text);
    for (const std::string& name : names) {
      const auto found = defined.find(name);
      Check(found != defined.end(), "a name used but not defined", item.text);
      Check(!name.starts_with("Data") || o.dataLabels, "a data name without option R", item.text);
      Check(!name.starts_with("Const") || o.constants, "a constant name under option N", item.text);
      if (withBytes) {
        // The size test comes first because OperandWord reads the last two bytes.
        Check(item.bytes.size() >= 2 && found->second == OperandWord(item),
              "a name that stands for another value", item.text);
      }
    }
  }
}

}  // namespace

void Fail(const char* what, std::string_view detail) {
  // A string_view need not end in a zero, so its length is passed along. The abort is what
  // libFuzzer reports as a crash.
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The byte check comes before the names, whose relative targets are computed from item addresses.
Parsed CheckLayout(const Output& out, bool zshell, Bytes file, const Options& options,
                   Layout layout) {
  const Expected x = Work(zshell, file, options, layout == Layout::kListing);
  Parsed p = ParseLayout(out, x, layout);
  if (layout == Layout::kListing) CheckBytes(p, x, file);
  CheckNames(p, out, options, layout == Layout::kListing);
  return p;
}

void CheckSameLines(const Parsed& a, const Parsed& b, const char* what, bool bytes) {
  Check(a.items.size() == b.items.size(), what);
  for (size_t i = 0; i < a.items.size(); ++i) {
    Check(a.items[i].text == b.items[i].text, what, a.items[i].text + " | " + b.items[i].text);
    // Bytes are compared on request, since plain-layout items have none.
    Check(!bytes || a.items[i].bytes == b.items[i].bytes, what, a.items[i].text);
  }
}

}  // namespace velkor::fuzz
