/*
 * Cuts a map's text at its first marker line and puts a new section behind the user's part;
 * WrittenBack looks for no marker itself, so userLines must already be cut.
 */
#include "velkor/knowledge/kept_map.hpp"

namespace velkor {

bool IsAddedSectionMarker(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line == kAddedSectionMarker;
}

std::string_view UserLinesOf(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string_view::npos ? text.size() : newline;
    if (IsAddedSectionMarker(text.substr(start, end - start))) return text.substr(0, start);
    // After a last line without a newline this is size() + 1, which ends the loop.
    start = end + 1;
  }
  return text;
}

std::string WrittenBack(const KeptMap& kept, std::string_view addedLines) {
  std::string text = kept.userLines;
  if (addedLines.empty()) return text;
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  text += kAddedSectionMarker;
  text += '\n';
  text += addedLines;
  return text;
}

}  // namespace velkor
