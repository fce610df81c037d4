// The HTML page of a whole listing, for the tests of the page and the
// sample page of the browser check: the listing's lines handed to the
// writer as the run hands them, in pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "velkor/output/views/html_page.hpp"
#include "velkor/output/output_file.hpp"

namespace velkor::test {

// What the writer knows of a line: its address, the length of the name it
// defines (a label line), the columns before its statement (the listing
// layout's) and where its opcode column starts (the opcode layout's).
inline LineFacts Facts(int64_t address, uint16_t definedName = 0, uint8_t statement = 0,
                       uint8_t opcodeColumn = 0) {
  LineFacts facts(address);
  facts.definedName = definedName;
  facts.statement = statement;
  facts.opcodeColumn = opcodeColumn;
  return facts;
}

// lineFacts: one per line of the listing (lines end in CR LF); the lines
// without an address have kNoLineAddress. Each line goes to the writer in
// pieces of pieceSize, a piece ending at the line's end. The page ends
// with the index and memory map of `index`, if given.
inline std::string PageOf(PageKnowledge knowledge, std::string_view listing,
                          std::span<const LineFacts> lineFacts,
                          size_t pieceSize = std::numeric_limits<size_t>::max(),
                          const ListingIndex* index = nullptr) {
  StringOutput out;
  HtmlPageWriter writer(out, std::move(knowledge));
  writer.Begin();
  for (size_t start = 0, line = 0; start < listing.size(); ++line) {
    const LineFacts facts = line < lineFacts.size() ? lineFacts[line] : LineFacts{};
    const size_t end = std::min(listing.find('\n', start), listing.size() - 1) + 1;
    for (size_t at = start; at < end; at += std::min(pieceSize, end - at)) {
      writer.Text(facts, listing.substr(at, std::min(pieceSize, end - at)));
    }
    start = end;
  }
  if (index != nullptr) {
    writer.End(*index);
  } else {
    writer.End();
  }
  return out.text();
}

}  // namespace velkor::test
