#include "velkor/output/listing_tap.hpp"

namespace velkor {

// The bytes go to the file first: the target's failures are the listing's.
// The sink sees them a line at a time, each with its address. Lines end in
// CR LF; a lone LF (a byte of a description) ends none.
int ListingTap::Drain(std::string_view bytes) {
  target_.Put(bytes);
  target_.Flush();
  try {
    ShowAll(bytes);
  } catch (const OutputError& e) {
    sinkError_ = e.error();
  }
  knownLines_.clear();
  facts_.erase(facts_.begin(), facts_.begin() + static_cast<std::ptrdiff_t>(nextFacts_));
  nextFacts_ = 0;
  return 0;
}

// Inside a line (never, as the writer ends its lines) it is the rest of that.
[[gnu::always_inline]] inline void ListingTap::ShowKnownLine(const KnownLine& known,
                                                             std::string_view line) {
  if (!atLineStart_) return ShowLines(line);
  lastByte_ = '\n';
  if (sinkError_ != 0) return;
  if (known.key == kNoKey) return sink_->Line(known.facts, line);
  if ((known.key & kShapeKey) != 0) {
    return sink_->ShapedLine(known.facts, line, known.key & ~kShapeKey & 0xFFFF);
  }
  sink_->FixedLine(known.facts, line, known.key);
}

// The lines of ShowLine as they are, the text between them line by line.
void ListingTap::ShowAll(std::string_view bytes) {
  const uint64_t start = PutCount() - bytes.size();
  size_t at = 0;
  for (const KnownLine& line : knownLines_) {
    const auto from = static_cast<size_t>(line.start - start);
    if (from > at) ShowLines(std::string_view(bytes.data() + at, from - at));
    ShowKnownLine(line, std::string_view(bytes.data() + from, line.length));
    at = from + line.length;
  }
  if (at < bytes.size()) ShowLines(bytes.substr(at));
}

// A piece that starts a line and ends at the first line feed, with its
// carriage return, is a whole line.
void ListingTap::ShowLines(std::string_view bytes) {
  while (!bytes.empty()) {
    const bool lineStart = atLineStart_;
    if (lineStart) {
      line_ = nextFacts_ < facts_.size() ? facts_[nextFacts_++] : LineFacts{};
      atLineStart_ = false;
    }
    size_t length = bytes.size();
    bool firstLineFeed = true;
    for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
      if ((at > 0 ? bytes[at - 1] : lastByte_) == '\r') {
        length = at + 1;
        atLineStart_ = true;
        break;
      }
      firstLineFeed = false;
    }
    const std::string_view piece = bytes.substr(0, length);
    lastByte_ = bytes[length - 1];
    bytes.remove_prefix(length);
    if (sinkError_ != 0) continue;
    if (lineStart && atLineStart_ && firstLineFeed && length > 1) {
      sink_->Line(line_, piece);
    } else {
      // The facts are those of the line's start: the rest has its address.
      sink_->Text(lineStart ? line_ : LineFacts(line_.address), piece);
    }
  }
}

}  // namespace velkor
