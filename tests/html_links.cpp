/*
 * Collects attribute values by plain text search, without parsing HTML, and gathers all ids before
 * checking any href, so a link may come before its anchor.
 */
#include "html_links.hpp"

#include <set>

namespace velkor::test {

namespace {

// The values of every attribute `name="..."` in the page, in order.
std::vector<std::string> AttributeValues(std::string_view page, std::string_view name) {
  std::vector<std::string> values;
  // The leading space keeps `id` from matching the end of `data-id="`.
  std::string start = " ";
  start += name;
  start += "=\"";
  for (size_t at = page.find(start); at != std::string_view::npos; at = page.find(start, at)) {
    at += start.size();
    const size_t end = page.find('"', at);
    if (end == std::string_view::npos) break;
    values.emplace_back(page.substr(at, end - at));
    at = end;
  }
  return values;
}

}  // namespace

std::vector<std::string> LinkProblems(std::string_view page) {
  std::vector<std::string> problems;
  std::set<std::string> ids;
  for (const std::string& id : AttributeValues(page, "id")) {
    // An id that occurs three times is reported twice.
    if (!ids.insert(id).second) problems.push_back("id given twice: " + id);
  }
  for (const std::string& href : AttributeValues(page, "href")) {
    if (!href.starts_with('#')) {
      // The bare `#` passes the first test and is looked up as an empty id.
      problems.push_back("link leaves the page: " + href);
    } else if (!ids.contains(href.substr(1))) {
      problems.push_back("link to no anchor: " + href);
    }
  }
  return problems;
}

}  // namespace velkor::test
