// A line's statement on the page: its columns, and its tokens marked up
// (label lines, names, constants, strings, comments), kept by its text.
#include "velkor/output/views/page.hpp"

#include <algorithm>

#include "velkor/output/views/page_tokens.hpp"

namespace velkor {

using namespace html;

// Returns mayEnd, as PutKeptLine got it, when a kept page was used, and false on the paths that
// write the statement out.
bool HtmlPageWriter::Page::StartLine(std::string_view line, bool mayEnd) {
  AnchorLine();
  pictureDue_ = PictureDueAt(lineAddress_);
  if (pictureDue_) mayEnd = false;
  // The clamp keeps substr from throwing on a line shorter than its statement column.
  const size_t start = std::min<size_t>(line_.statement, line.size());
  listingLayout_ = start > 0;
  const std::string_view text = line.substr(start);
  // Definition also marks the label as defined, so it must be asked once a line. A label line goes
  // past the cache both ways, as its id may stand on the page only once.
  lineLabel_ = line_.definedName != 0 ? Definition(text.substr(0, line_.definedName)) : nullptr;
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
  // Taken after the columns and the item's id are put, so that neither gets into the kept page. If
  // the position and the count of bytes put advance equally, the statement lies in the buffer in
  // one piece and can be copied from there.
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

// The first line that defines a label gets it; a later one with the same name gets nullptr and is
// written as an ordinary statement, since an HTML id must be unique.
const IndexedLabel* HtmlPageWriter::Page::Definition(std::string_view name) {
  const NameTable::Entry* entry = names_.Find(name);
  if (entry == nullptr || entry->kind != NameTable::Kind::kLabel || defined_[entry->label]) {
    return nullptr;
  }
  defined_[entry->label] = true;
  return &knowledge_.labels[entry->label];
}

// One pass from left to right: at moves over the text while written stays behind, and what lies
// between goes out at the next marked-up token or at the end. In "LD A,(name)", with name the only
// label known, "LD A,(" goes out first, then the link, then ")".
void HtmlPageWriter::Page::WriteStatement(std::string_view line, size_t at) {
  if (lineLabel_ != nullptr) {
    Emit(out_, "<span class=\"l\" id=\"");
    Emit(out_, lineLabel_->name);
    Emit(out_, "\">");
    // The defined name is put here and at moves past it, so the loop does not make it a link to
    // itself.
    at += Span("", line.substr(at, lineLabel_->name.size()));
    Emit(out_, "</span>");
  }
  Statement statement{line, at, at};
  // The opcode column holds no name.
  const size_t column = line_.opcodeColumn != 0 ? line_.opcodeColumn : std::string_view::npos;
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
      // The prefix is skipped along with what follows, so that the digits of $add are not looked
      // up as a name.
      case TokenClass::kPrefixed: statement.at += 1 + SymbolPartLength(line, from + 1); break;
      case TokenClass::kHash:
        // The include lines name files, not labels.
        if (line.substr(from).starts_with("#include")) {
          // The rest of the line is skipped unclassified, and quotes around a file name need
          // replacing, so the text is marked as escaped.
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
          // A lone apostrophe, as in AF', stays plain text.
          ++statement.at;
        }
        break;
      case TokenClass::kSemicolon:
        semicolonSeen_ = true;
        // WriteOpcodeColumn writes the rest of the line and closes an open comment itself, so the
        // steps after the loop must not run.
        if (from == column) return WriteOpcodeColumn(statement);
        OpenComment(statement);
        break;
    }
  }
  Flush(statement);
  // A comment stays open to the end of the line, so names and strings inside it are still marked
  // up within its span.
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
  // An equate is treated like an unknown name: it stays in the pending text and goes out with it.
  if (entry != nullptr && entry->kind != NameTable::Kind::kEquate) {
    Flush(statement);
    WriteName(*entry);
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

// Only the first semicolon opens a span, and written is set to it so that it lies inside; later
// ones are text of the same comment.
void HtmlPageWriter::Page::OpenComment(Statement& statement) {
  if (!statement.inComment) {
    Flush(statement);
    Emit(out_, "<span class=\"c\">");
    statement.inComment = true;
    statement.written = statement.at;
  }
  ++statement.at;
}

void HtmlPageWriter::Page::WriteName(const NameTable::Entry& entry) {
  if (entry.kind == NameTable::Kind::kMeaning) return Abbreviation(entry.name, entry.meaning);
  if (entry.kind == NameTable::Kind::kConstant) {
    // The label field is an index whose table depends on the kind: constants here, labels in
    // Definition.
    return WriteConstant(entry.name, knowledge_.constants[entry.label].value);
  }
  if (entry.kind == NameTable::Kind::kNumberedConstant) return WriteNumberedConstant(entry.name, entry.label);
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

// Returns the length of the source text, not of what was put, so callers can add it to their place
// in the line: "<" counts 1 though it becomes "&lt;". An empty class writes no tags.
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
