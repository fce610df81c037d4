// A line's statement on the page: its columns, and its tokens marked up
// (label lines, names, constants, strings, comments), kept by its text.
#include "velkor/output/views/page.hpp"

#include <optional>

#include "velkor/output/views/page_tokens.hpp"

namespace velkor {

using namespace html;

namespace {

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

}  // namespace

bool HtmlPageWriter::Page::StartLine(std::string_view line, bool mayEnd) {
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

const IndexedLabel* HtmlPageWriter::Page::Definition(std::string_view statement) {
  const NameTable::Entry* entry = names_.Find(DefinedName(statement));
  if (entry == nullptr || entry->kind != NameTable::Kind::kLabel || defined_[entry->label]) {
    return nullptr;
  }
  defined_[entry->label] = true;
  return &knowledge_.labels[entry->label];
}

void HtmlPageWriter::Page::WriteStatement(std::string_view line, size_t at) {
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

size_t HtmlPageWriter::Page::PlainEnd(std::string_view line, size_t at) {
  while (at < line.size() &&
         kTokenClasses[static_cast<unsigned char>(line[at])] == TokenClass::kPlain) {
    ++at;
  }
  return at;
}

void HtmlPageWriter::Page::WriteSymbol(Statement& statement) {
  const size_t length = SymbolPartLength(statement.line, statement.at);
  const std::string_view name = statement.line.substr(statement.at, length);
  const NameTable::Entry* entry = names_.Find(name);
  if (entry != nullptr && entry->kind != NameTable::Kind::kEquate) {
    Flush(statement);
    WriteName(*entry);
    statement.written = statement.at + length;
  } else if (const int32_t value = ConstantValue(name); value >= 0) {
    Flush(statement);
    WriteNumberedConstant(name, static_cast<uint16_t>(value));
    statement.written = statement.at + length;
  }
  statement.at += length;
}

void HtmlPageWriter::Page::WriteString(Statement& statement, size_t length) {
  Flush(statement);
  statement.at += Span("s", statement.line.substr(statement.at, length));
  statement.written = statement.at;
}

void HtmlPageWriter::Page::WriteOpcodeColumn(const Statement& statement) {
  Flush(statement);
  if (statement.inComment) Emit(out_, "</span>");
  Span("o", statement.line.substr(statement.at));
}

void HtmlPageWriter::Page::OpenComment(Statement& statement) {
  if (!statement.inComment) {
    Flush(statement);
    Emit(out_, "<span class=\"c\">");
    statement.inComment = true;
    statement.written = statement.at;
  }
  ++statement.at;
}

int32_t HtmlPageWriter::Page::ConstantValue(std::string_view name) const {
  if (name[0] != 'C') return -1;
  const int64_t number = ConstantNumber(name);
  if (number < 0 || static_cast<size_t>(number) >= knowledge_.constantValues.size()) return -1;
  return knowledge_.constantValues[static_cast<size_t>(number)];
}

void HtmlPageWriter::Page::WriteName(const NameTable::Entry& entry) {
  if (entry.kind == NameTable::Kind::kMeaning) return Abbreviation(entry.name, entry.meaning);
  if (entry.kind == NameTable::Kind::kConstant) {
    return WriteConstant(entry.name, knowledge_.constants[entry.label].value);
  }
  Emit(out_, "<a href=\"#");
  Emit(out_, entry.name);
  Emit(out_, "\">");
  Emit(out_, entry.name);
  Emit(out_, "</a>");
}

void HtmlPageWriter::Page::Abbreviation(std::string_view name, std::string_view title) {
  Emit(out_, "<abbr title=\"");
  PutListingText(out_, title);
  Emit(out_, "\">");
  Emit(out_, name);
  Emit(out_, "</abbr>");
}

size_t HtmlPageWriter::Page::Span(std::string_view cls, std::string_view text) {
  if (!cls.empty()) {
    Emit(out_, "<span class=\"");
    Emit(out_, cls);
    Emit(out_, "\">");
  }
  PutListingText(out_, text);
  if (!cls.empty()) Emit(out_, "</span>");
  return text.size();
}

}  // namespace velkor
