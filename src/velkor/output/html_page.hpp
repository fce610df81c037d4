// --html: the listing as one self-contained HTML page (no script, nothing
// from outside). Every label line is an anchor and lists the statements
// that refer to it as links back; every name of a label in a statement is
// a link to it; TI-85 and ZShell names and constants carry their meaning
// in a title. The text stays plain text inside <pre>, so it can be copied.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "velkor/analysis/listing_index.hpp"

namespace velkor {

// The line of the listing has no item address (header, description,
// comment lines, the closing line).
inline constexpr int64_t kNoLineAddress = -1;

// listing: the .ASM text (lines end in CR LF); lineAddresses: one entry per
// line of it, the address of the item the line belongs to (a label line:
// the label's address), or kNoLineAddress.
std::string HtmlPage(const ListingIndex& index, std::string_view listing,
                     std::span<const int64_t> lineAddresses);

}  // namespace velkor
