/*
 * Finds how far a string token reaches: "AB" gives 4, both quotes counted.
 */
#include "velkor/output/views/page_tokens.hpp"

namespace velkor::html {

size_t StringLength(std::string_view text, size_t at) {
  const size_t end = text.find('"', at + 1);
  return end == std::string_view::npos ? text.size() - at : end + 1 - at;
}

}  // namespace velkor::html
