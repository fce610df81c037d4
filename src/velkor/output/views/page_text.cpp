#include "velkor/output/views/page_text.hpp"

#include "velkor/core/text.hpp"

namespace velkor::html {

namespace {

// Whether any of the eight bytes in the word could need a replacement:
// a control byte (a tab too), one from $7F up, or & < > ".
constexpr bool MayNeedReplacement(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const auto hasZero = [](uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  const bool below = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return below || (word & kHighs) != 0 || hasZero(word ^ (kOnes * 0x7F)) ||
         hasZero(word ^ (kOnes * '&')) || hasZero(word ^ (kOnes * '<')) ||
         hasZero(word ^ (kOnes * '>')) || hasZero(word ^ (kOnes * '"'));
}

// Whether no byte of the text needs a replacement, eight at a time (the
// last eight overlap the others).
bool NeedsNoReplacement(std::string_view text) {
  if (text.size() < 8) return false;
  uint64_t word = 0;
  for (size_t at = 0; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if (MayNeedReplacement(word)) return false;
  }
  std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
  return !MayNeedReplacement(word);
}

}  // namespace

void PutListingText(OutputBuffer& out, std::string_view text) {
  if (NeedsNoReplacement(text)) return Emit(out, text);
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* at = run; at != end; ++at) {
    const Replacement& replacement = kReplacements[static_cast<unsigned char>(*at)];
    if (replacement.length == 0) continue;
    Emit(out, std::string_view(run, static_cast<size_t>(at - run)));
    Emit(out, std::string_view(replacement.text.data(), replacement.length));
    run = at + 1;
  }
  Emit(out, std::string_view(run, static_cast<size_t>(end - run)));
}

// The program's file name: escaped, its UTF-8 as it is, and any other
// byte taken as the listing's bytes are (a Latin-1 name stays readable
// and the page valid UTF-8).
void PutEscapedName(OutputBuffer& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = Utf8SequenceLength(text, at); length != 0) {
      Emit(out, text.substr(at, length));
      at += length;
    } else {
      PutListingText(out, text.substr(at, 1));
      ++at;
    }
  }
}

}  // namespace velkor::html
