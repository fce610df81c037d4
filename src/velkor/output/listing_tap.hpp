// Hands the listing on to its file and shows every piece of its text, with
// the item address of its lines, to a sink (the page) as it goes: nothing
// of the listing is kept but the addresses of the lines still buffered.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "velkor/output/output_file.hpp"

namespace velkor {

// The line of the listing has no item address (header, description,
// comment lines, the closing line).
inline constexpr int64_t kNoLineAddress = -1;

class ListingTextSink {
 public:
  virtual ~ListingTextSink() = default;
  // A piece of the listing: the rest of a line, a line or several, each
  // line ending in CR LF; address: the item address of the lines that
  // start in it.
  virtual void Text(int64_t address, std::string_view text) = 0;
  // One whole line, ending in its CR LF, with no other line feed: what
  // most pieces are, shown so that the sink need not look for line ends.
  virtual void Line(int64_t address, std::string_view line) { Text(address, line); }
  // A whole line whose text the key stands for: every line of a key has
  // the same text.
  virtual void FixedLine(int64_t address, std::string_view line, uint16_t key) {
    (void)key;
    Line(address, line);
  }
  // A whole line of the shape the key stands for: the lines of a key
  // differ in the hex digits of their numbers ("$3f") alone.
  virtual void ShapedLine(int64_t address, std::string_view line, uint16_t key) {
    (void)key;
    Line(address, line);
  }
};

class ListingTap final : public OutputBuffer {
 public:
  ListingTap(OutputBuffer& target, ListingTextSink& sink) : target_(target), sink_(&sink) {}
  // The lines from here on go to this sink (one that the first stands for).
  void SetSink(ListingTextSink& sink) { sink_ = &sink; }
  // The listing writer records the item address of each line it starts
  // here (ListingWriter::RecordLineAddresses).
  std::vector<int64_t>* lineAddresses() { return &addresses_; }
  // A whole line that the writer has put in this buffer's line room (not
  // necessarily at its start) and is about to commit, with its address (not recorded among the others):
  // shown to the sink as it stands, which spares the search for the ends
  // of the lines that most items write. A key other than kNoKey stands
  // for the line's text (ListingTextSink::FixedLine), or with kShapeKey
  // for its shape (ListingTextSink::ShapedLine).
  static constexpr uint16_t kNoKey = 0xFFFF;
  static constexpr uint16_t kShapeKey = 0x8000;
  [[gnu::always_inline]] void ShowLine(int64_t address, const char* line, const char* end,
                                       uint16_t key = kNoKey) {
    const uint64_t start = PutCount() + static_cast<uint64_t>(line - LineRoom());
    knownLines_.push_back({start, address, static_cast<uint16_t>(end - line), key});
  }
  // The errno of the sink's first failure (its output's), or 0: the
  // listing goes on without it.
  int sinkError() const { return sinkError_; }

 protected:
  int Drain(std::string_view bytes) override;
  int CloseTarget() override {
    target_.Close();
    return 0;
  }

 private:
  struct KnownLine {
    uint64_t start;  // its PutCount()
    int64_t address;
    uint16_t length;
    uint16_t key;
  };
  void ShowAll(std::string_view bytes);
  void ShowLines(std::string_view bytes);
  void ShowKnownLine(const KnownLine& known, std::string_view line);

  OutputBuffer& target_;
  ListingTextSink* sink_;
  std::vector<int64_t> addresses_;  // of the lines not yet drained, in order
  size_t nextAddress_ = 0;
  bool atLineStart_ = true;
  char lastByte_ = 0;  // of the bytes shown before
  int64_t address_ = kNoLineAddress;  // of the line being drained
  int sinkError_ = 0;
  std::vector<KnownLine> knownLines_;  // of ShowLine, not yet drained, in order
};

}  // namespace velkor
