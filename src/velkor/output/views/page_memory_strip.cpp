// The memory map drawn: the whole image as one strip, each stretch as
// wide as its bytes, coloured by its kind and linked to its place in the
// listing; a legend of the colours and the image's first and last address.
#include <bit>
#include <charconv>

#include "velkor/output/views/page.hpp"

namespace velkor {

using namespace html;

namespace {

// Up to this many stretches each keeps a few pixels (0.3% of the strip at
// most), however small: together they still fit the strip.
constexpr size_t kMostVisibleStretches = 256;

constexpr std::array<std::string_view, 4> kKinds = {"code", "data", "strings", "unreached"};

}  // namespace

int64_t HtmlPageWriter::Page::AnchorIn(int64_t first, int64_t end) const {
  first = std::max<int64_t>(first, 0);
  end = std::min<int64_t>(end, 0x10000);
  for (int64_t word = first >> 6; first < end && (word << 6) < end; ++word) {
    uint64_t bits = anchored_[static_cast<size_t>(word)];
    if (word == first >> 6) bits &= ~uint64_t{0} << (first & 63);
    if (bits == 0) continue;
    const int64_t address = (word << 6) + std::countr_zero(bits);
    if (address < end) return address;
  }
  const int64_t last = std::min<int64_t>(first, 0x10000) - 1;  // the nearest before
  for (int64_t word = last >> 6; word >= 0; --word) {
    uint64_t bits = anchored_[static_cast<size_t>(word)];
    if (word == last >> 6 && (last & 63) != 63) bits &= (uint64_t{1} << ((last & 63) + 1)) - 1;
    if (bits != 0) return (word << 6) + 63 - std::countl_zero(bits);
  }
  return -1;
}

void HtmlPageWriter::Page::WriteMemoryStrip(std::span<const MapRange> ranges) {
  if (ranges.empty()) return;
  Emit(out_, ranges.size() <= kMostVisibleStretches ? "<div class=\"strip few\">\n" : "<div class=\"strip\">\n");
  // The ranges come in address order: the labels are walked once.
  size_t label = 0;
  for (const MapRange& range : ranges) {
    const int64_t anchor = Anchored(range.first) ? range.first : AnchorIn(range.first, range.end);
    const int64_t bytes = range.end - range.first;
    // The stretch up to its label, straight into the buffer: short pieces
    // of bounded length.
    char* at = out_.LineRoom();
    if (anchor >= 0) {
      at = Put("\"", ItemIdAt(Put("<a href=\"#", at), anchor));
    } else {
      at = Put("<span", at);
    }
    at = Put("\" style=\"flex-grow:", Put(range.kind, Put(" class=\"", at)));
    at = std::to_chars(at, at + 24, bytes).ptr;
    at = Put(" ", Put(range.kind, Put("\" title=\"", at)));
    at = Put("-", DollarHexAt(at, range.first));
    at = Put(", ", DollarHexAt(at, range.end - 1));
    at = std::to_chars(at, at + 24, bytes).ptr;
    out_.CommitLine(Put(bytes == 1 ? std::string_view(" byte") : std::string_view(" bytes"), at));
    if (const IndexedLabel* defined = DefinedLabelFrom(label, range.first)) {
      Emit(out_, ": ");
      Emit(out_, defined->name);
    }
    Emit(out_, anchor >= 0 ? std::string_view("\"></a>\n") : std::string_view("\"></span>\n"));
  }
  Emit(out_, "</div>\n<div class=\"scale\"><span>");
  Emit(out_, Hex("$", ranges.front().first).text());
  Emit(out_, "</span><span>");
  Emit(out_, Hex("$", ranges.back().end - 1).text());
  Emit(out_, "</span></div>\n<ul class=\"legend\">");
  for (const std::string_view kind : kKinds) {
    Emit(out_, "<li><span class=\"");
    Emit(out_, kind);
    Emit(out_, "\"></span>");
    Emit(out_, kind);
    Emit(out_, "</li>");
  }
  Emit(out_, "</ul>\n");
}

}  // namespace velkor
