// The page, written as the listing is. Its first lines (the header) come
// before the labels are known and wait for them, as far as
// kHeldPageText; past that (a description without its zero byte) the
// page starts without them and learns them when they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/output/views/html_page.hpp"

namespace velkor {

class PageSink final : public ListingTextSink {
 public:
  PageSink(OutputBuffer& out, std::string programName)
      : out_(out), programName_(std::move(programName)) {}

  void Text(const LineFacts& facts, std::string_view text) override {
    if (writer_ != nullptr) return writer_->Text(facts, text);
    held_.push_back({facts, std::string(text)});
    heldSize_ += text.size();
    if (heldSize_ > kHeldPageText) Begin(PageKnowledge{});
  }
  void Line(const LineFacts& facts, std::string_view line) override {
    if (writer_ != nullptr) return writer_->Line(facts, line);
    Text(facts, line);
  }
  void FixedLine(const LineFacts& facts, std::string_view line, uint16_t key) override {
    if (writer_ != nullptr) return writer_->FixedLine(facts, line, key);
    Text(facts, line);
  }
  void ShapedLine(const LineFacts& facts, std::string_view line, uint16_t key) override {
    if (writer_ != nullptr) return writer_->ShapedLine(facts, line, key);
    Text(facts, line);
  }

  // The labels with their referrers and the constants, as pass 1 found
  // them. A failure to write is kept for the end of the run.
  void Start(PageKnowledge knowledge);

  int error() const { return error_; }
  // Once it is made, the writer of the page itself (the lines it is
  // handed then go to it alone).
  HtmlPageWriter* writer() { return writer_.get(); }

  void Finish(const ListingIndex& index);

 private:
  static constexpr size_t kHeldPageText = 64 * 1024;
  struct Piece {
    LineFacts facts;
    std::string text;
  };

  void Begin(PageKnowledge knowledge);

  OutputBuffer& out_;
  std::string programName_;
  std::unique_ptr<HtmlPageWriter> writer_;
  std::vector<Piece> held_;
  size_t heldSize_ = 0;
  int error_ = 0;
};

}  // namespace velkor
