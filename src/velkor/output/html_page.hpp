// --html: the listing as one self-contained HTML page (no script, nothing
// from outside). Every label line is an anchor and is followed by comment
// lines ("; used at Draw+3, ...") that link back to the statements that
// refer to it; every name of a label in a statement or comment is a link
// to it; TI-85 and ZShell names and constants carry their meaning in a
// title. The text stays plain text inside <pre>, so it can be copied: the
// listing's own, its bytes from $A0 up read as Latin-1 and its control
// bytes shown as U+FFFD, as the page is UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/output/listing_tap.hpp"

namespace velkor {


// listing: the .ASM text (lines end in CR LF); lineAddresses: one entry per
// line of it, the address of the item the line belongs to (a label line:
// the label's address), or kNoLineAddress.
std::string HtmlPage(const ListingIndex& index, std::string_view listing,
                     std::span<const int64_t> lineAddresses);

}  // namespace velkor
