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

// lineAddresses: one per line of the listing (lines end in CR LF); the
// lines without one have kNoLineAddress. The lines of one address that
// follow each other go to the writer together, in pieces of pieceSize. The
// page ends with the index and memory map of `index`, if given.
inline std::string PageOf(PageKnowledge knowledge, std::string_view listing,
                          std::span<const int64_t> lineAddresses,
                          size_t pieceSize = std::numeric_limits<size_t>::max(),
                          const ListingIndex* index = nullptr) {
  StringOutput out;
  HtmlPageWriter writer(out, std::move(knowledge));
  writer.Begin();
  const auto addressOf = [&](size_t line) {
    return line < lineAddresses.size() ? lineAddresses[line] : kNoLineAddress;
  };
  for (size_t start = 0, line = 0; start < listing.size();) {
    const int64_t address = addressOf(line);
    size_t end = start;
    while (end < listing.size() && (end == start || addressOf(line) == address)) {
      end = std::min(listing.find('\n', end), listing.size() - 1) + 1;
      ++line;
    }
    for (size_t at = start; at < end; at += std::min(pieceSize, end - at)) {
      writer.Text(address, listing.substr(at, std::min(pieceSize, end - at)));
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
