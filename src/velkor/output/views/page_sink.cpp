/*
 * Turns held text into a live page: Start brings the labels, Begin makes the writer and replays
 * what was held, and Finish, called last, ends the page and closes the output.
 */
#include "velkor/output/views/page_sink.hpp"

namespace velkor {

void PageSink::Start(PageKnowledge knowledge) {
  try {
    if (writer_ != nullptr) return writer_->Learn(std::move(knowledge));
    Begin(std::move(knowledge));
  } catch (const OutputError& e) {
    error_ = e.error();
  }
}

void PageSink::Finish(const ListingIndex& index) {
  // A failure that Start kept is thrown here, before anything more is written.
  if (error_ != 0) throw OutputError(error_);
  if (writer_ == nullptr) Begin(PageKnowledge{});
  writer_->End(index);
  out_.Close();
}

void PageSink::Begin(PageKnowledge knowledge) {
  knowledge.programName = programName_;
  writer_ = std::make_unique<HtmlPageWriter>(out_, std::move(knowledge));
  writer_->Begin();
  for (const Piece& piece : held_) writer_->Text(piece.facts, piece.text);
  held_ = {};
}

}  // namespace velkor
