// After a label line, the statements that refer to the label, as
// comment lines of links back.
#include "velkor/output/views/page.hpp"

#include <string>

namespace velkor {

using namespace html;

namespace {

// The list of referrers after a label line starts a new comment line
// rather than run past this column.
constexpr size_t kReferrerLineWidth = 100;

}  // namespace

// Writes the links back to a label's referrers, wrapped into comment lines. Separate is called
// before each piece with its width, so a break comes before the piece and not inside it.
void HtmlPageWriter::Page::WriteReferrers(const IndexedLabel& label) {
  if (label.referrers.empty() && label.moreReferrers == 0) return;
  const size_t indent = listingLayout_ ? 20 : 4;
  const std::string start = std::string(indent, ' ') + "; used at ";
  next_ = std::string(indent, ' ') + ";         ";
  Emit(out_, "<span class=\"r\">");
  Emit(out_, start);
  // The column counts visible text only; the markup of the links takes no room on the line.
  column_ = start.size();
  for (size_t i = 0; i < label.referrers.size(); ++i) {
    const std::string text = ReferrerText(label.referrers[i]);
    Separate(i == 0 ? "" : ", ", text.size());
    WriteReferrer(label.referrers[i], text);
  }
  if (label.moreReferrers != 0) {
    // With no referrer listed the count stands alone, as in "5 places"; after a list it reads "and
    // 5 more".
    const std::string more = label.referrers.empty()
                                 ? std::to_string(label.moreReferrers) + " places"
                                 : "and " + std::to_string(label.moreReferrers) + " more";
    Separate(label.referrers.empty() ? "" : " ", more.size());
    Emit(out_, more);
  }
  Emit(out_, "\n</span>");
}

void HtmlPageWriter::Page::Separate(std::string_view separator, size_t width) {
  // The first piece has an empty separator and stays on the opening line, however long. At column
  // 90 a ", " and 8 characters just fit at 100; 9 start a new line.
  if (!separator.empty() && column_ + separator.size() + width > kReferrerLineWidth) {
    // The comma stays at the end of the old line, and the separator's space is dropped.
    Emit(out_, separator.starts_with(',') ? ",\n" : "\n");
    Emit(out_, next_);
    column_ = next_.size();
  } else {
    Emit(out_, separator);
    column_ += separator.size();
  }
  column_ += width;
}

void HtmlPageWriter::Page::WriteReferrer(int64_t address, std::string_view text) {
  Emit(out_, "<a href=\"#");
  PutItemId(address);
  Emit(out_, "\" title=\"");
  Emit(out_, Hex("$", address).text());
  Emit(out_, "\">");
  Emit(out_, text);
  Emit(out_, "</a>");
}

// Names an address by the last label at or before it: with a label "Loop" at 100, address 103
// becomes "Loop+3". The binary search needs the labels in address order.
std::string HtmlPageWriter::Page::ReferrerText(int64_t address) const {
  const auto after =
      std::ranges::upper_bound(knowledge_.labels, address, {}, &IndexedLabel::address);
  // No label stands at or before the address, so it is given in hex.
  if (after == knowledge_.labels.begin()) return std::string(Hex("$", address).text());
  const IndexedLabel& label = *(after - 1);
  if (label.address == address) return label.name;
  return label.name + '+' + std::to_string(address - label.address);
}

}  // namespace velkor
