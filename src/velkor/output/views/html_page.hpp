// --html: the listing as one self-contained HTML page (nothing from
// outside; a script of its own only sorts the index's routines). Every
// label line is an anchor and is followed by comment lines ("; used at
// Draw+3, ...") that link back to the statements that refer to it; every
// name of a label in a statement or comment is a link to it; TI-85 and
// ZShell names carry their meaning in a title, and constants link to
// their entries in the index, their values in a title. The text stays plain text inside <pre>, so it can be copied: the
// listing's own, its bytes from $A0 up read as Latin-1 and its control
// bytes shown as U+FFFD, as the page is UTF-8.
//
// The page is written as the listing is: line by line, holding no more
// than what it must know beforehand and the line at hand.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/output_file.hpp"

namespace velkor {


// A picture that the page draws beside the first row of its bytes: rows
// of width / 8 bytes, the most significant bit leftmost, set bits dark.
struct PageSprite {
  int64_t address = 0;
  int width = 8;
  std::vector<uint8_t> bytes;
};

// A map's named number, which the statements use by its name.
struct PageConstant {
  std::string name;
  uint16_t value = 0;
};

// What the page must know before its first line.
struct PageKnowledge {
  std::string programName;  // for the title; empty: "listing"
  // Every label that the listing defines, by a label line or (inside an
  // instruction) an equate, in address order, each with its referrers
  // sorted: the addresses of statement lines.
  std::vector<IndexedLabel> labels;
  // ConstN's value is constantValues[N].
  std::vector<uint16_t> constantValues;
  std::vector<PageConstant> constants;  // the map's, in its order
  std::vector<PageSprite> sprites;  // in address order
};

class HtmlPageWriter final : public ListingTextSink {
 public:
  HtmlPageWriter(OutputBuffer& out, PageKnowledge knowledge);
  ~HtmlPageWriter() override;
  HtmlPageWriter(const HtmlPageWriter&) = delete;
  HtmlPageWriter& operator=(const HtmlPageWriter&) = delete;

  // The doctype, the head with its style, the heading and the <pre>.
  void Begin();
  // A piece of the listing's text as it is written: the rest of a line,
  // one line or several, each line ending in CR LF. `facts` are those of
  // the lines this piece starts (its address: the item address, a label
  // line's the label's, or kNoLineAddress); the pieces of one line carry
  // the same. Lines with an address come in non-decreasing order of it:
  // the first line of each address holds that address's anchor.
  void Text(const LineFacts& facts, std::string_view text) override;
  // The same for one whole line: it ends in CR LF and holds no other line
  // feed.
  void Line(const LineFacts& facts, std::string_view line) override;
  // The same for a line whose text the key stands for (every line of a
  // key has the same text): its page is made once.
  void FixedLine(const LineFacts& facts, std::string_view line, uint16_t key) override;
  // The same for a line of the shape the key stands for (the lines of a
  // key differ in the hex digits of their numbers alone): once a line of
  // the shape is its page as it stands, so is every other.
  void ShapedLine(const LineFacts& facts, std::string_view line, uint16_t key) override;
  // The last line, if it has no line end, then </pre>, the index of the
  // labels and the memory map that the listing's index gives (the labels
  // the page knows, without it), and the rest. Only writes into `out`:
  // flushing and closing it is the caller's.
  void End(const ListingIndex& index);
  void End();
  // The labels and constants for the lines from here on, in place of
  // those it was made with (the program name stays): for a page whose
  // first lines could not wait for them.
  void Learn(PageKnowledge knowledge);

 private:
  class Page;
  std::unique_ptr<Page> page_;
};

}  // namespace velkor
