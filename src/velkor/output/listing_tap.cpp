#include "velkor/output/listing_tap.hpp"

namespace velkor {

// The bytes go to the file first: the target's failures are the listing's.
// The sink sees them a line at a time, each with its address. Lines end in
// CR LF; a lone LF (a byte of a description) ends none.
int ListingTap::Drain(std::string_view bytes) {
  target_.Put(bytes);
  target_.Flush();
  while (!bytes.empty()) {
    const bool lineStart = atLineStart_;
    if (lineStart) {
      address_ = nextAddress_ < addresses_.size() ? addresses_[nextAddress_++] : kNoLineAddress;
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
    Show(address_, bytes.substr(0, length), lineStart && atLineStart_ && firstLineFeed && length > 1);
    lastByte_ = bytes[length - 1];
    bytes.remove_prefix(length);
  }
  addresses_.erase(addresses_.begin(), addresses_.begin() + static_cast<std::ptrdiff_t>(nextAddress_));
  nextAddress_ = 0;
  return 0;
}

void ListingTap::Show(int64_t address, std::string_view text, bool wholeLine) {
  if (sinkError_ != 0) return;
  try {
    if (wholeLine) return sink_.Line(address, text);
    sink_.Text(address, text);
  } catch (const OutputError& e) {
    sinkError_ = e.error();
  }
}

}  // namespace velkor
