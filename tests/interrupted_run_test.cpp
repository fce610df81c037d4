// Runs of the built program that are cut short or overlap: signals during
// a long run, a second signal while the run is blocked, and two runs to one
// base name at once. The files of an earlier run must come through whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

const std::string kPreviousListing = "previous listing\r\n";
const std::string kPreviousInclude = "Const0 = $1234\r\n";

// Bytes that decode to a long listing with many labels and constants.
Bytes LongInput(size_t size, uint32_t seed) {
  Bytes b(size);
  for (uint8_t& byte : b) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

// What a started run gets beside its arguments.
struct Launch {
  rlim_t fileSizeLimit = RLIM_INFINITY;  // soft limit; the hard one stays
  std::string errorFile = {};            // standard error, when not /dev/null
};

// Starts velkor in `dir` with the stop signals at their defaults (a test
// runner may start us with some of them ignored).
pid_t Start(const std::vector<std::string>& args, const fs::path& dir, const Launch& launch = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (int signal = 1; signal <= SIGRTMAX; ++signal) std::signal(signal, SIG_DFL);
    // SIGQUIT, SIGABRT and SIGTRAP end the program with a core file at their default.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = launch.fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    const int null = open("/dev/null", O_RDWR);
    for (const int fd : {0, 1, 2}) dup2(null, fd);
    if (!launch.errorFile.empty()) {
      dup2(open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 2);
    }
    std::vector<char*> argv = {const_cast<char*>(VELKOR_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VELKOR_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::regex kTemporaryListing(R"(\.OUT\.ASM\.velkor-[A-Za-z0-9]{6})");

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool HasTemporaryListing(const fs::path& dir) {
  for (const std::string& name : Entries(dir)) {
    if (std::regex_match(name, kTemporaryListing)) return true;
  }
  return false;
}

// Waits up to 20 s for the condition.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The state letter of /proc/PID/stat: S while blocked in a system call.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

void WritePrevious(const TempDir& dir) {
  WriteFile(dir / "OUT.ASM", kPreviousListing);
  WriteFile(dir / "OUT.INC", kPreviousInclude);
}

struct SignalCase {
  const char* name;
  int signal;
  bool temporaryMayRemain;  // nothing can run after SIGKILL
};

class SignalDuringARun : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringARun, LeavesThePreviousFilesWhole) {
  const SignalCase& c = GetParam();
  TempDir dir;
  // Long enough that the run is still going when the signal comes, on a
  // loaded machine too.
  WriteFile(dir / "IN.BIN", LongInput(32 << 20, 1));
  WritePrevious(dir);
  const pid_t pid = Start({"IN.BIN", "OUT", "/D", "/R", "/C0"}, dir.path());
  ASSERT_TRUE(Eventually([&] { return HasTemporaryListing(dir.path()); }));
  kill(pid, c.signal);
  EXPECT_EQ(Wait(pid), 128 + c.signal) << "the run ended before the signal came";
  EXPECT_EQ(ReadFile(dir / "OUT.ASM"), kPreviousListing);
  EXPECT_EQ(ReadFile(dir / "OUT.INC"), kPreviousInclude);
  std::set<std::string> left = Entries(dir.path());
  for (auto it = left.begin(); it != left.end();) {
    const bool temporary = std::regex_match(*it, kTemporaryListing);
    EXPECT_TRUE(!temporary || c.temporaryMayRemain) << *it << " left behind";
    it = temporary ? left.erase(it) : std::next(it);
  }
  EXPECT_EQ(left, (std::set<std::string>{"IN.BIN", "OUT.ASM", "OUT.INC"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringARun,
                         testing::Values(SignalCase{"SIGTERM", SIGTERM, false},
                                         SignalCase{"SIGINT", SIGINT, false},
                                         SignalCase{"SIGHUP", SIGHUP, false},
                                         SignalCase{"SIGXFSZ", SIGXFSZ, false},
                                         SignalCase{"SIGQUIT", SIGQUIT, false},
                                         SignalCase{"SIGPIPE", SIGPIPE, false},
                                         SignalCase{"SIGALRM", SIGALRM, false},
                                         SignalCase{"SIGUSR1", SIGUSR1, false},
                                         SignalCase{"SIGUSR2", SIGUSR2, false},
                                         SignalCase{"SIGTRAP", SIGTRAP, false},
                                         SignalCase{"SIGABRT", SIGABRT, false},
                                         SignalCase{"SIGVTALRM", SIGVTALRM, false},
                                         SignalCase{"SIGPROF", SIGPROF, false},
                                         SignalCase{"SIGIO", SIGIO, false},
                                         SignalCase{"SIGPWR", SIGPWR, false},
                                         SignalCase{"SIGRTMIN", SIGRTMIN, false},
                                         SignalCase{"SIGRTMAX", SIGRTMAX, false},
                                         SignalCase{"SIGKILL", SIGKILL, true}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

// The views' temporary files go with the listing's, and the views of an
// earlier run stay.
TEST(SignalDuringARunWithViews, RemovesEveryTemporaryFile) {
  TempDir dir;
  WriteFile(dir / "IN.BIN", LongInput(32 << 20, 1));
  WritePrevious(dir);
  WriteFile(dir / "OUT.dot", "previous graph\n");
  const pid_t pid = Start({"IN.BIN", "OUT", "/D", "/C0", "--graph", "OUT.dot", "--html", "OUT.html",
                           "--write-map", "OUT.map"},
                          dir.path());
  const std::regex temporary(R"(\.OUT\.[A-Za-z]+\.velkor-[A-Za-z0-9]{6})");
  const auto temporaries = [&] {
    size_t count = 0;
    for (const std::string& name : Entries(dir.path())) count += std::regex_match(name, temporary);
    return count;
  };
  ASSERT_TRUE(Eventually([&] { return temporaries() == 4; }));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM) << "the run ended before the signal came";
  EXPECT_EQ(ReadFile(dir / "OUT.dot"), "previous graph\n");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"IN.BIN", "OUT.ASM", "OUT.INC", "OUT.dot"}));
}

// A view written to a pipe that its reader closes early (| head -c 100):
// the write fails with EPIPE, the program ends by SIGPIPE as at its
// default, and the listing's temporary file goes with it.
TEST(ClosedPipe, EndsBySigpipeAndRemovesTheTemporaryListing) {
  TempDir dir;
  WriteFile(dir / "IN.BIN", LongInput(4 << 20, 1));
  WritePrevious(dir);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], 1);
    for (int signal = 1; signal <= SIGRTMAX; ++signal) std::signal(signal, SIG_DFL);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(VELKOR_BINARY, VELKOR_BINARY, "IN.BIN", "OUT", "/D", "--html", "/dev/stdout",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  char first[100];
  ASSERT_GT(read(pipeEnds[0], first, sizeof first), 0);
  close(pipeEnds[0]);
  EXPECT_EQ(Wait(pid), 128 + SIGPIPE);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"IN.BIN", "OUT.ASM", "OUT.INC"}));
}

// Past the file size limit, with SIGXFSZ at its default action, the write
// fails as any other: the error, its exit code, no temporary file, and the
// files of an earlier run kept. The listing meets a low limit first, the
// page (three times the listing) a higher one.
TEST(FileSizeLimit, AWritePastItFailsAndLeavesNoTemporaryFile) {
  const struct {
    rlim_t limit;
    const char* failed;
  } cases[] = {{16 << 10, "OUT.ASM"}, {2 << 20, "OUT.html"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failed);
    TempDir dir;
    TempDir captures;
    WriteFile(dir / "IN.BIN", LongInput(64 << 10, 3));
    WritePrevious(dir);
    const pid_t pid = Start({"IN.BIN", "OUT", "/D", "--graph", "OUT.dot", "--html", "OUT.html",
                             "--write-map", "OUT.map"},
                            dir.path(), {c.limit, (captures / "err").string()});
    EXPECT_EQ(Wait(pid), 27);
    EXPECT_EQ(ReadFile(captures / "err"), "velkor: " + std::string(c.failed) + ": File too large\n");
    EXPECT_EQ(ReadFile(dir / "OUT.ASM"), kPreviousListing);
    EXPECT_EQ(ReadFile(dir / "OUT.INC"), kPreviousInclude);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"IN.BIN", "OUT.ASM", "OUT.INC"}));
  }
}

// The include file is a FIFO that nobody reads: its open blocks after the
// listing is complete, so the first signal cannot end the run. The second
// ends it at once, and the finished listing goes with it.
// With the views asked for, their temporary files go too.
class SecondSignal : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SecondSignal, EndsAtOnceAndRemovesTheTemporaryListing) {
  TempDir dir;
  WriteFile(dir / "IN.BIN", Bytes{0x3E, 0x41, 0x00, 0xC9});
  WriteFile(dir / "OUT.ASM", kPreviousListing);
  ASSERT_EQ(mkfifo((dir / "OUT.INC").c_str(), 0600), 0);
  std::vector<std::string> args = {"IN.BIN", "OUT", "/D"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const pid_t pid = Start(args, dir.path());
  ASSERT_TRUE(Eventually([&] { return HasTemporaryListing(dir.path()) && ProcessState(pid) == 'S'; }));
  kill(pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the first signal ended the blocked run";
  EXPECT_TRUE(HasTemporaryListing(dir.path()));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM);
  EXPECT_EQ(ReadFile(dir / "OUT.ASM"), kPreviousListing);
  EXPECT_TRUE(fs::is_fifo(dir / "OUT.INC"));
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"IN.BIN", "OUT.ASM", "OUT.INC"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SecondSignal,
    testing::Values(std::vector<std::string>{},
                    std::vector<std::string>{"--graph", "OUT.dot", "--html", "OUT.html",
                                             "--write-map", "OUT.map"}),
    [](const testing::TestParamInfo<std::vector<std::string>>& info) {
      return info.param.empty() ? std::string("ListingAndInclude") : std::string("WithViews");
    });

// Two runs to one base name at once: each file is whole, from one run or
// the other, and no temporary file stays.
TEST(TwoRunsAtOnce, LeaveWholeFiles) {
  const Bytes inputs[2] = {LongInput(2 << 20, 7), LongInput(2 << 20, 8)};
  std::string listings[2], includes[2];
  for (int i = 0; i < 2; ++i) {
    TempDir alone;
    WriteFile(alone / "IN.BIN", inputs[i]);
    ASSERT_EQ(Wait(Start({"IN.BIN", "OUT", "/D", "/C0"}, alone.path())), 0);
    listings[i] = ReadFile(alone / "OUT.ASM");
    includes[i] = ReadFile(alone / "OUT.INC");
  }
  ASSERT_NE(listings[0], listings[1]);
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    WriteFile(dir / "A.BIN", inputs[0]);
    WriteFile(dir / "B.BIN", inputs[1]);
    const pid_t a = Start({"A.BIN", "OUT", "/D", "/C0"}, dir.path());
    const pid_t b = Start({"B.BIN", "OUT", "/D", "/C0"}, dir.path());
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    const std::string listing = ReadFile(dir / "OUT.ASM");
    const std::string include = ReadFile(dir / "OUT.INC");
    EXPECT_TRUE(listing == listings[0] || listing == listings[1]) << "a mixed listing";
    EXPECT_TRUE(include == includes[0] || include == includes[1]) << "a mixed include file";
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"A.BIN", "B.BIN", "OUT.ASM", "OUT.INC"}));
  }
}

// Many runs to one base name at once, more than the processors, so that
// some are put aside between their renames: the listing and the include
// file left are always those of one run (the include file defines the
// constants that listing uses), never one of each.
TEST(RunsAtOnce, LeaveTheListingAndIncludeFileOfOneRun) {
  constexpr int kInputs = 4;
  constexpr int kRunsAtOnce = 32;
  constexpr int kRounds = 10;
  std::vector<Bytes> inputs;
  std::vector<std::string> listings, includes;
  for (int i = 0; i < kInputs; ++i) {
    inputs.push_back(LongInput(16 << 10, 20 + static_cast<uint32_t>(i)));
    TempDir alone;
    WriteFile(alone / "IN.BIN", inputs.back());
    ASSERT_EQ(Wait(Start({"IN.BIN", "OUT", "/D", "/C0"}, alone.path())), 0);
    listings.push_back(ReadFile(alone / "OUT.ASM"));
    includes.push_back(ReadFile(alone / "OUT.INC"));
  }
  int mixed = 0;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    std::set<std::string> names = {"OUT.ASM", "OUT.INC"};
    for (int i = 0; i < kInputs; ++i) {
      const std::string name = "IN" + std::to_string(i) + ".BIN";
      WriteFile(dir / name, inputs[static_cast<size_t>(i)]);
      names.insert(name);
    }
    std::vector<pid_t> runs;
    for (int r = 0; r < kRunsAtOnce; ++r) {
      runs.push_back(Start({"IN" + std::to_string(r % kInputs) + ".BIN", "OUT", "/D", "/C0"}, dir.path()));
    }
    for (const pid_t run : runs) EXPECT_EQ(Wait(run), 0);
    const std::string listing = ReadFile(dir / "OUT.ASM");
    const auto run = std::find(listings.begin(), listings.end(), listing);
    ASSERT_NE(run, listings.end()) << "a mixed listing";
    mixed += ReadFile(dir / "OUT.INC") != includes[static_cast<size_t>(run - listings.begin())];
    EXPECT_EQ(Entries(dir.path()), names);
  }
  EXPECT_EQ(mixed, 0) << "of " << kRounds << " rounds";
}

}  // namespace
}  // namespace velkor::test
