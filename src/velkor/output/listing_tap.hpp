// Hands the listing on to its file and shows every piece of its text, with
// what the writer knows of its lines (LineFacts), to a sink (the page) as
// it goes: nothing of the listing is kept but the facts of the lines still
// buffered.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "velkor/output/output_file.hpp"

namespace velkor {

// The line of the listing has no item address (header, description,
// comment lines, the closing line).
inline constexpr int64_t kNoLineAddress = -1;

// What the writer knows of a line as it writes it, so that a reader of the
// text need not take it apart: the item address, where the statement
// starts (after the address and byte columns of the listing layout),
// where the opcode layout's column ("; 0012 3e 41 ...") starts, and the
// name that a label line defines.
struct LineFacts {
  LineFacts() = default;
  LineFacts(int64_t lineAddress) : address(lineAddress) {}  // a line without columns
  int64_t address = kNoLineAddress;
  uint8_t statement = 0;     // the columns' width
  uint8_t opcodeColumn = 0;  // its offset in the line, or 0: none
  uint16_t definedName = 0;  // a label line: the length of its name, at `statement`
  bool operator==(const LineFacts&) const = default;
};

class ListingTextSink {
 public:
  virtual ~ListingTextSink() = default;
  // A piece of the listing: a line or part of one, each line ending in
  // CR LF; facts: of the line that it is part of.
  virtual void Text(const LineFacts& facts, std::string_view text) = 0;
  // One whole line, ending in its CR LF, with no other line feed: what
  // most pieces are, shown so that the sink need not look for line ends.
  virtual void Line(const LineFacts& facts, std::string_view line) { Text(facts, line); }
  // A whole line whose text the key stands for: every line of a key has
  // the same text.
  virtual void FixedLine(const LineFacts& facts, std::string_view line, uint16_t key) {
    (void)key;
    Line(facts, line);
  }
  // A whole line of the shape the key stands for: the lines of a key
  // differ in the hex digits of their numbers ("$3f") alone.
  virtual void ShapedLine(const LineFacts& facts, std::string_view line, uint16_t key) {
    (void)key;
    Line(facts, line);
  }
};

class ListingTap final : public OutputBuffer {
 public:
  ListingTap(OutputBuffer& target, ListingTextSink& sink) : target_(target), sink_(&sink) {}
  // The lines from here on go to this sink (one that the first stands for).
  void SetSink(ListingTextSink& sink) { sink_ = &sink; }
  // The listing writer records the facts of each line it starts here
  // (ListingWriter::RecordLineAddresses).
  std::vector<LineFacts>* lineFacts() { return &facts_; }
  // A whole line that the writer has put in this buffer's line room (not
  // necessarily at its start) and is about to commit, with its facts (not
  // recorded among the others):
  // shown to the sink as it stands, which spares the search for the ends
  // of the lines that most items write. A key other than kNoKey stands
  // for the line's text (ListingTextSink::FixedLine), or with kShapeKey
  // for its shape (ListingTextSink::ShapedLine): the listing writer's keys
  // are the rows of the forms' table, whose FormText makes the line.
  static constexpr uint16_t kNoKey = 0xFFFF;
  static constexpr uint16_t kShapeKey = 0x8000;
  [[gnu::always_inline]] void ShowLine(const LineFacts& facts, const char* line, const char* end,
                                       uint16_t key = kNoKey) {
    const uint64_t start = PutCount() + static_cast<uint64_t>(line - LineRoom());
    knownLines_.push_back({start, facts, static_cast<uint16_t>(end - line), key});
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
    LineFacts facts;
    uint16_t length;
    uint16_t key;
  };
  void ShowAll(std::string_view bytes);
  void ShowLines(std::string_view bytes);
  void ShowKnownLine(const KnownLine& known, std::string_view line);

  OutputBuffer& target_;
  ListingTextSink* sink_;
  std::vector<LineFacts> facts_;  // of the lines not yet drained, in order
  size_t nextFacts_ = 0;
  bool atLineStart_ = true;
  char lastByte_ = 0;  // of the bytes shown before
  LineFacts line_;  // of the line being drained
  int sinkError_ = 0;
  std::vector<KnownLine> knownLines_;  // of ShowLine, not yet drained, in order
};

}  // namespace velkor
