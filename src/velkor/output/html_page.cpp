#include "velkor/output/html_page.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
    ":target{background:#fff0a0}\n";

// The list of referrers after a label line starts a new comment line
// rather than run past this column.
constexpr size_t kReferrerLineWidth = 100;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool IsLowerHexRun(std::string_view text, size_t at, size_t count) {
  if (text.size() < at + count) return false;
  return std::all_of(text.begin() + static_cast<long>(at),
                     text.begin() + static_cast<long>(at + count), IsLowerHex);
}

void AppendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// The entity of a character that HTML gives a meaning, else empty.
std::string_view Entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return {};
  }
}

// The listing is bytes, not UTF-8 (the opcode column shows every byte as
// a character): bytes from $A0 up are taken as Latin-1, control bytes as
// the replacement character, so the page stays valid UTF-8.
void AppendListingText(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (const std::string_view entity = Entity(c); !entity.empty()) {
      out += entity;
    } else if (byte >= 0xA0) {
      AppendUtf8(out, byte);
    } else if ((byte < 0x20 && c != '\t') || byte >= 0x7F) {
      AppendUtf8(out, 0xFFFD);
    } else {
      out += c;
    }
  }
}

// The program's file name: escaped, its UTF-8 as it is, and any other
// byte taken as the listing's bytes are (a Latin-1 name stays readable
// and the page valid UTF-8).
void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = Utf8SequenceLength(text, at); length != 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      AppendListingText(out, text.substr(at, 1));
      ++at;
    }
  }
}

// The address in lower-case hex, at least 4 digits, after the prefix.
std::string Hex(std::string_view prefix, int64_t address) {
  std::string text(prefix);
  text += HexAtLeast(static_cast<uint64_t>(address), 4);
  return text;
}

std::vector<std::string_view> SplitLines(std::string_view listing) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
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

size_t IdentifierLength(std::string_view text) {
  size_t length = 0;
  while (length < text.size() && IsSymbolPart(text[length])) ++length;
  return length;
}

// The name a label line defines: an identifier and a colon where the
// statement starts.
std::string_view DefinedName(std::string_view line) {
  const std::string_view statement = line.substr(StatementStart(line));
  if (statement.empty() || !IsSymbolStart(statement[0])) return {};
  const size_t length = IdentifierLength(statement);
  if (statement.size() == length || statement[length] != ':') return {};
  return statement.substr(0, length);
}

// How many characters of the text, which starts with a double quote, are
// the string: up to its closing quote, or the whole line.
size_t StringLength(std::string_view text) {
  const size_t end = text.find('"', 1);
  return end == std::string_view::npos ? text.size() : end + 1;
}

// A character in single quotes, as the byte comments write it ('"').
bool IsCharacterLiteral(std::string_view text) {
  return text.size() >= 3 && text[0] == '\'' && text[2] == '\'';
}

// How many characters of the text are a number or directive ($3f, 12,
// .db): no name, even where its digits look like one.
size_t WordLength(std::string_view text) {
  const char c = text[0];
  if (c >= '0' && c <= '9') return IdentifierLength(text);
  if (c == '$' || c == '.' || c == '#') return 1 + IdentifierLength(text.substr(1));
  return 1;
}

class PageWriter {
 public:
  PageWriter(const ListingIndex& index, std::string_view listing,
             std::span<const int64_t> lineAddresses)
      : index_(index), lines_(SplitLines(listing)), lineAddresses_(lineAddresses) {
    for (const IndexedLabel& label : index.labels) {
      labels_.emplace(label.name, &label);
      labelsByAddress_.push_back(&label);
    }
    std::ranges::stable_sort(labelsByAddress_, {}, &IndexedLabel::address);
    for (const IndexedConstant& constant : index.constants) {
      constants_.emplace(constant.name, constant.value);
    }
    FindDefinitions();
    FindAnchors();
  }

  std::string Page() {
    page_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    AppendEscaped(page_, Title());
    page_ += "</title>\n<style>\n";
    page_ += kStyle;
    page_ += "</style>\n</head>\n<body>\n<h1>";
    AppendEscaped(page_, Title());
    page_ += "</h1>\n<pre>\n";
    for (size_t i = 0; i < lines_.size(); ++i) WriteLine(i);
    page_ += "</pre>\n</body>\n</html>\n";
    return std::move(page_);
  }

 private:
  std::string_view Title() const {
    return index_.programName.empty() ? std::string_view("listing") : index_.programName;
  }

  // "a0123"; a label may have that name, and then the item's id is
  // "a0123-", as no label name holds a "-".
  std::string ItemId(int64_t address) const {
    std::string id = Hex("a", address);
    if (labels_.contains(id)) id += '-';
    return id;
  }

  int64_t AddressOf(size_t line) const {
    return line < lineAddresses_.size() ? lineAddresses_[line] : kNoLineAddress;
  }

  // The first label line of each label name holds its anchor; only names
  // that have one are linked.
  void FindDefinitions() {
    definedAt_.assign(lines_.size(), nullptr);
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string_view name = DefinedName(lines_[i]);
      const auto label = labels_.find(name);
      if (label != labels_.end() && linked_.insert(name).second) definedAt_[i] = label->second;
    }
  }

  // The first line of each item address holds its anchor.
  void FindAnchors() {
    anchoredLine_.assign(lines_.size(), false);
    std::unordered_set<int64_t> seen;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const int64_t address = AddressOf(i);
      if (address != kNoLineAddress && seen.insert(address).second) {
        anchoredLine_[i] = true;
        anchoredAddresses_.push_back(address);
      }
    }
    std::ranges::sort(anchoredAddresses_);
  }

  void WriteLine(size_t i) {
    const std::string_view line = lines_[i];
    if (anchoredLine_[i]) {
      page_ += "<span id=\"";
      page_ += ItemId(AddressOf(i));
      page_ += "\">";
    }
    const size_t start = StatementStart(line);
    if (start > 0) Span("p", line.substr(0, start));
    WriteStatement(i, start);
    if (anchoredLine_[i]) page_ += "</span>";
    page_ += '\n';
    if (definedAt_[i] != nullptr) WriteReferrers(*definedAt_[i], start > 0);
  }

  // The statement and its comment, from `start` of line i on.
  void WriteStatement(size_t i, size_t start) {
    const std::string_view line = lines_[i];
    size_t at = start;
    if (const IndexedLabel* label = definedAt_[i]) {
      page_ += "<span class=\"l\" id=\"";
      page_ += label->name;
      page_ += "\">";
      at += Span("", line.substr(at, label->name.size()));
      page_ += "</span>";
    }
    const std::string opcodeColumn = OpcodeColumnMark(i);
    bool inComment = false;
    while (at < line.size()) {
      const std::string_view rest = line.substr(at);
      if (!opcodeColumn.empty() && rest.starts_with(opcodeColumn)) {
        if (inComment) page_ += "</span>";
        Span("o", rest);
        return;
      }
      if (rest[0] == ';' && !inComment) {
        page_ += "<span class=\"c\">";
        inComment = true;
      }
      at += WriteToken(rest);
    }
    if (inComment) page_ += "</span>";
  }

  // Writes the token the text starts with; returns its length.
  size_t WriteToken(std::string_view text) {
    if (text[0] == '"') return Span("s", text.substr(0, StringLength(text)));
    if (IsCharacterLiteral(text)) return Span("s", text.substr(0, 3));
    // The include lines name files, not labels.
    if (text.starts_with("#include")) return Span("", text);
    if (IsSymbolStart(text[0])) return WriteName(text.substr(0, IdentifierLength(text)));
    return Span("", text.substr(0, WordLength(text)));
  }

  // The opcode column of the O layout starts "; 0012 " with the line's
  // address: nothing in it is a name.
  std::string OpcodeColumnMark(size_t line) const {
    const int64_t address = AddressOf(line);
    if (address == kNoLineAddress) return {};
    return Hex("; ", address & 0xFFFF) += ' ';
  }

  // The text, in a span of the class unless that is empty; returns the
  // text's length.
  size_t Span(std::string_view cls, std::string_view text) {
    if (!cls.empty()) {
      page_ += "<span class=\"";
      page_ += cls;
      page_ += "\">";
    }
    AppendListingText(page_, text);
    if (!cls.empty()) page_ += "</span>";
    return text.size();
  }

  // A label's name links to it, a constant and a TI-85 name carry their
  // meaning in a title.
  size_t WriteName(std::string_view name) {
    if (linked_.contains(name)) {
      page_ += "<a href=\"#";
      page_ += name;
      page_ += "\">";
      page_ += name;
      page_ += "</a>";
    } else if (const auto constant = constants_.find(name); constant != constants_.end()) {
      Abbreviation(name, Hex("$", constant->second));
    } else if (const std::string_view meaning = MeaningOf(name); !meaning.empty()) {
      Abbreviation(name, meaning);
    } else {
      page_ += name;
    }
    return name.size();
  }

  void Abbreviation(std::string_view name, std::string_view title) {
    page_ += "<abbr title=\"";
    AppendListingText(page_, title);
    page_ += "\">";
    page_ += name;
    page_ += "</abbr>";
  }

  // After a label line: every statement that refers to the label, as
  // comment lines of links back, at most kReferrerLineWidth columns wide.
  void WriteReferrers(const IndexedLabel& label, bool listingLayout) {
    if (label.referrers.empty()) return;
    const size_t indent = listingLayout ? 20 : 4;
    const std::string start = std::string(indent, ' ') + "; used at ";
    const std::string next = std::string(indent, ' ') + ";         ";
    page_ += "<span class=\"r\">";
    page_ += start;
    size_t column = start.size();
    for (size_t i = 0; i < label.referrers.size(); ++i) {
      const std::string text = ReferrerText(label.referrers[i]);
      if (i != 0 && column + 2 + text.size() > kReferrerLineWidth) {
        page_ += ",\n";
        page_ += next;
        column = next.size();
      } else if (i != 0) {
        page_ += ", ";
        column += 2;
      }
      WriteReferrer(label.referrers[i], text);
      column += text.size();
    }
    page_ += "\n</span>";
  }

  // A link to the line of the referring statement, or of the nearest
  // statement before it.
  void WriteReferrer(int64_t address, const std::string& text) {
    const auto after = std::ranges::upper_bound(anchoredAddresses_, address);
    if (after == anchoredAddresses_.begin()) {
      page_ += text;
      return;
    }
    page_ += "<a href=\"#";
    page_ += ItemId(*(after - 1));
    page_ += "\" title=\"";
    page_ += Hex("$", address);
    page_ += "\">";
    page_ += text;
    page_ += "</a>";
  }

  // The nearest label at or before the address and the distance from it
  // ("Draw+3"), or the address when no label comes before it.
  std::string ReferrerText(int64_t address) const {
    const auto after = std::ranges::upper_bound(labelsByAddress_, address, {},
                                                &IndexedLabel::address);
    if (after == labelsByAddress_.begin()) return Hex("$", address);
    const IndexedLabel& label = **(after - 1);
    if (label.address == address) return label.name;
    std::string text = label.name;
    text += '+';
    text += std::to_string(address - label.address);
    return text;
  }

  const ListingIndex& index_;
  std::vector<std::string_view> lines_;
  std::span<const int64_t> lineAddresses_;
  std::unordered_map<std::string_view, const IndexedLabel*> labels_;
  std::vector<const IndexedLabel*> labelsByAddress_;
  std::unordered_map<std::string_view, uint16_t> constants_;
  std::unordered_set<std::string_view> linked_;      // the labels with a label line
  std::vector<const IndexedLabel*> definedAt_;       // per line: the label it defines
  std::vector<bool> anchoredLine_;                   // per line: holds its address's anchor
  std::vector<int64_t> anchoredAddresses_;           // ascending
  std::string page_;
};

}  // namespace

std::string HtmlPage(const ListingIndex& index, std::string_view listing,
                     std::span<const int64_t> lineAddresses) {
  return PageWriter(index, listing, lineAddresses).Page();
}

}  // namespace velkor
