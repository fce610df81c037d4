#include "velkor/output/output_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"
#include "velkor/run/console.hpp"
#include "velkor/input/input.hpp"
#include "velkor/core/options.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

// A target that takes `room` bytes and then fails with ENOSPC, and whose
// close fails with `closeError`.
class LimitedOutput final : public OutputBuffer {
 public:
  LimitedOutput(size_t room, int closeError) : room_(room), closeError_(closeError) {}
  std::string written;
  int drains = 0;
  int closes = 0;

 protected:
  int Drain(std::string_view bytes) override {
    ++drains;
    if (bytes.size() > room_ - written.size()) {
      written.append(bytes.substr(0, room_ - written.size()));
      return ENOSPC;
    }
    written.append(bytes);
    return 0;
  }
  int CloseTarget() override {
    ++closes;
    return closeError_;
  }

 private:
  size_t room_;
  int closeError_;
};

int ErrorOf(void (*action)(OutputBuffer&), OutputBuffer& out) {
  try {
    action(out);
  } catch (const OutputError& e) {
    return e.error();
  }
  return 0;
}

TEST(OutputBuffer, FailedWriteIsThrownWithItsErrno) {
  LimitedOutput flushed(4, 0);
  flushed.Put("hello");
  EXPECT_EQ(ErrorOf([](OutputBuffer& o) { o.Flush(); }, flushed), ENOSPC);
  EXPECT_EQ(flushed.written, "hell");

  LimitedOutput closed(4, 0);
  closed.Put("hello");
  EXPECT_EQ(ErrorOf([](OutputBuffer& o) { o.Close(); }, closed), ENOSPC);
}

TEST(OutputBuffer, FailedCloseIsThrownWithItsErrno) {
  LimitedOutput out(100, EIO);
  out.Put("line");
  out.EndLine();
  EXPECT_EQ(ErrorOf([](OutputBuffer& o) { o.Close(); }, out), EIO);
  EXPECT_EQ(out.written, "line\r\n");
  EXPECT_EQ(out.closes, 1);
  EXPECT_EQ(ErrorOf([](OutputBuffer& o) { o.Close(); }, out), 0);  // closed once only
  EXPECT_EQ(out.closes, 1);
}

// Long output is handed on while it is written, so a full disk shows before
// the end of the run, also when the text comes one character at a time.
TEST(OutputBuffer, DrainsWhileWriting) {
  LimitedOutput out(1 << 20, 0);
  for (int i = 0; i < 300000; ++i) out.Put('x');
  EXPECT_GE(out.drains, 4);
  EXPECT_LE(out.drains, 5);

  LimitedOutput full(1000, 0);
  EXPECT_EQ(ErrorOf(
                [](OutputBuffer& o) {
                  for (int i = 0; i < 100000; ++i) o.Put("ab");
                },
                full),
            ENOSPC);
  LimitedOutput fullByChars(1000, 0);
  EXPECT_EQ(ErrorOf(
                [](OutputBuffer& o) {
                  for (int i = 0; i < 100000; ++i) o.Put('a');
                },
                fullByChars),
            ENOSPC);
}

// A text longer than the buffer's spare room still comes out whole and in order.
TEST(OutputBuffer, LongTextComesOutWhole) {
  LimitedOutput out(1 << 20, 0);
  const std::string text(70000, 'y');
  out.Put('a');
  out.Put(text);
  out.Put("b");
  out.Close();
  EXPECT_EQ(out.written, "a" + text + "b");
}

// The outputs of a run over limited targets.
class LimitedFiles final : public OutputFiles {
 public:
  LimitedFiles(size_t listingRoom, int listingCloseError)
      : listing_(listingRoom, listingCloseError), include_(100, 0) {}
  OutputBuffer& Listing() override { return listing_; }
  OutputBuffer& CreateInclude() override { return include_; }
  OutputBuffer& CreateView(View) override { return include_; }
  LimitedOutput listing_;
  LimitedOutput include_;
};

class StopAtOnce final : public Console {
 public:
  ConsoleAction Tick(const Progress&) override { return ConsoleAction::kStop; }
};

// A run stopped from the console still closes its listing, and a failed
// close is reported like a failed write.
TEST(OutputBuffer, RunStoppedFromTheConsoleClosesTheListing) {
  const MemoryRun run = MemoryRun({0x00, 0x00, 0xC9}).Parameters({"/D"}).BaseName("OUT");
  for (const int closeError : {0, EIO}) {
    LimitedFiles files(1000, closeError);
    StopAtOnce console;
    const RunResult result = MemoryRun(run).Into(files).On(console).Run().result;
    EXPECT_EQ(files.listing_.closes, 1) << closeError;
    EXPECT_EQ(result.status, closeError == 0 ? RunStatus::kStopped : RunStatus::kListingError);
    EXPECT_EQ(result.error, closeError);
    EXPECT_EQ(files.listing_.written,
              CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0"}));
  }
}

// The tap hands everything on to its target and shows the sink each line
// with its address: a lone LF (a byte of a description) ends no line, a
// line cut by a flush keeps its address, and the sink's failure leaves
// the listing going.
class LineRecorder final : public ListingTextSink {
 public:
  void Text(const LineFacts& facts, std::string_view text) override {
    if (failAt != 0 && lines.size() == failAt) throw OutputError(ENOSPC);
    if (lines.empty() || lines.back().second.ends_with("\r\n")) {
      lines.push_back({facts.address, ""});
      this->facts.push_back(facts);
    }
    EXPECT_EQ(this->facts.back(), facts);
    lines.back().second += text;
  }
  size_t failAt = 0;
  std::vector<std::pair<int64_t, std::string>> lines;
  std::vector<LineFacts> facts;
};

TEST(ListingTap, ShowsEveryLineWithItsAddress) {
  for (const Layout layout : {Layout::kPlain, Layout::kListing, Layout::kOpcode}) {
    LimitedOutput target(1000000, 0);
    LineRecorder sink;
    ListingTap tap(target, sink);
    Options options;
    options.addressColumn = layout == Layout::kListing;
    options.opcodeColumn = layout == Layout::kOpcode;
    ListingWriter listing(tap, options, "OUT");
    listing.RecordLineAddresses(tap);
    listing.WriteHeader();
    listing.StartDescription();
    listing.WriteDescriptionPart("a\nb");
    listing.EndDescription();
    listing.WriteLabelLines(2, 0, std::nullopt);
    const uint8_t returnByte[] = {0xC9};
    const Instruction ret = Decoder(0x10000).Decode(returnByte, 2);
    for (int i = 0; i < 3000; ++i) listing.WriteItem(ret, OperandNames{});  // past a flush
    listing.WriteEquateLine(0x0BBB, "Inside", 1);
    listing.WriteCommentLine("a comment");
    const uint8_t bytes[] = {'H', 'i', 0};
    listing.WriteDataStatement(0x0BBC, bytes, ".db     \"Hi\",0");
    listing.WriteClosing(0x0BBF);
    tap.Close();
    EXPECT_EQ(target.written.size(), [&] {
      size_t size = 0;
      for (const auto& line : sink.lines) size += line.second.size();
      return size;
    }());
    size_t lines = 0;
    for (size_t at = 0; (at = target.written.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    ASSERT_EQ(sink.lines.size(), lines);
    const size_t header = options.constants ? 4 : 3;
    EXPECT_EQ(sink.lines[header - 1].first, kNoLineAddress);  // the description's line
    EXPECT_EQ(sink.lines[header].first, 2);                    // the label line (or its blank line)
    EXPECT_EQ(sink.lines[lines - 4].first, 0x0BBA);            // the equate, the instruction's
    EXPECT_EQ(sink.lines[lines - 3].first, kNoLineAddress);
    EXPECT_EQ(sink.lines[lines - 2].first, 0x0BBC);
    EXPECT_EQ(sink.lines.back().first, kNoLineAddress);
    // What the writer tells of each line: where its statement starts, the
    // name a label line defines, where the opcode column starts.
    const auto statement = [&](size_t line) {
      return std::string_view(sink.lines[line].second).substr(sink.facts[line].statement);
    };
    const size_t labelLine = layout == Layout::kListing ? header : header + 1;
    EXPECT_TRUE(statement(0).starts_with("    #include") || statement(0).starts_with("#include"));
    EXPECT_EQ(sink.facts[labelLine].definedName, 6u);
    EXPECT_TRUE(statement(labelLine).starts_with("Label0:")) << statement(labelLine);
    const bool listingLayout = layout == Layout::kListing;
    EXPECT_TRUE(statement(labelLine + 1).starts_with(listingLayout ? "RET     " : "    RET     "));
    EXPECT_TRUE(statement(lines - 2).starts_with(listingLayout ? ".db" : "    .db"));
    EXPECT_TRUE(statement(lines - 1).starts_with(listingLayout ? ".end" : "    .end"));
    for (const size_t line : {labelLine + 1, lines - 2}) {
      const LineFacts& facts = sink.facts[line];
      EXPECT_EQ(facts.opcodeColumn != 0, layout == Layout::kOpcode) << line;
      const std::string_view column = std::string_view(sink.lines[line].second).substr(facts.opcodeColumn);
      if (facts.opcodeColumn != 0) {
        EXPECT_TRUE(column.starts_with(line == lines - 2 ? "; 0bbc 48 " : "; 0002 c9 ")) << column;
      }
    }
    EXPECT_EQ(sink.facts[labelLine - 1].definedName, 0u);
    EXPECT_EQ(tap.sinkError(), 0);
  }
  LimitedOutput target(1000, 0);
  LineRecorder failing;
  failing.failAt = 1;
  ListingTap tap(target, failing);
  tap.Put("one\r\ntwo\r\nthree\r\n");
  tap.Close();
  EXPECT_EQ(target.written, "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(tap.sinkError(), ENOSPC);
  EXPECT_EQ(failing.lines.size(), 1u);
}

// The views of a run, each over a target of its own room.
class ViewFiles final : public OutputFiles {
 public:
  explicit ViewFiles(size_t viewRoom)
      : listing_(1000000, 0), include_(100000, 0), views_{{viewRoom, 0}, {viewRoom, 0}, {viewRoom, 0}} {}
  OutputBuffer& Listing() override { return listing_; }
  OutputBuffer& CreateInclude() override { return include_; }
  OutputBuffer& CreateView(View view) override {
    created.push_back(view);
    return views_[static_cast<size_t>(view)];
  }
  void ViewComplete(View view) override { completed.push_back(view); }
  std::vector<View> created;
  std::vector<View> completed;
  LimitedOutput listing_;
  LimitedOutput include_;
  LimitedOutput views_[3];
};

// The views are written after a completed run only; a failed one is
// reported with its errno, and the views behind it are not made.
TEST(OutputBuffer, ViewsAfterACompletedRun) {
  const auto views = [](const Bytes& input) {
    return MemoryRun(input).Parameters({"/D"}).BaseName("OUT").WithViews(
        {View::kMap, View::kGraph, View::kHtml});
  };
  const Bytes input = {0x3E, 0x01, 0xC9};
  {
    ViewFiles files(100000);
    EXPECT_EQ(views(input).Into(files).Run().result.status, RunStatus::kCompleted);
    // The page is streamed beside the listing; the others follow it.
    EXPECT_EQ(files.created, (std::vector<View>{View::kHtml, View::kMap, View::kGraph}));
    EXPECT_EQ(files.completed, (std::vector<View>{View::kMap, View::kGraph, View::kHtml}));
    EXPECT_EQ(files.listing_.closes, 1);
    EXPECT_NE(files.views_[0].written.find("entry 0x0000"), std::string::npos) << files.views_[0].written;
  }
  {
    ViewFiles files(4);
    const RunResult result = views(input).Into(files).Run().result;
    EXPECT_EQ(result.status, RunStatus::kViewError);
    EXPECT_EQ(result.view, View::kMap);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(files.created, (std::vector<View>{View::kHtml, View::kMap}));
    EXPECT_TRUE(files.completed.empty());
  }
  {
    // The page, written beside the listing, fails first; it is reported
    // after the views that did not fail.
    const Bytes returns(10000, 0xC9);
    ViewFiles files(100000);
    const RunResult result = views(returns).Into(files).Run().result;
    EXPECT_EQ(result.status, RunStatus::kViewError);
    EXPECT_EQ(result.view, View::kHtml);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(files.completed, (std::vector<View>{View::kMap, View::kGraph}));
  }
  {
    const Bytes returns(10000, 0xC9);
    ViewFiles files(1000000);
    StopAtOnce console;
    EXPECT_EQ(views(returns).Into(files).On(console).Run().result.status, RunStatus::kStopped);
    EXPECT_TRUE(files.completed.empty());
    EXPECT_EQ(files.listing_.closes, 1);
  }
}

}  // namespace
}  // namespace velkor::test
