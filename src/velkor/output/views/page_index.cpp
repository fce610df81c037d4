// The end of the page: the index of the labels and the memory map.
#include "velkor/output/views/page.hpp"

#include <charconv>
#include <utility>

namespace velkor {

using namespace html;

namespace {

enum class LabelGroup : uint8_t { kRoutine, kCode, kData, kString };

struct MapRange {
  int64_t first = 0;
  int64_t end = 0;
  std::string_view kind;  // code, data, strings, unreached
};

bool IsStrings(BlockType type) {
  return type == BlockType::kText || type == BlockType::kZeroString || type == BlockType::kLengthString;
}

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
    inStrings[i] = labels[i].address < reach;
  }
  return inStrings;
}

// The image as ranges: the listing's data runs and the map's data blocks
// (strings apart), code between them, and from a label of code that nothing reaches to the
// next reached routine, unreached code.
std::vector<MapRange> MapRanges(const ListingIndex& index, std::span<const IndexedLabel> labels) {
  std::vector<MapRange> ranges;
  const auto add = [&](int64_t first, int64_t end, std::string_view kind) {
    if (end <= first) return;
    if (!ranges.empty() && ranges.back().kind == kind && ranges.back().end == first) {
      ranges.back().end = end;
    } else {
      ranges.push_back({first, end, kind});
    }
  };
  // The code ranges come in address order: the labels are walked once.
  size_t next = 0;
  const auto addCode = [&](int64_t first, int64_t end) {
    bool unreached = false;
    while (next < labels.size() && labels[next].address < first) ++next;
    for (; next < labels.size() && labels[next].address < end; ++next) {
      const IndexedLabel& label = labels[next];
      if (!label.code) continue;
      if (!label.unreached && !label.routine) continue;
      add(first, label.address, unreached ? "unreached" : "code");
      first = label.address;
      unreached = label.unreached;
    }
    add(first, end, unreached ? "unreached" : "code");
  };
  int64_t at = index.firstAddress;
  for (const IndexedBlock& block : index.dataBlocks) {
    if (block.type == BlockType::kCode || block.end <= at) continue;
    addCode(at, block.first);
    add(std::max(at, block.first), block.end, IsStrings(block.type) ? "strings" : "data");
    at = block.end;
  }
  addCode(at, index.endAddress);
  return ranges;
}

}  // namespace

void HtmlPageWriter::Page::End(const ListingIndex& index) {
  if (inLine_) Finish({});
  Emit(out_, "</pre>\n");
  WriteIndex(index);
  WriteMemoryMap(index);
  Emit(out_, "</body>\n</html>\n");
}

void HtmlPageWriter::Page::End() {
  ListingIndex index;
  index.labels = knowledge_.labels;
  End(index);
}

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

void HtmlPageWriter::Page::WriteIndex(const ListingIndex& index) {
  constexpr std::array<std::string_view, 4> kHeadings = {"Routines", "Code labels", "Data", "Strings"};
  std::array<std::vector<size_t>, 4> groups;
  const std::vector<bool> inStrings = LabelsInStrings(index, knowledge_.labels);
  for (size_t i = 0; i < knowledge_.labels.size(); ++i) {
    const IndexedLabel& label = knowledge_.labels[i];
    if (!defined_[i]) continue;
    const LabelGroup group = label.code ? (label.routine ? LabelGroup::kRoutine : LabelGroup::kCode)
                             : inStrings[i]  ? LabelGroup::kString
                                             : LabelGroup::kData;
    groups[static_cast<size_t>(group)].push_back(i);
  }
  Emit(out_, "<nav id=\"page-index\">\n<h2>Index</h2>\n");
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    Emit(out_, "<h3>");
    Emit(out_, kHeadings[g]);
    Emit(out_, "</h3>\n<ul class=\"index\">\n");
    for (const size_t i : groups[g]) {
      const IndexedLabel& label = knowledge_.labels[i];
      Emit(out_, "<li>");
      WriteLink(label.name, label.address, true);
      Emit(out_, " <span class=\"addr\">");
      Emit(out_, Hex("$", label.address).text());
      Emit(out_, "</span></li>\n");
    }
    Emit(out_, "</ul>\n");
  }
  Emit(out_, "</nav>\n");
}

void HtmlPageWriter::Page::WriteMemoryMap(const ListingIndex& index) {
  Emit(out_, "<section id=\"memory-map\">\n<h2>Memory map</h2>\n<table class=\"map\">\n");
  for (const MapRange& range : MapRanges(index, knowledge_.labels)) {
    // The row up to its label, straight into the buffer: short pieces
    // of bounded length.
    char* at = Put("<tr class=\"", out_.LineRoom());
    at = Put("\"><td>", Put(range.kind, at));
    const bool linked = Anchored(range.first);
    if (linked) at = Put("\">", ItemIdAt(Put("<a href=\"#", at), range.first));
    at = Put(Hex("$", range.first).text(), at);
    *at++ = '-';
    at = Put(Hex("$", range.end - 1).text(), at);
    if (linked) at = Put("</a>", at);
    at = Put("</td><td>", Put(range.kind, Put("</td><td class=\"k\">", at)));
    at = std::to_chars(at, at + 24, range.end - range.first).ptr;
    out_.CommitLine(Put(" bytes</td><td>", at));
    const auto label = std::ranges::lower_bound(knowledge_.labels, range.first, {}, &IndexedLabel::address);
    if (label != knowledge_.labels.end() && label->address == range.first &&
        defined_[static_cast<size_t>(label - knowledge_.labels.begin())]) {
      WriteLink(label->name, label->address, true);
    }
    Emit(out_, "</td></tr>\n");
  }
  Emit(out_, "</table>\n</section>\n");
}

}  // namespace velkor
