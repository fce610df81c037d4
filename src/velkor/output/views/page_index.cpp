// The end of the page: the index of the labels and the memory map.
#include "velkor/output/views/page.hpp"

#include <charconv>
#include <utility>

namespace velkor {

using namespace html;

namespace {

// The values index both kHeadings and groups in WriteIndex, so their order is the order of the
// headings on the page and has to match that array.
enum class LabelGroup : uint8_t { kRoutine, kCode, kData, kString };

// Per label (in address order): whether it lies in a run of strings;
// the runs in address order too, walked once.
std::vector<bool> LabelsInStrings(const ListingIndex& index, std::span<const IndexedLabel> labels) {
  std::vector<std::pair<int64_t, int64_t>> runs;
  for (const IndexedBlock& block : index.dataBlocks) {
    if (IsStrings(block.type)) runs.emplace_back(block.first, block.end);
  }
  std::ranges::sort(runs);
  std::vector<bool> inStrings(labels.size(), false);
  size_t run = 0;
  int64_t reach = -1;  // the end of the runs that start at or before the label
  for (size_t i = 0; i < labels.size(); ++i) {
    while (run < runs.size() && runs[run].first <= labels[i].address) reach = std::max(reach, runs[run++].second);
    // The furthest end so far counts, not the latest run's, since runs may overlap: with runs 10
    // to 50 and 20 to 30, a label at 40 is still inside, one at 50 is not. Before the first run
    // the reach is -1 and no label passes.
    inStrings[i] = labels[i].address < reach;
  }
  return inStrings;
}

}  // namespace

// Closes the listing and writes what follows it. The ranges are worked out once, as the routines'
// sizes and the memory map both draw on them.
void HtmlPageWriter::Page::End(const ListingIndex& index) {
  // A line still open has to be finished while its pre element is open.
  if (inLine_) Finish({});
  Emit(out_, "</pre>\n");
  const std::vector<MapRange> ranges = MapRanges(index, knowledge_.labels);
  WriteIndex(index, ranges);
  WriteMemoryMap(ranges);
  Emit(out_, "</body>\n</html>\n");
}

// Only the labels are filled in here; whatever else the other End reads, such as data blocks,
// calls and notes, comes from a default-built index.
void HtmlPageWriter::Page::End() {
  ListingIndex index;
  index.labels = knowledge_.labels;
  End(index);
}

// A label's line is reached by the label's name as the anchor, other places by the item id of
// their address.
void HtmlPageWriter::Page::WriteLink(std::string_view name, int64_t address, bool labelLine) {
  if (labelLine) {
    Emit(out_, "<a href=\"#");
    Emit(out_, name);
  } else {
    Emit(out_, "<a href=\"#");
    PutItemId(address);
  }
  Emit(out_, "\">");
  Emit(out_, name);  // a label's name: symbol characters only
  Emit(out_, "</a>");
}

void HtmlPageWriter::Page::WriteIndex(const ListingIndex& index, std::span<const MapRange> ranges) {
  constexpr std::array<std::string_view, 4> kHeadings = {"Routines", "Code labels", "Data", "Strings"};
  std::array<std::vector<size_t>, 4> groups;
  const std::vector<bool> inStrings = LabelsInStrings(index, knowledge_.labels);
  for (size_t i = 0; i < knowledge_.labels.size(); ++i) {
    const IndexedLabel& label = knowledge_.labels[i];
    // The index links to a label by its name, so a label not marked as defined gets no entry.
    if (!defined_[i]) continue;
    // Only a label that is not code is tested for strings: a code label inside a string run still
    // counts as code.
    const LabelGroup group = label.code ? (label.routine ? LabelGroup::kRoutine : LabelGroup::kCode)
                             : inStrings[i]  ? LabelGroup::kString
                                             : LabelGroup::kData;
    // Positions are added in label order, so each group stays in address order. WriteRoutines
    // needs this, for it walks and searches the routines' starts as a sorted list.
    groups[static_cast<size_t>(group)].push_back(i);
  }
  Emit(out_, "<nav id=\"page-index\">\n<h2>Index</h2>\n");
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    Emit(out_, "<h3>");
    Emit(out_, kHeadings[g]);
    Emit(out_, "</h3>\n");
    if (g == static_cast<size_t>(LabelGroup::kRoutine)) {
      WriteRoutines(index, ranges, groups[g]);
      continue;
    }
    Emit(out_, "<ul class=\"index\">\n");
    for (const size_t i : groups[g]) {
      const IndexedLabel& label = knowledge_.labels[i];
      Emit(out_, "<li>");
      WriteLink(label.name, label.address, true);
      // The text is written directly into the buffer's free room; each call returns the end of
      // what it wrote, and CommitLine is given the last one.
      char* const at = DollarHexAt(Put(" <span class=\"addr\">", out_.LineRoom()), label.address);
      out_.CommitLine(Put("</span></li>\n", at));
    }
    Emit(out_, "</ul>\n");
  }
  WriteConstants();
  WriteFields(index);
  WriteNotes(index);
  Emit(out_, "</nav>\n");
  // The script sorts the routines table, so it is written only when that table is.
  if (!groups[static_cast<size_t>(LabelGroup::kRoutine)].empty()) WriteSortScript(out_);
}

// Finds the label exactly at the address, or null. The caller's position only moves forward, so
// calls that share it must come with ascending addresses; it stays on a match, so asking again for
// the same address finds it again.
const IndexedLabel* HtmlPageWriter::Page::DefinedLabelFrom(size_t& label, int64_t address) const {
  const std::vector<IndexedLabel>& labels = knowledge_.labels;
  while (label < labels.size() && labels[label].address < address) ++label;
  if (label == labels.size() || labels[label].address != address || !defined_[label]) return nullptr;
  return &labels[label];
}

void HtmlPageWriter::Page::WriteMemoryMap(std::span<const MapRange> ranges) {
  Emit(out_, "<section id=\"memory-map\">\n<h2>Memory map</h2>\n");
  WriteMemoryStrip(ranges);
  Emit(out_, "<table class=\"map\">\n");
  size_t label = 0;  // the ranges come in address order: the labels are walked once
  for (const MapRange& range : ranges) {
    // The row up to its label, straight into the buffer: short pieces
    // of bounded length.
    char* at = Put("<tr class=\"", out_.LineRoom());
    at = Put("\"><td>", Put(range.kind, at));
    // Decides both the opening and the closing tag, so a range whose start has no anchor keeps
    // plain addresses.
    const bool linked = Anchored(range.first);
    if (linked) at = Put("\">", ItemIdAt(Put("<a href=\"#", at), range.first));
    at = DollarHexAt(at, range.first);
    *at++ = '-';
    at = DollarHexAt(at, range.end - 1);
    if (linked) at = Put("</a>", at);
    at = Put("</td><td>", Put(range.kind, Put("</td><td class=\"k\">", at)));
    // The 24 chars hold any int64_t, which takes at most 20 with its sign, so the returned pointer
    // is the end of the number.
    at = std::to_chars(at, at + 24, range.end - range.first).ptr;
    out_.CommitLine(Put(" bytes</td><td>", at));
    // A label is named only if it stands on the range's first byte, not if it lies further in.
    if (const IndexedLabel* defined = DefinedLabelFrom(label, range.first)) {
      WriteLink(defined->name, defined->address, true);
    }
    Emit(out_, "</td></tr>\n");
  }
  Emit(out_, "</table>\n</section>\n");
}

}  // namespace velkor
