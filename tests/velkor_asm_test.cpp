// velkor-asm's files: the inputs it refuses, the output that is replaced
// whole or left as it was, writes that fail, and stop signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pty_support.hpp"
#include "support.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

// A run of velkor-asm with what the test sets up in the child.
struct Child {
  std::vector<std::string> args{};
  fs::path dir{};
  std::vector<std::pair<std::string, std::string>> environment{};
  std::string pathPrefix{};              // put in front of PATH
  rlim_t fileSizeLimit = RLIM_INFINITY;  // soft limit; the hard one stays
  bool fileSizeSignalIgnored = true;     // else SIGXFSZ at its default action
  mode_t umask = 022;
};

struct Started {
  pid_t pid = -1;
  TempDir captures;
};

void StartChild(const Child& c, Started& s) {
  const std::string out = (s.captures / "out").string();
  const std::string err = (s.captures / "err").string();
  std::string path = c.pathPrefix;
  if (const char* inherited = std::getenv("PATH")) {
    if (!path.empty()) path += ':';
    path += inherited;
  }
  s.pid = fork();
  if (s.pid != 0) return;
  if (chdir(c.dir.c_str()) != 0) _exit(127);
  for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
  setenv("PATH", path.c_str(), 1);
  ::umask(c.umask);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = c.fileSizeLimit;
  setrlimit(RLIMIT_FSIZE, &limit);
  // Ignored, SIGXFSZ lets a write past the limit fail with EFBIG; at its
  // default it would end a program that does not handle it.
  std::signal(SIGXFSZ, c.fileSizeSignalIgnored ? SIG_IGN : SIG_DFL);
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal != SIGXFSZ) std::signal(signal, SIG_DFL);
  }
  const rlimit noCore{0, 0};  // SIGQUIT and SIGABRT at their default make one
  setrlimit(RLIMIT_CORE, &noCore);
  const int in = open("/dev/null", O_RDONLY);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  std::vector<char*> argv = {const_cast<char*>(VELKOR_ASM_BINARY)};
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(VELKOR_ASM_BINARY, argv.data());
  _exit(127);
}

ProgramRun WaitChild(Started& s) {
  int status = 0;
  waitpid(s.pid, &status, 0);
  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(s.captures / "out");
  run.err = ReadFile(s.captures / "err");
  return run;
}

ProgramRun RunChild(const Child& c) {
  Started s;
  StartChild(c, s);
  return WaitChild(s);
}

ProgramRun RunAsm(const std::vector<std::string>& args, const fs::path& dir) {
  return RunChild({.args = args, .dir = dir});
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteScript(const fs::path& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

const std::string kListing = CrLf({"    #include GAME.INC", "    #include ti-85.h", "    .org    0",
                                   "    LD      HL,Const0", "    RET"});
const std::string kInclude = CrLf({"Const0 = $1234"});

// A folder is no listing, and a listing that never ends (/dev/zero) is cut
// off at the bound of included files rather than read until memory runs out.
TEST(VelkorAsmFiles, RefusesAListingItCannotRead) {
  struct {
    const char* listing;
    const char* err;
  } const cases[] = {
      {"GAME", "velkor-asm: GAME: Is a directory\n"},
      {"/dev/zero", "velkor-asm: /dev/zero: File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    TempDir dir;
    fs::create_directory(dir / "GAME");
    const ProgramRun run = RunAsm({c.listing, "-o", "OUT.BIN"}, dir.path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"GAME"});
  }
}

// A FIFO by name is refused at once, with or without a writer that holds it
// open (the run must not wait for one); a pipe is read to its end.
TEST(VelkorAsmFiles, RefusesAFifoAsItsListing) {
  const std::string refused =
      "velkor-asm: GAME.ASM: a FIFO is not read as a listing (give a regular file, or a pipe "
      "such as /dev/stdin)\n";
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open" : "no writer");
    TempDir dir;
    const fs::path fifo = dir / "GAME.ASM";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = held ? open(fifo.c_str(), O_RDWR) : -1;
    const ProgramRun run = RunProgram(
        "/bin/sh", {"-c", "exec timeout 20 \"$0\" GAME.ASM -o OUT.BIN", VELKOR_ASM_BINARY},
        dir.path());
    if (writer >= 0) close(writer);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, refused);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"GAME.ASM"});
  }
}

// A program file or other bytes given in place of the listing: one line
// says so, and nothing is assembled.
TEST(VelkorAsmFiles, RefusesWhatIsNoListing) {
  const struct {
    const char* name;
    std::string bytes;
    const char* err;
  } cases[] = {
      {"GAME.85S", std::string("**TI85**\x1a\x0c\0", 11) + std::string(60, ' '),
       "velkor-asm: GAME.85S: is a TI-85 program file, not a listing (disassemble it with velkor "
       "first)\n"},
      {"GAME.BIN", std::string("\x21\x34\x12\0\xc9", 5),
       "velkor-asm: GAME.BIN: is not a listing: it holds NUL bytes (a program's bytes? "
       "disassemble them with velkor first)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / c.name, c.bytes);
    const ProgramRun run = RunAsm({c.name, "-o", "OUT.BIN"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{c.name});
  }
}

// "-" is standard input; its output must be named.
TEST(VelkorAsmFiles, ReadsAListingFromStandardInput) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  WriteFile(dir / "GAME.INC", kInclude);  // looked for in the current folder
  WriteFile(dir / "GAME.ASM", kListing);
  const ProgramRun piped = RunProgram(
      "/bin/sh", {"-c", "exec timeout 20 \"$0\" -o OUT.BIN - < GAME.ASM", VELKOR_ASM_BINARY},
      dir.path());
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(ReadFile(dir / "OUT.BIN"), "\x21\x34\x12\xc9");
  const ProgramRun unnamed = RunAsm({"-"}, dir.path());
  EXPECT_EQ(unnamed.exitCode, 2);
  EXPECT_EQ(unnamed.err,
            "velkor-asm: a listing from standard input needs -o FILE\nTry 'velkor-asm --help'.\n");
}

// velkor's listing on standard output assembles alone, from standard input,
// to the bytes it came from: at address 0 or at an origin, with constants
// named in it, in every layout.
TEST(VelkorAsmFiles, AssemblesVelkorsStandardOutput) {
  VELKOR_REQUIRE_GNU_AS();
  // At $9000: LD HL,$1234 / CALL $900a / JP $9000 / LD HL,$1234 / RET,
  // then the words $9000 and $900a.
  const Bytes image = {0x21, 0x34, 0x12, 0xCD, 0x0A, 0x90, 0xC3, 0x00, 0x90, 0x21,
                       0x34, 0x12, 0xC9, 0x00, 0x90, 0x0A, 0x90};
  const std::vector<std::string> runs[] = {
      {"/D", "/C0"},
      {"/D", "/C0", "/L"},
      {"/D", "/C0", "/O", "--origin", "0x9000"},
      {"/D", "/C0", "--origin", "0x9000", "--trace"},
      {"/D", "/L", "--origin", "0x9000", "--trace"},
  };
  for (const std::vector<std::string>& options : runs) {
    std::string command = "\"$0\" IN.BIN -";
    for (const std::string& option : options) command += " " + option;
    SCOPED_TRACE(command);
    TempDir dir;
    WriteFile(dir / "IN.BIN", image);
    command += " 2>/dev/null | exec timeout 20 \"$1\" -o OUT.BIN -";
    const ProgramRun run =
        RunProgram("/bin/sh", {"-c", command, VELKOR_BINARY, VELKOR_ASM_BINARY}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "OUT.BIN"), std::string(image.begin(), image.end()));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"IN.BIN", "OUT.BIN"}));
  }
}

// -o - writes standard output, as velkor's output name - does: the same
// bytes as a file gets, the ZShell name from the listing's; never over an
// input of the run.
TEST(VelkorAsmFiles, WritesStandardOutputForTheOutputNameDash) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  WriteFile(dir / "GAME.ASM", kListing);
  WriteFile(dir / "GAME.INC", kInclude);
  for (const std::vector<std::string>& format : {std::vector<std::string>{},
                                                 std::vector<std::string>{"--85s"}}) {
    std::vector<std::string> toFile = format, toStandardOutput = format;
    // The ZShell name on standard output comes from the listing's: GAME.
    if (!format.empty()) toFile.insert(toFile.end(), {"--name", "GAME"});
    toFile.insert(toFile.end(), {"-o", "FILE", "GAME.ASM"});
    toStandardOutput.insert(toStandardOutput.end(), {"-o", "-", "GAME.ASM"});
    ASSERT_EQ(RunAsm(toFile, dir.path()).exitCode, 0);
    const ProgramRun run = RunAsm(toStandardOutput, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadFile(dir / "FILE"));
    fs::remove(dir / "FILE");
  }
  // Bytes on a terminal would garble it: a usage error, nothing written.
  PtyProgram terminal(PtyOptions{.stdinTerminal = false, .program = VELKOR_ASM_BINARY});
  terminal.Start({"-o", "-", "GAME.ASM"}, dir.path());
  EXPECT_EQ(terminal.Wait(), 2);
  EXPECT_NE(terminal.output().find("velkor-asm: -o - writes the program's bytes to standard "
                                   "output, which is a terminal (redirect it, or give -o FILE)"),
            std::string::npos)
      << terminal.output();
  const ProgramRun onListing = RunProgram(
      "/bin/sh", {"-c", "exec \"$0\" -o - GAME.ASM >>GAME.ASM", VELKOR_ASM_BINARY}, dir.path());
  EXPECT_EQ(onListing.exitCode, 3);
  EXPECT_EQ(onListing.err, "velkor-asm: standard output: the output is the listing\n");
  EXPECT_EQ(ReadFile(dir / "GAME.ASM"), kListing);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"GAME.ASM", "GAME.INC"}));
}

TEST(VelkorAsmFiles, ReadsAListingFromAPipe) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  const ProgramRun run = RunProgram(
      "/bin/sh",
      {"-c", "printf '    #include ti-85.h\\r\\n    RET\\r\\n' | exec timeout 20 \"$0\" /dev/stdin -o OUT.BIN",
       VELKOR_ASM_BINARY},
      dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "OUT.BIN"), "\xc9");
}

TEST(VelkorAsmFiles, RefusesAnOutputThatIsOneOfItsInputs) {
  struct {
    std::vector<std::string> args;
    const char* output;
    const char* what;  // the input the output would replace
  } const cases[] = {
      {{"GAME.ASM", "-o", "GAME.ASM"}, "GAME.ASM", "the listing"},
      {{"GAME.ASM", "-o", "GAME.INC"}, "GAME.INC", "the include file GAME.INC"},
      {{"GAME.ASM", "-o", "LINK"}, "LINK", "the listing"},  // a symbolic link to the listing
      // a hard link to the include file
      {{"GAME.ASM", "-o", "HARD.INC"}, "HARD.INC", "the include file GAME.INC"},
      // the default name is the listing's own
      {{"GAME.BIN"}, "GAME.BIN", "the listing"},
      {{"--85s", "PROG.85S"}, "PROG.85S", "the listing"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "GAME.ASM", kListing);
    WriteFile(dir / "GAME.BIN", kListing);
    WriteFile(dir / "PROG.85S", kListing);
    WriteFile(dir / "GAME.INC", kInclude);
    fs::create_symlink("GAME.ASM", dir / "LINK");
    fs::create_hard_link(dir / "GAME.INC", dir / "HARD.INC");
    const ProgramRun run = RunAsm(c.args, dir.path());
    EXPECT_EQ(run.exitCode, 3) << c.output;
    EXPECT_EQ(run.err,
              "velkor-asm: " + std::string(c.output) + ": the output is " + c.what + "\n");
    for (const char* listing : {"GAME.ASM", "GAME.BIN", "PROG.85S"}) {
      EXPECT_EQ(ReadFile(dir / listing), kListing) << c.output;
    }
    EXPECT_EQ(ReadFile(dir / "GAME.INC"), kInclude) << c.output;
    EXPECT_EQ(Entries(dir.path()).size(), 6u) << c.output;
  }
}

TEST(VelkorAsmFiles, IncludesOnlyRegularFilesWithinBounds) {
  TempDir dir;
  fs::create_directory(dir / "FOLDER");
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
  {
    // A sparse file one byte past the bound on the size.
    const int fd = open((dir / "BIG.INC").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(ftruncate(fd, (off_t{64} << 20) + 1), 0);
    close(fd);
  }
  WriteFile(dir / "LINES.INC", std::string(size_t{4} << 20, '\n'));
  WriteFile(dir / "SELF.INC", CrLf({"    #include SELF.INC", "    #include SELF.INC"}));
  struct {
    const char* include;
    const char* says;
  } const cases[] = {
      {"/dev/zero", "X.ASM:2: include file /dev/zero is not a regular file"},
      {"FIFO", "X.ASM:2: include file FIFO is not a regular file"},
      {"FOLDER", "X.ASM:2: include file FOLDER cannot be read: Is a directory"},
      {"BIG.INC", "X.ASM:2: include file BIG.INC is larger than 64 MiB"},
      {"LINES.INC", "X.ASM:2: the included files have more than 4194304 lines in all"},
      {"SELF.INC", "SELF.INC:1: include files nested more than 8 deep"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "X.ASM",
              CrLf({"    #include ti-85.h", std::string("    #include ") + c.include, "    NOP"}));
    const ProgramRun run = RunAsm({"X.ASM"}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << c.include;
    EXPECT_EQ(run.err, std::string(c.says) + "\n");
    EXPECT_FALSE(fs::exists(dir / "X.BIN")) << c.include;
  }
}

// Every way a listing can pull in or make bytes is bounded as #include is:
// GNU as's .include reads as #include does, .incbin not at all, and what
// the assembler writes and the memory it takes are bounded (64 MiB of
// program, 2 GiB), each past its bound with one line, exit 1, no output.
TEST(VelkorAsmFiles, BoundsEveryWayToPullInOrMakeBytes) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  const std::string tooMuch =
      "velkor-asm: the listing makes more than 64 MiB of program (a .fill, .space, .ds, .org or "
      "repeat too large?)\n";
  const std::string tooLarge =
      "velkor-asm: assembling the listing takes more than 2048 MiB of memory (a .fill, .space, "
      ".ds or repeat too large?)\n";
  struct {
    std::vector<std::string> lines;
    std::string err;
  } const cases[] = {
      {{"    .include \"/dev/zero\""}, "X.ASM:3: include file /dev/zero is not a regular file\n"},
      {{"    include \"/dev/zero\""}, "X.ASM:3: include file /dev/zero is not a regular file\n"},
      {{"Here: .INCLUDE \"/dev/zero\""}, "X.ASM:3: include file /dev/zero is not a regular file\n"},
      {{"    .incbin \"X.ASM\""},
       "X.ASM:3: .incbin is not read: velkor-asm reads only the files that #include names (write "
       "the bytes as .db lines)\n"},
      {{"    .fill 0x7fffffff,1,0"}, tooMuch},
      {{"    .space 0x7fffffff"}, tooMuch},
      {{"    .ds 0x7fffffff"}, tooMuch},
      {{"    .org 0x7fffffff", "    NOP"}, tooMuch},
      {{"    .rept 0x4000000", "    NOP", "    .endr"}, tooLarge},
      {{"    .rept 0x7fffffff", "    .endr"}, tooLarge},
  };
  for (const auto& c : cases) {
    std::string listing = CrLf({"    #include ti-85.h", "    .org    0"});
    for (const std::string& line : c.lines) listing += line + "\r\n";
    WriteFile(dir / "X.ASM", listing);
    const ProgramRun run = RunAsm({"X.ASM"}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << c.lines[0];
    EXPECT_EQ(run.err, c.err) << c.lines[0];
    EXPECT_FALSE(fs::exists(dir / "X.BIN")) << c.lines[0];
  }
  // A .include within the bounds is read as #include, and many bytes below
  // the bound are made.
  WriteFile(dir / "BYTES.INC", CrLf({"    .db 1,2,3"}));
  WriteFile(dir / "X.ASM", CrLf({"    #include ti-85.h", "    .org    0", "    .include \"BYTES.INC\"",
                                 "    .fill 0x100000,1,0"}));
  const ProgramRun run = RunAsm({"X.ASM"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string image = ReadFile(dir / "X.BIN");
  EXPECT_EQ(image.size(), 3u + (1u << 20));
  EXPECT_EQ(image.substr(0, 3), "\x01\x02\x03");
}

TEST(VelkorAsmFiles, ReplacesTheOutputWholeWithTheModeOfANewFile) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  WriteFile(dir / "GAME.ASM", kListing);
  WriteFile(dir / "GAME.INC", kInclude);
  WriteFile(dir / "OUT.BIN", "an earlier program");
  fs::permissions(dir / "OUT.BIN", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir / "sub");
  fs::create_symlink("sub/TARGET.BIN", dir / "LINK.BIN");  // not there yet
  // A name too long to take the temporary's dot and suffix as well: its
  // temporary file is then named .velkor-XXXXXX.
  const std::string longName = std::string(250, 'A') + ".BIN";
  const std::string program = "\x21\x34\x12\xc9";
  for (const std::string& output : {std::string("OUT.BIN"), std::string("LINK.BIN"), longName}) {
    const ProgramRun run =
        RunChild({.args = {"GAME.ASM", "-o", output}, .dir = dir.path(), .umask = 027});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / output), program);
    EXPECT_EQ(fs::status(dir / output).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.BIN"));
  EXPECT_EQ(Entries(dir / "sub"), std::vector<std::string>{"TARGET.BIN"});
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{longName, "GAME.ASM", "GAME.INC",
                                                           "LINK.BIN", "OUT.BIN", "sub"}));

  // Standard output (here a file of the test) is written in place.
  const ProgramRun toStdout = RunAsm({"GAME.ASM", "-o", "/dev/stdout"}, dir.path());
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, program);
  // After what it holds already, as a write to standard output would be.
  const ProgramRun afterEarlier = RunProgram(
      "/bin/sh", {"-c", "printf earlier && exec \"$0\" GAME.ASM -o /dev/stdout", VELKOR_ASM_BINARY},
      dir.path());
  ASSERT_EQ(afterEarlier.exitCode, 0) << afterEarlier.err;
  EXPECT_EQ(afterEarlier.out, "earlier" + program);
}

TEST(VelkorAsmFiles, AFailedWriteIsReportedAndLeavesTheEarlierOutput) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  TempDir scratch;
  TempDir tools;
  // The tools lift the soft limit for themselves: only velkor-asm's own
  // write of the output meets it.
  for (const char* tool : {"as", "nm", "objcopy"}) {
    const std::string name = std::string("z80-unknown-coff-") + tool;
    WriteScript(tools / name, "ulimit -S -f unlimited\nexec " + FindInPath(name).value_or("") + " \"$@\"\n");
  }
  std::string many = CrLf({"    #include ti-85.h"});
  for (int i = 0; i < 30000; ++i) many += "    NOP\r\n";
  WriteFile(dir / "MANY.ASM", many);
  WriteFile(dir / "FILL.ASM", CrLf({"    .fill 70000"}));
  WriteFile(dir / "MANY.BIN", "earlier");
  WriteFile(dir / "FILL.BIN", "earlier");
  struct {
    Child child;
    std::string says;
  } const cases[] = {
      // The temporary source: 30,000 lines past a limit of 64 KiB.
      {{.args = {"MANY.ASM"}, .fileSizeLimit = 64 << 10}, "/listing.s: File too large\n"},
      // The output: 70,000 bytes past the same limit.
      {{.args = {"FILL.ASM"}, .pathPrefix = tools.path().string(), .fileSizeLimit = 64 << 10},
       "velkor-asm: FILL.BIN: File too large\n"},
      {{.args = {"FILL.ASM", "-o", "/dev/full"}},
       "velkor-asm: /dev/full: No space left on device\n"},
  };
  for (const auto& c : cases) {
    for (const bool ignored : {true, false}) {
      SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
      Child child = c.child;
      child.dir = dir.path();
      child.environment = {{"TMPDIR", scratch.path().string()}};
      child.fileSizeSignalIgnored = ignored;
      const ProgramRun run = RunChild(child);
      EXPECT_EQ(run.exitCode, 3) << c.says;
      EXPECT_TRUE(run.err.ends_with(c.says)) << run.err;
      EXPECT_EQ(ReadFile(dir / "MANY.BIN"), "earlier");
      EXPECT_EQ(ReadFile(dir / "FILL.BIN"), "earlier");
      EXPECT_EQ(Entries(dir.path()).size(), 4u) << c.says;  // no temporary file left
      EXPECT_TRUE(fs::is_empty(scratch.path())) << c.says;
    }
  }
}

// A fake assembler that tells its process id, then waits for 30 s.
void WriteSlowAssembler(const fs::path& dir) {
  WriteScript(dir / "z80-unknown-coff-as",
              "echo $$ > \"$MARKER.part\" && mv \"$MARKER.part\" \"$MARKER\"\nexec sleep 30\n");
}

pid_t WaitForMarker(const fs::path& marker) {
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return static_cast<pid_t>(std::atoi(ReadFile(marker).c_str()));
}

TEST(VelkorAsmFiles, AStopSignalEndsTheAssemblerRemovesTheTemporaryFolderAndEndsTheRun) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGABRT,
                           SIGRTMIN}) {
    TempDir dir;
    TempDir scratch;
    TempDir tools;
    WriteSlowAssembler(tools.path());
    WriteFile(dir / "GAME.ASM", kListing);
    WriteFile(dir / "GAME.INC", kInclude);
    WriteFile(dir / "GAME.BIN", "earlier");
    const fs::path marker = tools / "pid";
    Started started;
    StartChild({.args = {"GAME.ASM"},
                .dir = dir.path(),
                .environment = {{"TMPDIR", scratch.path().string()}, {"MARKER", marker.string()}},
                .pathPrefix = tools.path().string()},
               started);
    const pid_t assembler = WaitForMarker(marker);
    ASSERT_GT(assembler, 0) << "the fake assembler did not start";
    EXPECT_FALSE(fs::is_empty(scratch.path()));
    kill(started.pid, signal);
    const ProgramRun run = WaitChild(started);
    EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
    EXPECT_TRUE(fs::is_empty(scratch.path())) << signal;
    const bool assemblerLeft = kill(assembler, 0) == 0;
    if (assemblerLeft) kill(assembler, SIGKILL);
    EXPECT_FALSE(assemblerLeft) << signal;
    EXPECT_EQ(ReadFile(dir / "GAME.BIN"), "earlier");
    EXPECT_EQ(Entries(dir.path()).size(), 3u);
  }
}

}  // namespace
}  // namespace velkor::test
