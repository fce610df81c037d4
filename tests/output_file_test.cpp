#include "velkor/output/output_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"
#include "velkor/console.hpp"
#include "velkor/input/input.hpp"
#include "velkor/core/options.hpp"
#include "velkor/run.hpp"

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
  const Bytes input = {0x00, 0x00, 0xC9};
  RunConfig config;
  const std::string_view d[] = {"/D"};
  config.options = ParseOptions(d);
  config.baseName = "OUT";
  for (const int closeError : {0, EIO}) {
    MemorySource source(input);
    LimitedFiles files(1000, closeError);
    StopAtOnce console;
    const RunResult result = velkor::Run(config, source, files, console);
    EXPECT_EQ(files.listing_.closes, 1) << closeError;
    EXPECT_EQ(result.status, closeError == 0 ? RunStatus::kStopped : RunStatus::kListingError);
    EXPECT_EQ(result.error, closeError);
    EXPECT_EQ(files.listing_.written,
              CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0"}));
  }
}

// A tee hands everything on to its target and keeps a copy; the target's
// failures are its own.
TEST(TeeOutput, CopiesWhatItHandsOn) {
  LimitedOutput target(100, 0);
  TeeOutput tee(target);
  tee.Put("line\r\n");
  tee.Close();
  EXPECT_EQ(target.written, "line\r\n");
  EXPECT_EQ(target.closes, 1);
  EXPECT_EQ(tee.copy(), "line\r\n");

  LimitedOutput full(2, 0);
  TeeOutput failing(full);
  failing.Put("hello");
  EXPECT_EQ(ErrorOf([](OutputBuffer& o) { o.Flush(); }, failing), ENOSPC);
  LimitedOutput unclosable(100, EIO);
  TeeOutput closing(unclosable);
  EXPECT_EQ(ErrorOf([](OutputBuffer& o) { o.Close(); }, closing), EIO);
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
  std::vector<View> created;
  LimitedOutput listing_;
  LimitedOutput include_;
  LimitedOutput views_[3];
};

// The views are written after a completed run only; a failed one is
// reported with its errno, and the views behind it are not made.
TEST(OutputBuffer, ViewsAfterACompletedRun) {
  const Bytes input = {0x3E, 0x01, 0xC9};
  RunConfig config;
  const std::string_view d[] = {"/D"};
  config.options = ParseOptions(d);
  config.baseName = "OUT";
  config.writeMap = true;
  config.writeGraph = true;
  config.writeHtml = true;
  {
    MemorySource source(input);
    ViewFiles files(100000);
    Console console;
    EXPECT_EQ(velkor::Run(config, source, files, console).status, RunStatus::kCompleted);
    EXPECT_EQ(files.created, (std::vector<View>{View::kMap, View::kGraph, View::kHtml}));
    EXPECT_EQ(files.listing_.closes, 1);
    EXPECT_NE(files.views_[0].written.find("entry 0x0000"), std::string::npos) << files.views_[0].written;
  }
  {
    MemorySource source(input);
    ViewFiles files(4);
    Console console;
    const RunResult result = velkor::Run(config, source, files, console);
    EXPECT_EQ(result.status, RunStatus::kViewError);
    EXPECT_EQ(result.view, View::kMap);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(files.created, std::vector<View>{View::kMap});
  }
  {
    // The model looks at the console every few thousand lines.
    const Bytes returns(10000, 0xC9);
    MemorySource source(returns);
    ViewFiles files(1000000);
    StopAtOnce console;
    EXPECT_EQ(velkor::Run(config, source, files, console).status, RunStatus::kStopped);
    EXPECT_TRUE(files.created.empty());
    EXPECT_EQ(files.listing_.closes, 1);
  }
}

}  // namespace
}  // namespace velkor::test
