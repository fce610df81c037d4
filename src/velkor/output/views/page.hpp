// The page's writer, whose parts stand in files of their own: the lines
// and the writer's face (html_page.cpp), the statements marked up
// (page_statements.cpp), the referrers after a label line
// (page_referrers.cpp), the sprites (page_sprites.cpp), and the index and
// memory map at the end (page_index.cpp, with the routines' table in
// page_routines.cpp, the map's constants, fields and notes in
// page_annotations.cpp and the strip in page_memory_strip.cpp). Private
// to the page.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/output/views/html_page.hpp"
#include "velkor/output/views/page_names.hpp"
#include "velkor/output/views/page_ranges.hpp"
#include "velkor/output/views/page_text.hpp"
#include "velkor/output/views/statement_cache.hpp"

namespace velkor {

namespace html {

// A statement being written: the line, where its next token starts and how
// much of it is written.
struct Statement {
  std::string_view line;
  size_t at = 0;
  size_t written = 0;
  bool inComment = false;
  bool escaped = false;  // a byte of its text so far needs a replacement
};

}  // namespace html

class HtmlPageWriter::Page {
 public:
  Page(OutputBuffer& out, PageKnowledge knowledge);
  void Learn(PageKnowledge knowledge);
  void Begin();
  void Text(const LineFacts& facts, std::string_view text);
  void Line(const LineFacts& facts, std::string_view line);

  // A line whose page is kept: its anchor, and no columns, label or
  // picture of its own.
  void StartKeptLine(const LineFacts& facts);

  // A statement line without columns: once its text is kept, its page
  // is kept by its key.
  void FixedLine(const LineFacts& facts, std::string_view line, uint16_t key);

  // A statement line without columns whose numbers' digits alone differ
  // from the others of its shape: their digits ("$" and a symbol's
  // characters) are no name and need no replacement, so the statement of
  // every line of the shape is its page if one's is.
  void ShapedLine(const LineFacts& facts, std::string_view line, uint16_t key);

  void End(const ListingIndex& index);
  void End();

 private:
  // The labels by address, for the nearest label before a referrer.
  static PageKnowledge Sorted(PageKnowledge knowledge);

  std::string_view Title() const {
    return knowledge_.programName.empty() ? std::string_view("listing") : knowledge_.programName;
  }

  // Part of a line, without its end: held, or once the line is too long,
  // its first kLongestTokenisedLine characters written as a line and the
  // rest as it comes.
  void Continue(std::string_view part);

  // The rest of a line, up to its line feed.
  void Finish(std::string_view part);

  static std::string_view WithoutCarriageReturn(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

  // Text of an overlong line as it comes: a carriage return at the end of
  // a part waits for what follows, as it belongs to the line end there.
  void PutUntokenised(std::string_view part, bool lineEnds);

  // The anchor of the line's address, the columns of the listing layout
  // and the statement with its comment; if `mayEnd`, also the end of the
  // line when that is quicker, and then returns true.
  bool StartLine(std::string_view line, bool mayEnd);

  // The line's address gets its anchor on the first line that has it.
  void AnchorLine();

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
  void LearnShape(std::string_view line, uint16_t key);

  // The page of a fixed line's statement, as the statement cache holds it
  // once the line is written: padded for PutKeptLine's blocks.
  void KeepFixedPage(std::string_view line, uint16_t key);

  // The columns of the listing layout that a line with a kept statement
  // may have, to be written at once with it.
  static constexpr size_t kLongestKeptColumns = 64;

  // The anchor, the columns (hex digits, dashes and blanks: nothing to
  // replace) and the kept page of the statement, straight into the buffer.
  [[gnu::always_inline]] void PutKeptLine(std::string_view columns, std::string_view page, bool withEnd) {
    static_assert(40 + kLongestKeptColumns + 32 + html::StatementCache::kLongestPage + 31 <=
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
      at = html::HexDigitsAt(at + 1, static_cast<uint16_t>(address));
    } else {
      const html::Hex id("a", address);
      at = std::copy(id.text().begin(), id.text().end(), at);
    }
    if (!idNames_.empty() && std::ranges::binary_search(idNames_, address)) *at++ = '-';
    return at;
  }

  void EndLine();

  // The label whose first label line this is, or null.
  const IndexedLabel* Definition(std::string_view name);

  // A line whose statement's page depends on its text alone: no columns
  // before it, and no label line.
  bool PlainStatementLine() const { return line_.statement == 0 && line_.definedName == 0; }

  void PutItemId(int64_t address) {
    std::array<char, 20> id;
    html::Emit(out_, std::string_view(id.data(), static_cast<size_t>(ItemIdAt(id.data(), address) - id.data())));
  }

  // The addresses whose item id ("a0123") is the name of a label, sorted.
  static std::vector<int64_t> IdNames(std::span<const IndexedLabel> labels);

  // The statement and its comment, from `at` of the line on: tokens that
  // carry a tag are written as they come, the text between them in runs.
  void WriteStatement(std::string_view line, size_t at);

  // Where a run of the characters that are tokens of their own and carry
  // no tag ends.
  static size_t PlainEnd(std::string_view line, size_t at);

  // The text of the statement not yet written, up to the token at hand.
  [[gnu::always_inline]] void Flush(const html::Statement& statement) {
    const std::string_view text =
        statement.line.substr(statement.written, statement.at - statement.written);
    if (statement.escaped) return html::PutListingText(out_, text);
    html::Emit(out_, text);
  }

  // A name: a label links to it, a constant and a TI-85 name carry their
  // meaning in a title; any other is plain text.
  void WriteSymbol(html::Statement& statement);

  void WriteString(html::Statement& statement, size_t length);

  void WriteOpcodeColumn(const html::Statement& statement);

  // The comment runs to the end of the line.
  void OpenComment(html::Statement& statement);

  // A label's name links to it, a TI-85 name carries its meaning in a
  // title (as a constant its value: a label of a map may be named like one,
  // and then is the label).
  void WriteName(const html::NameTable::Entry& entry);

  // A constant links to its entry in the index, its value in a title.
  void WriteConstant(std::string_view name, uint16_t value);
  // ConstN, which the index then lists.
  void WriteNumberedConstant(std::string_view name, uint32_t number);

  void Abbreviation(std::string_view name, std::string_view title);

  // The text, in a span of the class unless that is empty; returns the
  // text's length.
  size_t Span(std::string_view cls, std::string_view text);

  // After a label line: every statement that refers to the label, as
  // comment lines of links back, at most kReferrerLineWidth columns wide.
  void WriteReferrers(const IndexedLabel& label);

  // The separator before an item of the given width, or the start of a
  // new comment line when the item would run past the width.
  void Separate(std::string_view separator, size_t width);

  // A link to the line of the referring statement.
  void WriteReferrer(int64_t address, std::string_view text);

  // The nearest label at or before the address and the distance from it
  // ("Draw+3"), or the address when no label comes before it.
  std::string ReferrerText(int64_t address) const;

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
  void WriteSprites();

  // An SVG of the sprite: one square a pixel, a path of the runs of set
  // bits row by row, three screen pixels a pixel.
  void WriteSprite(const PageSprite& sprite);

  // A link to the label's line, or to the item's where the label has none.
  void WriteLink(std::string_view name, int64_t address, bool labelLine);

  // Every label that has a label line, by kind, with its address (the
  // routines with their sizes and callers); the constants, notes and
  // fields.
  void WriteIndex(const ListingIndex& index, std::span<const html::MapRange> ranges);

  // The routines as a table: its address, size and callers each; a script
  // of the page sorts it by any column.
  void WriteRoutines(const ListingIndex& index, std::span<const html::MapRange> ranges,
                     std::span<const size_t> routines);
  static void WriteSortScript(OutputBuffer& out);

  // The map's constants and the ConstN that the lines link, with their
  // values; the map's notes and fields, linked to their lines.
  void WriteConstants();
  void WriteNotes(const ListingIndex& index);
  void WriteFields(const ListingIndex& index);
  void WriteFieldNames(std::span<const std::string> names);

  void WriteMemoryMap(std::span<const html::MapRange> ranges);

  // The whole image as one strip of its stretches, each a link, and the
  // legend of its colours.
  void WriteMemoryStrip(std::span<const html::MapRange> ranges);

  // The label whose label line is written at the address, or null; for
  // addresses in increasing order, `label` (first 0) walks the labels.
  const IndexedLabel* DefinedLabelFrom(size_t& label, int64_t address) const;

  // The first address in [first, end) that a line anchors, else the last
  // before it, else -1.
  int64_t AnchorIn(int64_t first, int64_t end) const;

  OutputBuffer& out_;
  PageKnowledge knowledge_;
  html::NameTable names_;
  std::vector<bool> defined_;  // per label: its first label line is written
  std::vector<bool> numberedLinked_;  // per ConstN: a line links it
  std::vector<int64_t> idNames_;
  int64_t lastAnchored_ = kNoLineAddress;
  // The line at hand.
  bool inLine_ = false;
  int64_t lineAddress_ = kNoLineAddress;
  LineFacts line_;  // what the writer knows of the line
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
  html::StatementCache statements_;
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

}  // namespace velkor
