// A stand-in for the page view until its own code is in.
#include "velkor/output/html_page.hpp"

namespace velkor {

std::string HtmlPage(const ListingIndex&, std::string_view, std::span<const int64_t>) { return {}; }

}  // namespace velkor
