// The program's console on a pseudo-terminal: the pass lines, the keys
// Esc, Q and E, the terminal mode on every way out, and the stop signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <utility>

#include "pty_support.hpp"
#include "support.hpp"
#include "velkor/input/input.hpp"
#include "velkor/core/options.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

// A load, a byte no row decodes, a loop back to a NOP, a return.
const Bytes kSevenBytes = {0x3E, 0x41, 0xED, 0x00, 0x18, 0xFD, 0xC9};

// The last item of both passes is the RET at 6; the range ends at 7; the
// JR gives the one label.
constexpr std::string_view kSevenStatus = "PC:00000006 MPC:00000007 LABELS:1 DATA:0 EQU:0";

const std::string kBanner = "VELKOR - Z80 Decompiler v1.0b";

// Answers the first tick with the given action, as a key waiting at the
// start of the run would.
class FirstTickConsole final : public Console {
 public:
  explicit FirstTickConsole(ConsoleAction action) : action_(action) {}
  ConsoleAction Tick(const Progress&) override {
    return std::exchange(action_, ConsoleAction::kContinue);
  }

 private:
  ConsoleAction action_;
};

std::string ListingWithFirstKey(const Bytes& input, std::vector<std::string_view> options,
                                ConsoleAction action) {
  FirstTickConsole console(action);
  return MemoryRun(input)
      .WithOptions(ParseOptions(options))
      .BaseName("OUT")
      .On(console)
      .Run()
      .listing;
}

ScreenModel ScreenOf(const PtyProgram& program, int cursorRow) {
  ScreenModel screen(24, 80, cursorRow);
  screen.Feed(program.output());
  return screen;
}

struct PassLinesCase {
  const char* name;
  std::vector<std::string> args;
  int cursorRow;  // where the terminal's cursor stands when the program starts
  int columns;
  int bannerRows;  // the notice line wraps on a narrow terminal
  std::string pass1;
  std::string pass2;
};

class PassLines : public testing::TestWithParam<PassLinesCase> {};

TEST_P(PassLines, StayBelowTheBannerWithTheirLastStatus) {
  const PassLinesCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "IN.BIN", kSevenBytes);
  PtyProgram program({.columns = c.columns});
  program.Start(c.args, dir.path());
  ASSERT_EQ(program.Wait(), 0);

  ScreenModel screen(24, c.columns, c.cursorRow);
  if (c.cursorRow > 0) screen.Put(c.cursorRow - 1, "$ prompt");
  screen.Feed(program.output());
  const int banner = std::min(c.cursorRow, 24 - c.bannerRows - 3);  // 2 pass rows, the cursor
  EXPECT_EQ(screen.FindRow(kBanner), banner);
  if (c.cursorRow > 0) {
    EXPECT_EQ(screen.Row(banner - 1), "$ prompt");
  }
  const int pass1 = banner + c.bannerRows;
  EXPECT_EQ(screen.Row(pass1 - 1), "");
  EXPECT_EQ(screen.Row(pass1), c.pass1);
  EXPECT_EQ(screen.Row(pass1 + 1), c.pass2);
  EXPECT_EQ(screen.cursorRow(), pass1 + 2);  // the prompt comes below the lines
  EXPECT_EQ(screen.cursorColumn(), 0);
  EXPECT_EQ(screen.unknownSequences(), std::vector<std::string>{});  // no colours, no queries
}

const std::string kPass1 = "Pass 1..." + std::string(kSevenStatus);
const std::string kPass2 = "Pass 2..." + std::string(kSevenStatus);

INSTANTIATE_TEST_SUITE_P(
    Terminal, PassLines,
    testing::Values(
        PassLinesCase{"TopRow", {"IN.BIN", "OUT", "/D", "/N"}, 0, 80, 3, kPass1, kPass2},
        PassLinesCase{"MiddleRow", {"IN.BIN", "OUT", "/D", "/N"}, 9, 80, 3, kPass1, kPass2},
        PassLinesCase{"BottomRow", {"IN.BIN", "OUT", "/D", "/N"}, 23, 80, 3, kPass1, kPass2},
        // Cut at the right edge rather than wrapped onto the next line.
        PassLinesCase{"NarrowTerminal", {"IN.BIN", "OUT", "/D", "/N"}, 5, 40, 4,
                      kPass1.substr(0, 40), kPass2.substr(0, 40)},
        // A pass that reads no byte shows its pass line alone.
        PassLinesCase{"NoByteRead", {"IN.BIN", "OUT", "/D", "/N", "/S100"}, 5, 80, 3,
                      "Pass 1...",
                      "Pass 2..."}),
    [](const testing::TestParamInfo<PassLinesCase>& info) { return info.param.name; });

struct KeyCase {
  const char* name;
  std::string keys;
  bool stdoutTerminal;
  bool stops;
};

class KeyBeforeTheRun : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyBeforeTheRun, StopsOrIsDropped) {
  const KeyCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "IN.BIN", kSevenBytes);
  PtyProgram program({.stdoutTerminal = c.stdoutTerminal});
  const termios before = program.Mode();
  program.TypeAhead(c.keys);
  program.Start({"IN.BIN", "OUT", "/D"}, dir.path());
  ASSERT_EQ(program.Wait(), 0);
  EXPECT_TRUE(SameMode(program.Mode(), before));

  const std::string listing = ReadFile(dir / "OUT.ASM");
  if (c.stops) {
    EXPECT_EQ(listing, CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT.INC"));
  } else {
    EXPECT_EQ(listing, Disassemble(kSevenBytes, {"/D"}).listing);
    EXPECT_TRUE(std::filesystem::exists(dir / "OUT.INC"));
  }
  if (c.stdoutTerminal) {
    const ScreenModel screen = ScreenOf(program, 0);
    EXPECT_EQ(screen.FindRow("Pass 2") >= 0, !c.stops);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, KeyBeforeTheRun,
    testing::Values(KeyCase{"LowerQ", "q", true, true}, KeyCase{"UpperQ", "Q", true, true},
                    KeyCase{"Esc", "\x1b", true, true},
                    KeyCase{"QWithStdoutToAFile", "q", false, true},
                    KeyCase{"OtherKeyDropped", "x", true, false},
                    KeyCase{"ArrowKeyDropped", "\x1b[A", true, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(KeyE, InPassOneStartsPassTwoWithTheLabelsSoFar) {
  TempDir dir;
  WriteFile(dir / "IN.BIN", kSevenBytes);
  PtyProgram program;
  const termios before = program.Mode();
  program.TypeAhead("e");
  program.Start({"IN.BIN", "OUT", "/D", "/N"}, dir.path());
  ASSERT_EQ(program.Wait(), 0);
  EXPECT_TRUE(SameMode(program.Mode(), before));

  // Pass 1 ended after its first item, before the JR gave the label.
  const std::string listing = ReadFile(dir / "OUT.ASM");
  EXPECT_EQ(listing, ListingWithFirstKey(kSevenBytes, {"/D", "/N"}, ConsoleAction::kEndPass));
  EXPECT_EQ(listing.find("Label0:"), std::string::npos);
  EXPECT_NE(listing.find("    .end"), std::string::npos);
  const ScreenModel screen = ScreenOf(program, 0);
  EXPECT_EQ(screen.Row(3), "Pass 1...PC:00000000 MPC:00000007 LABELS:0 DATA:0 EQU:0");
  EXPECT_EQ(screen.Row(4), "Pass 2...PC:00000006 MPC:00000007 LABELS:1 DATA:0 EQU:0");
}

TEST(TerminalMode, RestoredAfterAFailedWrite) {
  TempDir dir;
  WriteFile(dir / "IN.BIN", kSevenBytes);
  std::filesystem::create_symlink("/dev/full", dir / "OUT.ASM");
  PtyProgram program;
  const termios before = program.Mode();
  program.Start({"IN.BIN", "OUT", "/D", "/N"}, dir.path());
  EXPECT_EQ(program.Wait(), ENOSPC);
  EXPECT_TRUE(SameMode(program.Mode(), before));
  EXPECT_NE(program.output().find("OUT.ASM"), std::string::npos);
}

TEST(StdoutNotATerminal, NoEscapeSequenceAnywhere) {
  for (const bool stdinTerminal : {true, false}) {
    SCOPED_TRACE(stdinTerminal ? "stdin a terminal" : "stdin /dev/null");
    TempDir dir;
    WriteFile(dir / "IN.BIN", kSevenBytes);
    std::string out, terminal;
    if (stdinTerminal) {
      PtyProgram program({.stdoutTerminal = false});
      program.Start({"IN.BIN", "OUT", "/D"}, dir.path());
      ASSERT_EQ(program.Wait(), 0);
      out = program.StdoutText();
      terminal = program.output();
    } else {
      const ProgramRun run = RunVelkor({"IN.BIN", "OUT", "/D"}, dir.path());
      ASSERT_EQ(run.exitCode, 0);
      out = run.out + run.err;
    }
    EXPECT_EQ(out.rfind(kBanner, 0), 0u);
    for (const std::string& text :
         {out, terminal, ReadFile(dir / "OUT.ASM"), ReadFile(dir / "OUT.INC")}) {
      EXPECT_EQ(text.find('\x1b'), std::string::npos);
      EXPECT_EQ(text.find("Pass "), std::string::npos);
    }
  }
}

// Runs long enough that a key or a signal reaches it in pass 2.
class LongRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    Bytes input(2 << 20);
    std::mt19937 random(85);
    for (uint8_t& b : input) b = static_cast<uint8_t>(random());
    WriteFile(*dir_ / "BIG.BIN", input);
    complete_ = new std::string(Disassemble(input, {"/N"}).listing);
  }
  static void TearDownTestSuite() {
    delete complete_;
    delete dir_;
  }

  // Starts the run and waits for pass 2, checking the key mode on the way.
  static void StartUntilPassTwo(PtyProgram& program) {
    program.Start({"../BIG.BIN", "OUT", "/N"}, Work());
    ASSERT_TRUE(program.WaitForOutput("Pass 1..."));
    const termios during = program.Mode();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    ASSERT_TRUE(program.WaitForOutput("Pass 2..."));
  }

  static std::filesystem::path Work() {
    const std::filesystem::path work = *dir_ / "work";
    std::filesystem::remove_all(work);
    std::filesystem::create_directory(work);
    return work;
  }

  static TempDir* dir_;
  static std::string* complete_;
};

TempDir* LongRun::dir_ = nullptr;
std::string* LongRun::complete_ = nullptr;

// The listing is a proper prefix of the complete one, cut after a line.
void ExpectFlushedPrefix(const std::string& listing, const std::string& complete) {
  ASSERT_LT(listing.size(), complete.size());
  EXPECT_EQ(complete.compare(0, listing.size(), listing), 0);
  EXPECT_GT(listing.size(), 100u);  // pass 2 had written lines
  EXPECT_TRUE(listing.ends_with("\r\n"));
}

struct SignalCase {
  const char* name;
  int signal;
  bool fromTheKeyboard;  // Ctrl-C typed on the terminal
};

class StopSignal : public LongRun, public testing::WithParamInterface<SignalCase> {};

// The listing being written is a temporary file: a signal removes it.
TEST_P(StopSignal, RestoresTheTerminalAndWritesNothing) {
  const SignalCase& c = GetParam();
  PtyProgram program;
  const termios before = program.Mode();
  StartUntilPassTwo(program);
  if (c.fromTheKeyboard) {
    program.Send("\x03");
  } else {
    program.Signal(c.signal);
  }
  EXPECT_EQ(program.Wait(), 128 + c.signal);
  EXPECT_TRUE(SameMode(program.Mode(), before));
  EXPECT_TRUE(std::filesystem::is_empty(*dir_ / "work"));
}

INSTANTIATE_TEST_SUITE_P(Terminal, StopSignal,
                         testing::Values(SignalCase{"CtrlC", SIGINT, true},
                                         SignalCase{"Term", SIGTERM, false},
                                         SignalCase{"Hangup", SIGHUP, false}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return info.param.name;
                         });

struct JobStopCase {
  const char* name;
  int signal;              // SIGTSTP as Ctrl-Z sends it, or SIGSTOP, which no handler sees
  bool fromTheKeyboard;    // Ctrl-Z typed on the terminal
  bool shellSetsLineMode;  // the shell puts its own mode back while the job is stopped
};

class JobStop : public LongRun, public testing::WithParamInterface<JobStopCase> {};

TEST_P(JobStop, LineModeWhileStoppedThenKeysAndPassLinesBack) {
  const JobStopCase& c = GetParam();
  PtyProgram program({.jobControl = true});
  const termios before = program.Mode();
  program.Start({"../BIG.BIN", "OUT", "/N"}, Work());
  ASSERT_TRUE(program.WaitForOutput("Pass 1..."));
  ASSERT_TRUE(program.WaitForLineBits(0));
  if (c.fromTheKeyboard) {
    program.Send("\x1a");
  } else {
    program.Signal(c.signal);
  }
  ASSERT_TRUE(program.WaitUntilStopped());
  if (c.shellSetsLineMode) program.SetMode(before);
  EXPECT_TRUE(SameMode(program.Mode(), before));  // canonical, with echo
  EXPECT_EQ(program.Mode().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));

  program.Signal(SIGCONT);
  ASSERT_TRUE(program.WaitForLineBits(0)) << "no key mode after the continue";
  program.Send("q");
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_TRUE(SameMode(program.Mode(), before));
  const std::string listing = ReadFile(*dir_ / "work" / "OUT.ASM");
  ASSERT_LT(listing.size(), complete_->size());  // the q stopped the run
  EXPECT_EQ(complete_->compare(0, listing.size(), listing), 0);

  // Banner, the warning on two rows, the pass lines as they were at the
  // stop, and the same lines drawn anew below them.
  const ScreenModel screen = ScreenOf(program, 0);
  EXPECT_TRUE(screen.Row(5).starts_with("Pass 1...")) << screen.Row(5);
  EXPECT_TRUE(screen.Row(7).starts_with("Pass 1...PC:")) << screen.Row(7);
  EXPECT_NE(screen.Row(7).find(" MPC:00200000 LABELS:"), std::string::npos) << screen.Row(7);
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.cursorColumn(), 0);
  EXPECT_EQ(screen.unknownSequences(), std::vector<std::string>{});
}

// Ctrl-Z, then bg: the run goes on without keys and without drawing, and
// ends without touching the terminal, which a background job may not.
TEST_F(LongRun, ContinuedInTheBackgroundRunsToItsEndQuietly) {
  PtyProgram program({.jobControl = true});
  const termios before = program.Mode();
  program.Start({"../BIG.BIN", "OUT", "/N"}, Work());
  ASSERT_TRUE(program.WaitForOutput("Pass 1..."));
  ASSERT_TRUE(program.WaitForLineBits(0));
  program.Send("\x1a");
  ASSERT_TRUE(program.WaitUntilStopped());
  const size_t shownBeforeTheStop = program.output().size();
  program.TakeTerminalToTheShell();
  program.Signal(SIGCONT);
  EXPECT_EQ(program.Wait(20000), 0);  // -1 had a terminal mode change stopped it
  EXPECT_TRUE(SameMode(program.Mode(), before));
  EXPECT_TRUE(ReadFile(*dir_ / "work" / "OUT.ASM") == *complete_);  // the whole listing
  EXPECT_EQ(program.output().substr(shownBeforeTheStop), "");
}

INSTANTIATE_TEST_SUITE_P(Terminal, JobStop,
                         testing::Values(JobStopCase{"CtrlZThenFg", SIGTSTP, true, false},
                                         JobStopCase{"TerminalStopThenFg", SIGTSTP, false, false},
                                         JobStopCase{"StopThenFg", SIGSTOP, false, true}),
                         [](const testing::TestParamInfo<JobStopCase>& info) {
                           return info.param.name;
                         });

TEST_F(LongRun, QInPassTwoStopsWithTheListingSoFar) {
  PtyProgram program;
  const termios before = program.Mode();
  StartUntilPassTwo(program);
  program.Send("Q");
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_TRUE(SameMode(program.Mode(), before));
  ExpectFlushedPrefix(ReadFile(*dir_ / "work" / "OUT.ASM"), *complete_);
}

TEST_F(LongRun, EInPassTwoEndsTheRunAsIfTheRangeWereDone) {
  PtyProgram program;
  StartUntilPassTwo(program);
  program.Send("E");
  EXPECT_EQ(program.Wait(), 0);
  std::string listing = ReadFile(*dir_ / "work" / "OUT.ASM");
  ASSERT_TRUE(listing.ends_with("    .end\r\n"));
  listing.resize(listing.size() - std::string_view("    .end\r\n").size());
  ExpectFlushedPrefix(listing, *complete_);
}

TEST_F(LongRun, DrawsAboutTwentyTimesASecond) {
  PtyProgram program;
  const termios before = program.Mode();
  const auto start = std::chrono::steady_clock::now();
  program.Start({"../BIG.BIN", "OUT", "/N"}, Work());
  ASSERT_EQ(program.Wait(), 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(SameMode(program.Mode(), before));

  size_t draws = 0;  // each status starts with "PC:" and holds " MPC:"
  for (size_t at = 0; (at = program.output().find(" MPC:", at)) != std::string::npos; ++at) {
    ++draws;
  }
  EXPECT_LE(draws, static_cast<size_t>(21 * seconds) + 4);  // + the last status of each pass
  // A raw image without D: the warning stands between the banner and the
  // pass lines, on two rows of 80 columns.
  const ScreenModel screen = ScreenOf(program, 0);
  EXPECT_EQ(screen.FindRow("velkor: warning: ../BIG.BIN: a raw image read without option D"), 3);
  for (const int row : {5, 6}) {
    EXPECT_NE(screen.Row(row).find(" MPC:00200000 LABELS:"), std::string::npos) << screen.Row(row);
  }
  EXPECT_EQ(ReadFile(*dir_ / "work" / "OUT.ASM"), *complete_);
}

}  // namespace
}  // namespace velkor::test
