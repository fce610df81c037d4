// End-to-end cases of the program: each runs the built velkor in a fresh
// folder and checks its exit code, its standard output and error, and every
// entry of the folder afterwards with what it holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/core/options.hpp"
#include "velkor/knowledge/kept_map.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

// What the folder holds before the run.
struct Prep {
  enum Kind { kFile, kDir, kReadOnlyDir, kFifo, kSymlink, kHardLink, kSparse } kind;
  std::string name;
  Bytes bytes;         // kFile
  std::string target;  // kSymlink, kHardLink
  int64_t size = 0;    // kSparse
  unsigned mode = 0;   // kFile: its mode, when not 0
};

Prep File(std::string name, Bytes bytes) {
  return {Prep::kFile, std::move(name), std::move(bytes), ""};
}
Prep Text(std::string name, std::string_view text) {
  return File(std::move(name), Bytes(text.begin(), text.end()));
}
Prep Dir(std::string name) { return {Prep::kDir, std::move(name), {}, ""}; }
Prep ReadOnlyDir(std::string name) { return {Prep::kReadOnlyDir, std::move(name), {}, ""}; }
Prep Fifo(std::string name) { return {Prep::kFifo, std::move(name), {}, ""}; }
Prep Symlink(std::string name, std::string target) {
  return {Prep::kSymlink, std::move(name), {}, std::move(target)};
}
Prep HardLink(std::string name, std::string target) {
  return {Prep::kHardLink, std::move(name), {}, std::move(target)};
}
// A file of `size` bytes that takes no room on the disk.
Prep Sparse(std::string name, int64_t size) { return {Prep::kSparse, std::move(name), {}, "", size}; }
Prep WithMode(Prep p, unsigned mode) {
  p.mode = mode;
  return p;
}

// One entry of the folder afterwards.
struct Expect {
  enum Kind { kKept, kExact, kTail, kContains } kind;
  std::string name;
  std::string text;   // kExact: the whole file; kTail: its last lines
  size_t lines = 0;   // kTail: the number of lines
  unsigned mode = 0;  // its permission bits, when not 0
  std::vector<std::string> parts = {};  // kContains: texts it holds (none: it is not empty)
};

Expect Kept(std::string name) { return {Expect::kKept, std::move(name), "", 0}; }
Expect Exact(std::string name, std::string text) {
  return {Expect::kExact, std::move(name), std::move(text), 0};
}
Expect Tail(std::string name, std::string text, size_t lines) {
  return {Expect::kTail, std::move(name), std::move(text), lines};
}
Expect Contains(std::string name, std::vector<std::string> parts) {
  return {Expect::kContains, std::move(name), "", 0, 0, std::move(parts)};
}
Expect NotEmpty(std::string name) { return Contains(std::move(name), {}); }
Expect WithMode(Expect e, unsigned mode) {
  e.mode = mode;
  return e;
}

struct Case {
  std::string name;
  std::vector<Prep> prep;
  std::vector<std::string> args;
  int exitCode;
  std::string err;  // pattern for the whole of standard error; empty: nothing
  std::vector<Expect> files;
  bool usage = false;
  std::string skip = {};   // why the case cannot run here
  std::string out = {};    // the whole of standard output, in place of the banner
  std::string shell = {};  // a shell command that runs "$VELKOR" in place of args
  bool silent = false;     // nothing at all on standard output
};

// A usage error: no banner, nothing on standard output.
Case Silent(Case c) {
  c.silent = true;
  return c;
}

// A case whose program runs in a shell: a pipe, a umask, a file size limit.
Case InShell(Case c, std::string command) {
  c.shell = std::move(command);
  return c;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A pattern that matches the text and nothing else.
std::string Literal(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string_view(".[]()*+?$^\\|{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// One line on standard error that names the file and gives the reason.
std::string OneLine(std::string_view file, std::string_view reason) {
  return "[^\n]*" + Literal(file) + "[^\n]*" + std::string(reason) + "[^\n]*\n";
}

// The warning lines of a run that starts, exactly.
std::string Warnings(std::initializer_list<std::string_view> lines) {
  std::string pattern;
  for (const std::string_view line : lines) {
    pattern += Literal("velkor: warning: " + std::string(line)) + "\n";
  }
  return pattern;
}

std::string RawWithoutD(std::string_view input) {
  return Warnings({std::string(input) +
                   ": a raw image read without option D: its first bytes, up to a zero byte, "
                   "become the description"});
}

std::string Header(std::initializer_list<std::string_view> rest) {
  std::string s = CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0"});
  return s + CrLf(rest);
}

// Six bytes: LD A,$41 / NOP / RET / 21 34, an LD HL whose word the file cuts.
const Bytes kImage = {0x3E, 0x41, 0x00, 0xC9, 0x21, 0x34};
const std::string kImageListing = Header({"    LD      A,$41", "    NOP     ", "    RET     ",
                                          "    .db     $21 ; '!'", "    INC     (HL)", "    .end"});
const std::string kImageCutWordListing = Header(
    {"    LD      A,$41", "    NOP     ", "    RET     ", "    LD      HL,$0034", "    .end"});
const std::string kNothingDecoded = Header({"    .end"});
const std::string kEmptyDescription = Header({"    .db     \"\",0", "    .end"});
const std::string kPrevious = "previous listing\r\n";

// The listing as option N writes it: no include line.
std::string WithoutIncludeLine(const std::string& listing) {
  return listing.substr(listing.find("\r\n") + 2);
}

// LD HL,$1234 named as a constant with /C0 (a single use is enough).
const Bytes kConstant = {0x21, 0x34, 0x12};
const std::string kConstantListing = Header({"    LD      HL,Const0", "    .end"});
const std::string kConstantInclude = CrLf({"Const0 = $1234"});

Bytes ZShellPrefix(size_t n) {
  Bytes b = ZShellFile("", {}, 0);
  b.resize(n);
  return b;
}

Bytes LengthWordPastEnd() {
  Bytes b = ZShellFile("Hi", {0xC9}, 0);
  b[55] = 0x00;
  b[56] = 0x10;
  return b;
}

Bytes DescriptionWithoutZero() {
  Bytes b = ZShellPrefix(64);
  b.push_back('H');
  b.push_back('i');
  return b;
}

// NOPs up to an LD HL,$1234 that ends the file.
Bytes NopsThenLoad(size_t size) {
  Bytes b(size, 0x00);
  b[size - 3] = 0x21;
  b[size - 2] = 0x34;
  b[size - 1] = 0x12;
  return b;
}

// A folder without write access; root writes everywhere, so it gets a
// file that even root may not open for writing, where the system has one.
Case NoAccess() {
  Case c{"listing without access",
         {File("IN.BIN", kImage)},
         {"IN.BIN", "OUT"},
         13,
         OneLine("OUT.ASM", "Permission denied"),
         {Kept("IN.BIN"), Kept("OUT.ASM")}};
  if (geteuid() != 0) {
    c.prep.push_back(ReadOnlyDir("RO"));
    c.args[1] = "RO/OUT";
    c.err = OneLine("RO/OUT.ASM", "Permission denied");
    c.files = {Kept("IN.BIN"), Kept("RO")};
    return c;
  }
  const char* rootProof = "/sys/kernel/notes";
  const int fd = open(rootProof, O_WRONLY);
  if (fd >= 0) close(fd);
  if (fd >= 0 || errno != EACCES) c.skip = "running as root, and no file here refuses root a write";
  c.prep.push_back(Symlink("OUT.ASM", rootProof));
  return c;
}

// An input that opens and has a size but whose read fails: a system file
// that refuses to be read, where the system has one.
Case ReadError() {
  const char* failing = "/sys/class/net/lo/speed";
  Case c{"input whose read fails writes nothing",
         {Text("OUT.ASM", kPrevious)},
         {failing, "OUT"},
         22,
         OneLine(failing, "Invalid argument"),
         {Kept("OUT.ASM")}};
  char byte = 0;
  const int fd = open(failing, O_RDONLY);
  const bool fails = fd >= 0 && read(fd, &byte, 1) < 0 && errno == EINVAL;
  if (fd >= 0) close(fd);
  if (!fails) c.skip = std::string("no ") + failing + " that fails to read";
  return c;
}

// A file whose size reads as 0 although it has bytes, as /proc files do.
Case ProcFile() {
  const char* proc = "/proc/sys/kernel/ostype";
  Case c{"input whose size reads as 0 is read whole",
         {},
         {proc, "OUT", "/D", "/N"},
         0,
         "",
         {Exact("OUT.ASM", CrLf({"    #include ti-85.h", "    .org    0", "    LD      C,H",
                                 "    LD      L,C", "    LD      L,(HL)", "    LD      (HL),L",
                                 "    LD      A,B", "    LD      A,(BC)", "    .end"}))}};
  struct stat st {};
  if (stat(proc, &st) != 0 || st.st_size != 0 || ReadFile(proc) != "Linux\n") {
    c.skip = std::string("no ") + proc + " of size 0 that reads Linux";
  }
  return c;
}

// Each output is written beside its target and renamed over it at the
// end: what was there survives a failure, links are kept, and a new file
// gets the mode that the umask gives.
std::vector<Case> ReplacingCases() {
  const std::string nearLimit(250, 'A');  // its temporary's long name would not fit
  return {
      InShell({"a file size limit keeps the previous listing and include file",
               {File("IN.BIN", NopsThenLoad(65536)), Text("OUT.ASM", kPrevious),
                Text("OUT.INC", kPrevious)},
               {},
               27,
               OneLine("OUT.ASM", "File too large"),
               {Kept("IN.BIN"), Kept("OUT.ASM"), Kept("OUT.INC")}},
              "ulimit -f 16; trap '' XFSZ; exec \"$VELKOR\" IN.BIN OUT /D"),
      // The name /dev/stdin has no ".85": the program is read as a raw image.
      InShell({"input from a pipe",
               {File("IN.BIN", kImage)},
               {},
               0,
               "",
               {Kept("IN.BIN"), Exact("OUT.ASM", kImageListing), Exact("OUT.INC", "")}},
              "cat IN.BIN | \"$VELKOR\" /dev/stdin OUT /D"),
      InShell({"new files and replaced ones get the mode of the umask",
               {File("IN.BIN", kImage), WithMode(Text("OUT.ASM", kPrevious), 0600)},
               {},
               0,
               "",
               {Kept("IN.BIN"), WithMode(Exact("OUT.ASM", kImageListing), 0640),
                WithMode(Exact("OUT.INC", ""), 0640)}},
              "umask 027; exec \"$VELKOR\" IN.BIN OUT /D"),
      {"input of 4 GiB",
       {Sparse("IN.BIN", int64_t{1} << 32), Text("OUT.ASM", kPrevious)},
       {"IN.BIN", "OUT"},
       27,
       OneLine("IN.BIN", "File too large"),
       {Kept("IN.BIN"), Kept("OUT.ASM")}},
      {"listing that is a link: the file it names is replaced",
       {File("IN.BIN", kImage), Text("LIST.ASM", kPrevious), Symlink("OUT.ASM", "LIST.ASM")},
       {"IN.BIN", "OUT", "/D"},
       0,
       "",
       {Kept("IN.BIN"), Exact("LIST.ASM", kImageListing), Kept("OUT.ASM"), Exact("OUT.INC", "")}},
      {"listing that is a link to a file yet to be made",
       {File("IN.BIN", kImage), Symlink("OUT.ASM", "NEW.ASM")},
       {"IN.BIN", "OUT", "/D"},
       0,
       "",
       {Kept("IN.BIN"), Exact("NEW.ASM", kImageListing), Kept("OUT.ASM"), Exact("OUT.INC", "")}},
      // /dev/stdout leads to a link in /proc, a file the program has open
      // (here the test's capture of standard output): the listing goes
      // there after the banner, and that file is not replaced.
      {"listing that is a link to standard output",
       {File("IN.BIN", kImage), Symlink("OUT.ASM", "/dev/stdout")},
       {"IN.BIN", "OUT", "/D"},
       0,
       "",
       {Kept("IN.BIN"), Kept("OUT.ASM"), Exact("OUT.INC", "")},
       false,
       "",
       "VELKOR - Z80 Decompiler v1.0b\nDisassembles TI-85 ZShell programs and raw Z80 images.\n\n" +
           kImageListing},
      {"base name of 250 characters",
       {File("IN.BIN", kImage)},
       {"IN.BIN", nearLimit, "/D", "/N"},
       0,
       "",
       {Kept("IN.BIN"),
        Exact(nearLimit + ".ASM",
              CrLf({"    #include ti-85.h", "    .org    0", "    LD      A,$41", "    NOP     ",
                    "    RET     ", "    .db     $21 ; '!'", "    INC     (HL)", "    .end"}))}},
  };
}

// Maps (--map) and the views beside the listing (--write-map, --graph,
// --html).

// JP $0004 / NOP / RET: a label at the RET.
const Bytes kJumpImage = {0xC3, 0x04, 0x00, 0x00, 0xC9};
const std::string kNamesMap = "; where the jump goes\nFinish: equ 0x0004\n";

// A case with a map error: exit 2, one line on standard error, and the
// files of an earlier run kept.
Case MapError(std::string name, std::vector<Prep> maps, std::vector<std::string> mapArgs,
              std::string err, std::string skip = {}) {
  Case c{std::move(name),
         {File("IN.BIN", kJumpImage), Text("OUT.ASM", kPrevious), Text("OUT.INC", kPrevious)},
         {"IN.BIN", "OUT", "/D", "--graph", "OUT.dot"},
         2,
         std::move(err),
         {Kept("IN.BIN"), Kept("OUT.ASM"), Kept("OUT.INC")}};
  for (Prep& map : maps) {
    if (map.name.find('/') == std::string::npos) c.files.push_back(Kept(map.name));
    c.prep.push_back(std::move(map));
  }
  c.args.insert(c.args.end(), mapArgs.begin(), mapArgs.end());
  c.skip = std::move(skip);
  return c;
}

Case ExitingWith(int exitCode, Case c) {
  c.exitCode = exitCode;
  return c;
}

// The line that refuses a map that is a FIFO, after "velkor: " and where.
std::string FifoRefused(std::string_view where) {
  std::string line = "velkor: ";
  line += where;
  line += "a FIFO is not read as a map (give a regular file, or a pipe such as /dev/stdin)\n";
  return Literal(line);
}

// m1.map ... m<levels>.map, each including the next `width` times; the last names the jump target.
std::vector<Prep> FanOutMaps(int levels, int width) {
  std::vector<Prep> maps;
  const auto name = [](int level) { return 'm' + std::to_string(level) + ".map"; };
  for (int i = 1; i < levels; ++i) {
    const std::string line = "include \"" + name(i + 1) + "\"\n";
    std::string text;
    for (int k = 0; k < width; ++k) text += line;
    maps.push_back(Text(name(i), text));
  }
  maps.push_back(Text(name(levels), kNamesMap));
  return maps;
}

std::vector<Case> MapCases() {
  const Prep input = File("IN.BIN", kJumpImage);
  const Prep names = Text("names.map", kNamesMap);
  std::vector<Prep> fanOut = FanOutMaps(5, 4);
  fanOut.push_back(input);
  std::vector<Case> cases = {
      {"a map names the jump target",
       {input, names},
       {"IN.BIN", "OUT", "/D", "--map", "names.map"},
       0,
       "",
       {Kept("IN.BIN"), Kept("names.map"), Contains("OUT.ASM", {"\nFinish:", "JP      Finish"}),
        Exact("OUT.INC", "")}},
      {"two maps: the names of both",
       {input, Text("a.map", "Start: equ 0\n"), names},
       {"IN.BIN", "OUT", "/D", "--map=a.map", "--map", "names.map"},
       0,
       "",
       {Kept("IN.BIN"), Kept("a.map"), Kept("names.map"),
        Contains("OUT.ASM", {"\nStart:", "JP      Finish"}), Exact("OUT.INC", "")}},
      InShell({"a map from a pipe",
               {input},
               {},
               0,
               "",
               {Kept("IN.BIN"), Contains("OUT.ASM", {"JP      Finish"}), Exact("OUT.INC", "")}},
              "printf 'Finish: equ 4\\n' | exec \"$VELKOR\" IN.BIN OUT /D --map /dev/stdin"),
      MapError("a map line that does not parse", {Text("names.map", "Finish: equ 4\nFinish: fish 4\n")},
               {"--map", "names.map"}, Literal("velkor: names.map:2: bad number fish\n")),
      MapError("a missing map", {}, {"--map", "nosuch.map"},
               Literal("velkor: nosuch.map: No such file or directory\n")),
      ExitingWith(21, MapError("a map that is a directory", {Dir("names.map")},
                               {"--map", "names.map"}, Literal("velkor: names.map: Is a directory\n"))),
      ExitingWith(27, MapError("a map larger than 16 MiB", {Sparse("names.map", (int64_t{16} << 20) + 1)},
                               {"--map", "names.map"}, Literal("velkor: names.map: File too large\n"))),
      MapError("one name in two maps: the later line is wrong",
               {Text("a.map", "Here: equ 1\n"), Text("b.map", "\nHere: equ 2\n")},
               {"--map", "a.map", "--map", "b.map"}, "velkor: b\\.map:2: [^\n]*\n"),
      MapError("a map that includes a missing file", {Text("names.map", "include \"nosuch.map\"\n")},
               {"--map", "names.map"}, "velkor: names\\.map:1: [^\n]*\n"),
      MapError("an included map is read from the including map's folder",
               {Dir("maps"), Text("maps/a.map", "include \"b.map\"\n"), Text("maps/b.map", "Here:\n")},
               {"--map", "maps/a.map"}, "velkor: maps/b\\.map:1: [^\n]*\n"),
      // An included file's name reaches the terminal escaped, as the map's words do.
      MapError("an included map whose name holds escape bytes",
               {Text("names.map", "include \"\x1b[2J\xc3\xa9.map\"\n"),
                Text("\x1b[2J\xc3\xa9.map", "Here: equ 1\nfish\n")},
               {"--map", "names.map"}, Literal("velkor: \\x1b[2J\\xc3\\xa9.map:2: ") + "[^\x1b]*\n"),
      MapError("an entry outside the program", {Text("names.map", "entry 0x100\n")},
               {"--map", "names.map"}, "velkor: names\\.map:1: [^\n]*\n"),
      InShell(MapError("a bad map from a pipe", {}, {}, "velkor: /dev/stdin:2: [^\n]*\n"),
              "printf 'Finish: equ 4\\nfish\\n' | exec \"$VELKOR\" IN.BIN OUT /D --map /dev/stdin"),
      MapError("a map that is a FIFO with no writer", {Fifo("names.map")}, {"--map", "names.map"},
               FifoRefused("names.map: ")),
      // The shell holds the FIFO open for writing and never writes: no wait for it.
      InShell(MapError("a map that is a FIFO held open", {Fifo("names.map")}, {},
                       FifoRefused("names.map: ")),
              "exec 3<>names.map; exec timeout 20 \"$VELKOR\" IN.BIN OUT /D --graph OUT.dot --map names.map"),
      MapError("a map that includes a FIFO", {Text("names.map", "\ninclude \"f.map\"\n"), Fifo("f.map")},
               {"--map", "names.map"},
               FifoRefused("names.map:2: include \"f.map\": ")),
      MapError("includes that fan out: eight maps of sixteen include lines",
               FanOutMaps(8, 16), {"--map", "m1.map"},
               Literal("velkor: m7.map:13: include \"m8.map\": more than 1024 map files included in all\n")),
      {"includes that fan out within the bounds",
       fanOut,
       {"IN.BIN", "OUT", "/D", "--map", "m1.map"},
       0,
       "",
       {Kept("IN.BIN"), Kept("m1.map"), Kept("m2.map"), Kept("m3.map"), Kept("m4.map"),
        Kept("m5.map"), Contains("OUT.ASM", {"JP      Finish"}), Exact("OUT.INC", "")}},
      Silent({"--map without its file",
              {input},
              {"IN.BIN", "OUT", "/D", "--map"},
              2,
              Literal("velkor: option --map needs a value\n"),
              {Kept("IN.BIN")}}),
  };
  return cases;
}

// The views are written whole after a run that went well, and never over
// the input, a map or another output of the run.
std::vector<Case> ViewCases() {
  const Prep input = File("IN.BIN", kJumpImage);
  const Prep previous = Text("OUT.ASM", kPrevious);
  std::vector<Case> cases = {
      {"the three views beside the listing",
       {input},
       {"IN.BIN", "OUT", "/D", "--write-map", "OUT.map", "--graph=OUT.dot", "--html", "OUT.html"},
       0,
       "",
       {Kept("IN.BIN"), NotEmpty("OUT.ASM"), Exact("OUT.INC", ""), NotEmpty("OUT.map"),
        NotEmpty("OUT.dot"), NotEmpty("OUT.html")}},
      {"the written map brings the map given up to date",
       {input, Text("names.map", kNamesMap)},
       {"IN.BIN", "OUT", "/D", "--map", "names.map", "--write-map", "names.map"},
       0,
       "",
       {Kept("IN.BIN"), Contains("OUT.ASM", {"JP      Finish"}), Exact("OUT.INC", ""),
        Exact("names.map", kNamesMap + std::string(kAddedSectionMarker) +
                               "\nentry 0x0000\nLabel0: equ 0x0000\n")}},
      {"written back into a map given twice, by two names, that includes another",
       {input, Text("names.map", "include \"start.map\" ; mine\n" + kNamesMap),
        Text("start.map", "entry 0\nStart: equ 0\n")},
       {"IN.BIN", "OUT", "/D", "--map", "names.map", "--map", "./names.map", "--write-map",
        "names.map"},
       0,
       "",
       {Kept("IN.BIN"), Kept("start.map"), Contains("OUT.ASM", {"JP      Finish"}),
        Exact("OUT.INC", ""), Exact("names.map", "include \"start.map\" ; mine\n" + kNamesMap)}},
      {"a view asked for twice: the later file",
       {input},
       {"IN.BIN", "OUT", "/D", "--graph", "A.dot", "--graph", "B.dot"},
       0,
       "",
       {Kept("IN.BIN"), NotEmpty("OUT.ASM"), Exact("OUT.INC", ""), NotEmpty("B.dot")}},
      {"under N a view may take the include file's name",
       {input},
       {"IN.BIN", "OUT", "/D", "/N", "--graph", "OUT.INC"},
       0,
       "",
       {Kept("IN.BIN"), NotEmpty("OUT.ASM"), Contains("OUT.INC", {"digraph"})}},
      {"a view on a full disk keeps the previous files",
       {input, previous, Symlink("OUT.dot", "/dev/full")},
       {"IN.BIN", "OUT", "/D", "--graph", "OUT.dot", "--html", "OUT.html"},
       28,
       OneLine("OUT.dot", "No space left on device"),
       {Kept("IN.BIN"), Kept("OUT.ASM"), Kept("OUT.dot")}},
      {"a view in a folder that does not exist: nothing written",
       {input, previous},
       {"IN.BIN", "OUT", "/D", "--html", "NODIR/OUT.html"},
       2,
       OneLine("NODIR/OUT.html", "No such file or directory"),
       {Kept("IN.BIN"), Kept("OUT.ASM")}},
      {"a listing that fails: no view written",
       {input, Symlink("OUT.ASM", "/dev/full"), Text("OUT.dot", kPrevious)},
       {"IN.BIN", "OUT", "/D", "--graph", "OUT.dot", "--write-map", "OUT.map"},
       28,
       OneLine("OUT.ASM", "No space left on device"),
       {Kept("IN.BIN"), Kept("OUT.ASM"), Kept("OUT.dot")}},
  };
  // A view over a file of the run: refused before anything is written.
  struct SameFileCase {
    const char* name;
    std::vector<std::string> args;
    const char* file;  // the view named in the message
    std::vector<Prep> prep;
    const char* message;  // the whole line: what the view would replace
  };
  const SameFileCase sameFiles[] = {
      {"the listing", {"--graph", "OUT.ASM"}, "OUT.ASM", {previous},
       "velkor: OUT.ASM: the --graph file is the listing"},
      {"the listing yet to be made", {"--html", "OUT.ASM"}, "OUT.ASM", {},
       "velkor: OUT.ASM: the --html file is the listing"},
      {"the listing through a link", {"--graph", "LINK"}, "LINK", {previous, Symlink("LINK", "OUT.ASM")},
       "velkor: LINK: the --graph file is the listing"},
      {"the include file", {"--write-map", "OUT.INC"}, "OUT.INC", {},
       "velkor: OUT.INC: the --write-map file is the include file"},
      {"the input", {"--write-map", "IN.BIN"}, "IN.BIN", {},
       "velkor: IN.BIN: the --write-map file is the input"},
      {"a map", {"--map", "names.map", "--graph", "names.map"}, "names.map", {Text("names.map", kNamesMap)},
       "velkor: names.map: the --graph file is a map read (--map)"},
      {"another view", {"--graph", "V", "--html", "V"}, "V", {},
       "velkor: V: the --html file is also the --graph file"},
      {"the listing on standard output", {"--graph", "/dev/stdout"}, "/dev/stdout", {},
       "velkor: /dev/stdout: the --graph file is the listing"},
  };
  for (const SameFileCase& same : sameFiles) {
    Case c{std::string("a view that is ") + same.name,
           {input},
           {"IN.BIN", "OUT", "/D"},
           1,
           Literal(std::string(same.message) + "\n"),
           {Kept("IN.BIN")}};
    if (std::string_view(same.file) == "/dev/stdout") {
      c.args[1] = "-";
      c.silent = true;  // the banner goes to standard error
      c.err = "[\\s\\S]*" + c.err;
    }
    for (const Prep& p : same.prep) {
      c.prep.push_back(p);
      c.files.push_back(Kept(p.name));
    }
    c.args.insert(c.args.end(), same.args.begin(), same.args.end());
    cases.push_back(std::move(c));
  }
  // A map that comes in through an include is kept from the views too.
  cases.push_back(ExitingWith(
      1, MapError("a view that is an included map",
                  {Text("a.map", "include \"b.map\"\n"), Text("b.map", kNamesMap)},
                  {"--map", "a.map", "--write-map", "b.map"},
                  Literal("velkor: b.map: the --write-map file is a map read (--map)\n"))));
  return cases;
}

// A file read as a ZShell program whose signature is another shell's, or
// none (a data string): one warning line, and the run as before.
std::vector<Case> ProgramKindCases() {
  const struct {
    uint8_t first, second;
    std::string warning;  // empty: none
  } kinds[] = {
      {0x00, 0xFD, ""},
      {0x00, 0xFC, "a Rigel program (signature 00 FC)"},
      {0x00, 0xFB, "a Usgard program (signature 00 FB)"},
      {0x00, 0xF9, "a Usgard program (signature 00 F9)"},
      {0x00, 0xF8, "a Usgard program (signature 00 F8)"},
      {0x00, 0x50, "a PhatOS program (signature 00 50)"},
      {0x00, 0x00, "a data string, not a program (00 00 where a shell's signature stands)"},
      {0x4C, 0x56, "a data string, not a program (4C 56 where a shell's signature stands)"},
  };
  std::vector<Case> cases;
  const std::string listing = CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0",
                                    "    .db     \"Hi\",0", "    RET     ", "    .end"});
  for (const auto& kind : kinds) {
    Bytes file = ZShellFile("Hi", {0xC9});
    file[61 + 12] = kind.first;  // behind the string's size word (w = 12)
    file[62 + 12] = kind.second;
    Case c{"program kind " + (kind.warning.empty() ? std::string("ZShell") : kind.warning),
           {File("GAME.85S", file)},
           {"GAME.85S", "OUT"},
           0,
           kind.warning.empty()
               ? ""
               : Warnings({"GAME.85S holds " + kind.warning + "; VELKOR reads ZShell programs"}),
           {Kept("GAME.85S"), Exact("OUT.ASM", listing), Exact("OUT.INC", "")}};
    cases.push_back(std::move(c));
  }
  // A start offset reads no header: nothing to say.
  Bytes data = ZShellFile("Hi", {0xC9});
  data[62 + 12] = 0x00;
  cases.push_back({"program kind not read from a start offset",
                   {File("GAME.85S", data)},
                   {"GAME.85S", "OUT", "/S79", "/N"},
                   0,
                   "",
                   {Kept("GAME.85S"), NotEmpty("OUT.ASM")}});
  return cases;
}

// Output "-": the listing on standard output, whole, with the include
// file's lines in place of its #include line; the banner on standard
// error; no file made.
std::vector<Case> StandardOutputCases() {
  const std::string banner =
      Literal("VELKOR - Z80 Decompiler v1.0b\nDisassembles TI-85 ZShell programs and raw Z80 "
              "images.\n\n");
  const auto onStandardOutput = [&](std::string name, std::vector<std::string> args,
                                    std::string out) {
    Case c{std::move(name), {File("IN.BIN", kConstant)}, std::move(args), 0, banner,
           {Kept("IN.BIN")}};
    c.out = std::move(out);
    return c;
  };
  return {
      onStandardOutput("listing on standard output", {"IN.BIN", "-", "/D", "/C0"},
                       CrLf({"    Const0 = $1234", "    #include ti-85.h", "    .org    0",
                             "    LD      HL,Const0", "    .end"})),
      onStandardOutput("listing layout on standard output", {"IN.BIN", "-", "/D", "/C0", "/L"},
                       CrLf({"0000    Const0 = $1234", "0000    #include ti-85.h", "    .org    0",
                             "0000 21 34 12       LD      HL,Const0", "0003                .end"})),
      onStandardOutput("listing on standard output without constants", {"IN.BIN", "-", "/D", "/N"},
                       CrLf({"    #include ti-85.h", "    .org    0", "    LD      HL,$1234",
                             "    .end"})),
      onStandardOutput("listing on standard output, no constant named", {"IN.BIN", "-", "/D"},
                       CrLf({"    #include ti-85.h", "    .org    0", "    LD      HL,$1234",
                             "    .end"})),
  };
}

// No output of a run lands on a map it reads: the listing, the include
// file or standard output, by name, through a link or the same file open.
std::vector<Case> MapAsOutputCases() {
  const Prep input = File("IN.BIN", kJumpImage);
  const Prep names = Text("names.ASM", kNamesMap);
  const Prep map = Text("m.map", kNamesMap);
  const Prep top = Text("top.map", "include \"m.map\"\n");
  const auto refused = [&](std::string name, std::vector<Prep> prep, std::vector<std::string> args,
                           std::string message) {
    Case c{std::move(name), std::move(prep), std::move(args), 1, Literal(message + "\n"), {}};
    for (const Prep& p : c.prep) c.files.push_back(Kept(p.name));
    return c;
  };
  return {
      refused("the listing is the map given", {input, names},
              {"IN.BIN", "names", "/D", "--map", "names.ASM"},
              "velkor: names.ASM: the listing is a map read (--map)"),
      refused("the listing is a map through a link", {input, map, Symlink("SYM.ASM", "m.map")},
              {"IN.BIN", "SYM", "/D", "--map", "m.map"},
              "velkor: SYM.ASM: the listing is a map read (--map)"),
      refused("the listing is an included map",
              {input, Text("top.map", "include \"m.ASM\"\n"), Text("m.ASM", kNamesMap)},
              {"IN.BIN", "m", "/D", "--map", "top.map"},
              "velkor: m.ASM: the listing is a map read (--map)"),
      refused("the include file is the map given", {input, Text("names.INC", kNamesMap)},
              {"IN.BIN", "names", "/D", "--map", "names.INC"},
              "velkor: names.INC: the include file is a map read (--map)"),
      refused("the include file is a map by a hard link", {input, map, HardLink("OUT.INC", "m.map")},
              {"IN.BIN", "OUT", "/D", "--map", "m.map"},
              "velkor: OUT.INC: the include file is a map read (--map)"),
      // With N there is no include file to write.
      {"option N: no include file over the map",
       {input, Text("OUT.INC", kNamesMap)},
       {"IN.BIN", "OUT", "/D", "/N", "--map", "OUT.INC"},
       0,
       "",
       {Kept("IN.BIN"), Kept("OUT.INC"), Contains("OUT.ASM", {"JP      Finish"})}},
      InShell(Silent(refused("the listing on standard output appended to the map", {input, map}, {},
                             "velkor: standard output is a map read: m.map")),
              "exec \"$VELKOR\" IN.BIN - /D --map m.map >>m.map"),
      InShell(Silent(refused("standard output opened on the map", {input, map}, {},
                             "velkor: standard output is a map read: m.map")),
              "exec \"$VELKOR\" IN.BIN - /D --map m.map 1<>m.map"),
      // The banner alone would go into the map.
      InShell(Silent(refused("the banner appended to the map", {input, map}, {},
                             "velkor: standard output is a map read: m.map")),
              "exec \"$VELKOR\" IN.BIN OUT /D --map m.map >>m.map"),
      InShell(Silent(refused("standard output is an included map", {input, top, map}, {},
                             "velkor: standard output is a map read: m.map")),
              "exec \"$VELKOR\" IN.BIN OUT /D --map top.map >>m.map"),
  };
}

// The slips of a newcomer's command line, each met with how velkor takes it.
std::vector<Case> NameSlipCases() {
  const Prep input = File("HELLO.85S", ZShellFile("Hi", {0xC9}));
  const std::string dashO =
      "velkor: -o: velkor takes no option for its names: the input comes first, then the "
      "output's base name (velkor HELLO.85S OUT writes OUT.ASM and OUT.INC)\n";
  std::vector<Case> cases = {
      Silent({"-o before the names",
              {input},
              {"-o", "OUT.ASM", "HELLO.85S"},
              2,
              Literal(dashO),
              {Kept("HELLO.85S")}}),
      Silent({"-o between the names",
              {input},
              {"HELLO.85S", "-o", "OUT.ASM"},
              2,
              Literal(dashO),
              {Kept("HELLO.85S")}}),
      {"a listing given as the input",
       {input, Text("OUT.ASM", "    #include OUT.INC\r\n    .org    0\r\n    RET     \r\n")},
       {"OUT.ASM", "HELLO.85S"},
       2,
       Literal("velkor: OUT.ASM: looks like a listing, not a program; the input comes first "
               "(velkor HELLO.85S OUT)\n"),
       {Kept("HELLO.85S"), Kept("OUT.ASM")}},
      // Bytes that are not text are a program, whatever the name.
      {"a program named .ASM",
       {File("CODE.ASM", {0x3E, 0x00, 0xC9})},
       {"CODE.ASM", "OUT", "/D"},
       0,
       "",
       {Kept("CODE.ASM"), Contains("OUT.ASM", {"LD      A,$00"}), Exact("OUT.INC", "")}},
  };
  const struct {
    const char* output;
    const char* message;
  } folders[] = {
      {"adir/", "velkor: adir/: an output name, not a folder; try adir/HELLO"},
      {"adir", "velkor: adir: an output name, not a folder; try adir/HELLO"},
      {"new/", "velkor: new/: an output name, not a folder; try new/HELLO"},
      {".", "velkor: .: an output name, not a folder; try ./HELLO"},
      {"adir/..", "velkor: adir/..: an output name, not a folder; try adir/../HELLO"},
  };
  for (const auto& folder : folders) {
    cases.push_back(Silent({std::string("output name ") + folder.output,
                            {input, Dir("adir")},
                            {"HELLO.85S", folder.output},
                            2,
                            Literal(std::string(folder.message) + "\n"),
                            {Kept("HELLO.85S"), Kept("adir")}}));
  }
  return cases;
}

std::vector<Case> Cases() {
  const std::string longBase(300, 'A');
  std::vector<Case> cases = {
      {"fewer than two parameters",
       {File("IN.BIN", kImage)},
       {"IN.BIN"},
       0,
       "",
       {Kept("IN.BIN")},
       true},
      {"missing input keeps the previous listing",
       {Text("OUT.ASM", kPrevious)},
       {"NONE.BIN", "OUT"},
       2,
       OneLine("NONE.BIN", "No such file or directory"),
       {Kept("OUT.ASM")}},
      {"input that is a directory",
       {Dir("IN.BIN"), Text("OUT.ASM", kPrevious)},
       {"IN.BIN", "OUT"},
       21,
       OneLine("IN.BIN", "Is a directory"),
       {Kept("IN.BIN"), Kept("OUT.ASM")}},
      {"empty file",
       {File("IN.BIN", {})},
       {"IN.BIN", "OUT"},
       0,
       RawWithoutD("IN.BIN"),
       {Kept("IN.BIN"), Exact("OUT.ASM", kEmptyDescription), Exact("OUT.INC", "")}},
      {"input that is a FIFO without a writer reads as empty",
       {Fifo("IN.BIN")},
       {"IN.BIN", "OUT"},
       0,
       RawWithoutD("IN.BIN"),
       {Kept("IN.BIN"), Exact("OUT.ASM", kEmptyDescription), Exact("OUT.INC", "")}},
      {"one byte",
       {File("IN.BIN", {0xC9})},
       {"IN.BIN", "OUT", "/D"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", Header({"    RET     ", "    .end"})),
        Exact("OUT.INC", "")}},
      {"two bytes: a word instruction cut short",
       {File("IN.BIN", {0x21, 0x34})},
       {"IN.BIN", "OUT", "/D"},
       0,
       "",
       {Kept("IN.BIN"),
        Exact("OUT.ASM", Header({"    .db     $21 ; '!'", "    INC     (HL)", "    .end"})),
        Exact("OUT.INC", "")}},
      {"three bytes: a description and a return",
       {File("IN.BIN", {'A', 0x00, 0xC9})},
       {"IN.BIN", "OUT"},
       0,
       RawWithoutD("IN.BIN"),
       {Kept("IN.BIN"),
        Exact("OUT.ASM", Header({"    .db     \"A\",0", "    RET     ", "    .end"})),
        Exact("OUT.INC", "")}},
      {"length word pointing past the end",
       {File("IN.85S", LengthWordPastEnd())},
       {"IN.85S", "OUT"},
       0,
       "",
       {Kept("IN.85S"), Exact("OUT.ASM", kEmptyDescription), Exact("OUT.INC", "")}},
      {"description without its zero byte",
       {File("IN.85S", DescriptionWithoutZero())},
       {"IN.85S", "OUT"},
       0,
       "",
       {Kept("IN.85S"), Exact("OUT.ASM", Header({"    .db     \"Hi\",0", "    .end"})),
        Exact("OUT.INC", "")}},
      {"E at the end",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/D", "/E6"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", kImageListing), Exact("OUT.INC", "")}},
      {"E past the end reads the missing byte as 00",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/D", "/E7"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", kImageCutWordListing), Exact("OUT.INC", "")}},
      {"E far past the end",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/D", "/E0x100000"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", kImageCutWordListing), Exact("OUT.INC", "")}},
      {"E of $7FFFFFFF with S",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/S2", "/E$7FFFFFFF"},
       0,
       "",
       {Kept("IN.BIN"),
        Exact("OUT.ASM",
              Header({"    NOP     ", "    RET     ", "    LD      HL,$0034", "    .end"})),
        Exact("OUT.INC", "")}},
      {"S at the end",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/S6"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", kNothingDecoded), Exact("OUT.INC", "")}},
      {"S past the end",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/S7"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", kNothingDecoded), Exact("OUT.INC", "")}},
      {"S far past the end",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/S0x7FFFFFFF"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", kNothingDecoded), Exact("OUT.INC", "")}},
      {"negative S reads nothing",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/S-1", "/L"},
       0,
       "",
       {Kept("IN.BIN"),
        Exact("OUT.ASM", CrLf({"0000    #include OUT.INC", "0000    #include ti-85.h",
                               "    .org    0", "0000                .end"})),
        Exact("OUT.INC", "")}},
      {"negative E: only the first byte",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/D", "/E-5"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", Header({"    .db     $3e ; '>'", "    .end"})),
        Exact("OUT.INC", "")}},
      {"S greater than E: only the byte at S",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/S4", "/E2", "/L"},
       0,
       "",
       {Kept("IN.BIN"),
        Exact("OUT.ASM",
              CrLf({"0000    #include OUT.INC", "0000    #include ti-85.h", "    .org    0",
                    "0004 21             .db     $21 ; '!'", "0005                .end"})),
        Exact("OUT.INC", "")}},
      {"input of 65536 bytes",
       {File("IN.BIN", NopsThenLoad(65536))},
       {"IN.BIN", "OUT", "/D", "/N", "/L"},
       0,
       "",
       {Kept("IN.BIN"),
        Tail("OUT.ASM",
             CrLf({"fffc 00             NOP     ", "fffd 21 34 12       LD      HL,$1234",
                   "0000                .end"}),
             2 + 65534 + 1)}},
      {"input of 65537 bytes: a word across the 64 KiB mark",
       {File("IN.BIN", NopsThenLoad(65537))},
       {"IN.BIN", "OUT", "/D", "/N", "/L"},
       0,
       "",
       {Kept("IN.BIN"),
        Tail("OUT.ASM",
             CrLf({"fffd 00             NOP     ", "fffe 21 34 12       LD      HL,$1234",
                   "0001                .end"}),
             2 + 65535 + 1)}},
      {"output folder that does not exist",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "NODIR/OUT"},
       2,
       OneLine("NODIR/OUT.ASM", "No such file or directory"),
       {Kept("IN.BIN")}},
      {"listing on a full disk",
       {File("IN.BIN", kImage), Symlink("OUT.ASM", "/dev/full")},
       {"IN.BIN", "OUT", "/D"},
       28,
       OneLine("OUT.ASM", "No space left on device"),
       {Kept("IN.BIN"), Kept("OUT.ASM")}},
      {"include file on a full disk keeps the previous listing",
       {File("IN.BIN", kConstant), Text("OUT.ASM", kPrevious), Symlink("OUT.INC", "/dev/full")},
       {"IN.BIN", "OUT", "/D", "/C0"},
       28,
       OneLine("OUT.INC", "No space left on device"),
       {Kept("IN.BIN"), Kept("OUT.ASM"), Kept("OUT.INC")}},
      {"input is the listing",
       {Text("OUT.ASM", kPrevious)},
       {"OUT.ASM", "OUT"},
       1,
       Literal("velkor: OUT.ASM: the listing is the input\n"),
       {Kept("OUT.ASM")}},
      {"input is the include file, under N",
       {Text("OUT.INC", kPrevious)},
       {"OUT.INC", "OUT", "/N"},
       1,
       Literal("velkor: OUT.INC: the include file is the input\n"),
       {Kept("OUT.INC")}},
      {"input is the listing under another name",
       {File("IN.BIN", kImage), HardLink("OUT.ASM", "IN.BIN")},
       {"IN.BIN", "OUT"},
       1,
       Literal("velkor: OUT.ASM: the listing is the input\n"),
       {Kept("IN.BIN"), Kept("OUT.ASM")}},
      {"include file that is a link to a previous listing",
       {File("IN.BIN", kImage), Text("OUT.ASM", "old listing"), Symlink("OUT.INC", "OUT.ASM")},
       {"IN.BIN", "OUT"},
       1,
       OneLine("OUT.INC", "the include file is the listing"),
       {Kept("IN.BIN"), Kept("OUT.ASM"), Kept("OUT.INC")}},
      {"include file that is a link to the listing yet to be made",
       {File("IN.BIN", kImage), Symlink("OUT.INC", "OUT.ASM")},
       {"IN.BIN", "OUT"},
       1,
       OneLine("OUT.INC", "the include file is the listing"),
       {Kept("IN.BIN"), Kept("OUT.INC")}},
      {"base name of 300 characters",
       {File("IN.BIN", kImage)},
       {"IN.BIN", longBase},
       36,
       OneLine(longBase + ".ASM", "File name too long"),
       {Kept("IN.BIN")}},
      {"option values that do not parse, and no options",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/Sxyz", "/E0xZZ", "-C", "//L", "-", "/", "/Q", "/D"},
       0,
       Warnings({"option \"/Sxyz\": \"xyz\" is not a number, taken as 0 (no start offset)",
                 "option \"/E0xZZ\": \"0xZZ\" is not a number, taken as 0 (no end offset)",
                 "option \"//L\": only one \"/\" or \"-\" may come before the letter, ignored",
                 "option \"-\": no option letter, ignored", "option \"/\": no option letter, ignored",
                 "option \"/Q\": Q is not an option letter, ignored"}),
       {Kept("IN.BIN"), Exact("OUT.ASM", kImageListing), Exact("OUT.INC", "")}},
      {"output name OUT.TXT",
       {File("IN.BIN", kConstant)},
       {"IN.BIN", "OUT.TXT", "/D", "/C0"},
       0,
       "",
       {Kept("IN.BIN"), Exact("OUT.ASM", kConstantListing), Exact("OUT.INC", kConstantInclude)}},
      {"output name .x gives .ASM",
       {File("IN.BIN", kConstant)},
       {"IN.BIN", ".x", "/D", "/C0"},
       0,
       Warnings({".x: the base name ends at the first \".\", so the output files are .ASM and .INC"}),
       {Kept("IN.BIN"),
        Exact(".ASM", CrLf({"    #include .INC", "    #include ti-85.h", "    .org    0",
                            "    LD      HL,Const0", "    .end"})),
        Exact(".INC", kConstantInclude)}},
      {"output name ./out gives .ASM",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "./out", "/D", "/N"},
       0,
       Warnings({"./out: the base name ends at the first \".\", so the output file is .ASM"}),
       {Kept("IN.BIN"), Exact(".ASM", WithoutIncludeLine(kImageListing))}},
      {"output name that looks like an option, as in the usage line",
       {File("ROMDUMP.BIN", kImage)},
       {"ROMDUMP.BIN", "-S0x38", "/E0x100", "/D", "/N"},
       0,
       Warnings({"-S0x38: taken as the output name (the second parameter), although it looks "
                 "like an option"}),
       {Kept("ROMDUMP.BIN"), Exact("-S0x38.ASM", WithoutIncludeLine(kImageCutWordListing))}},
      {"input name whose first dot is in a folder name",
       {Dir("v1.0"), File("v1.0/IN.85S", kImage)},
       {"v1.0/IN.85S", "OUT", "/D"},
       0,
       Warnings({"v1.0/IN.85S: read as a raw image, since the first \".\" of the name is in a "
                 "folder name"}),
       {Kept("v1.0"), Exact("OUT.ASM", kImageListing), Exact("OUT.INC", "")}},
      {"--version alone",
       {},
       {"--version"},
       0,
       "",
       {},
       false,
       "",
       "velkor 1.0b\n"},
      {"--version among the parameters of a run",
       {File("IN.BIN", kImage)},
       {"IN.BIN", "OUT", "/D", "--version"},
       0,
       "",
       {Kept("IN.BIN")},
       false,
       "",
       "velkor 1.0b\n"},
  };
  // Long options: anywhere among the parameters; an unknown one, or one
  // given a value it does not take, is a usage error before anything is done.
  const Bytes completeSetImage = {0xCB, 0x6F, 0xDD, 0x7C, 0xED, 0x4C, 0xC9};
  cases.push_back({"--all-instructions before the input, with option letters",
                   {File("IN.BIN", completeSetImage)},
                   {"--all-instructions", "IN.BIN", "OUT", "/D", "/N"},
                   0,
                   "",
                   {Kept("IN.BIN"), Exact("OUT.ASM", WithoutIncludeLine(Header(
                                                         {"    BIT     5,A", "    LD      A,IXH",
                                                          "    .db     $ed,$4c ; NEG",
                                                          "    RET     ", "    .end"})))}});
  for (const auto& [option, message] :
       {std::pair{"--foo", "unknown option --foo"}, std::pair{"--foo=1", "unknown option --foo"},
        std::pair{"--L", "unknown option --L"},
        std::pair{"--trace=yes", "option --trace takes no value"},
        std::pair{"--trac", "unknown option --trac (did you mean --trace?)"},
        std::pair{"--grpah=OUT.dot", "unknown option --grpah (did you mean --graph?)"},
        std::pair{"--map=", "option --map has an empty value"},
        std::pair{"--origin=0x10000",
                  "option --origin: \"0x10000\" is not an address from 0 to $FFFF"}}) {
    cases.push_back(Silent({std::string("long option ") + option,
                            {File("IN.BIN", kImage), Text("OUT.ASM", kPrevious)},
                            {"IN.BIN", "OUT", "/D", option},
                            2,
                            Literal(std::string("velkor: ") + message + "\n"),
                            {Kept("IN.BIN"), Exact("OUT.ASM", kPrevious)}}));
  }
  cases.push_back(Silent({"--origin for a ZShell program",
                          {File("IN.85S", ZShellFile("Hi", {0xC9}))},
                          {"IN.85S", "OUT", "--origin", "0x9000"},
                          2,
                          Literal("velkor: option --origin is for raw images; IN.85S is read as a "
                                  "ZShell program, whose addresses start at 0\n"),
                          {Kept("IN.85S")}}));
  cases.push_back({"a long option with one dash",
                   {File("IN.BIN", kImage)},
                   {"IN.BIN", "OUT", "/D", "-trace", "-origin"},
                   0,
                   Warnings({"option \"-trace\": ignored; did you mean --trace?",
                             "option \"-origin\": read as option O; did you mean --origin?"}),
                   {Kept("IN.BIN"), NotEmpty("OUT.ASM"), Exact("OUT.INC", "")}});
  for (Case& c : ProgramKindCases()) cases.push_back(std::move(c));
  for (Case& c : StandardOutputCases()) cases.push_back(std::move(c));
  for (const size_t size : {0, 10, 56, 57, 63}) {
    cases.push_back({"ZShell file of " + std::to_string(size) + " bytes",
                     {File("IN.85S", ZShellPrefix(size))},
                     {"IN.85S", "OUT"},
                     0,
                     "",
                     {Kept("IN.85S"), Exact("OUT.ASM", kEmptyDescription), Exact("OUT.INC", "")}});
  }
  cases.push_back(NoAccess());
  cases.push_back(ReadError());
  cases.push_back(ProcFile());
  for (Case& c : ReplacingCases()) cases.push_back(std::move(c));
  for (Case& c : MapCases()) cases.push_back(std::move(c));
  for (Case& c : ViewCases()) cases.push_back(std::move(c));
  for (Case& c : MapAsOutputCases()) cases.push_back(std::move(c));
  for (Case& c : NameSlipCases()) cases.push_back(std::move(c));
  return cases;
}

void Prepare(const TempDir& dir, const Case& c) {
  for (const Prep& p : c.prep) {
    const fs::path path = dir / p.name;
    switch (p.kind) {
      case Prep::kFile:
        WriteFile(path, p.bytes);
        if (p.mode != 0) fs::permissions(path, static_cast<fs::perms>(p.mode));
        break;
      case Prep::kSparse:
        WriteFile(path, "");
        fs::resize_file(path, static_cast<uintmax_t>(p.size));
        break;
      case Prep::kDir:
        fs::create_directory(path);
        break;
      case Prep::kFifo:
        mkfifo(path.c_str(), 0600);
        break;
      case Prep::kReadOnlyDir:
        fs::create_directory(path);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
        break;
      case Prep::kSymlink:
        fs::create_symlink(p.target, path);
        break;
      case Prep::kHardLink:
        fs::create_hard_link(dir / p.target, path);
        break;
    }
  }
}

const Prep* Prepared(const Case& c, const std::string& name) {
  for (const Prep& p : c.prep) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

void CheckKept(const TempDir& dir, const Case& c, const Expect& e) {
  const Prep* p = Prepared(c, e.name);
  ASSERT_NE(p, nullptr) << e.name << " was not prepared";
  const fs::path path = dir / e.name;
  switch (p->kind) {
    case Prep::kFile:
      EXPECT_EQ(ReadFile(path), std::string(p->bytes.begin(), p->bytes.end())) << e.name;
      break;
    case Prep::kSparse:
      EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), p->size) << e.name;
      break;
    case Prep::kDir:
    case Prep::kReadOnlyDir:
      EXPECT_TRUE(fs::is_directory(path)) << e.name;
      break;
    case Prep::kFifo:
      EXPECT_TRUE(fs::is_fifo(path)) << e.name;
      break;
    case Prep::kSymlink:
      EXPECT_EQ(fs::read_symlink(path), p->target) << e.name;
      break;
    case Prep::kHardLink: {
      const Prep* original = Prepared(c, p->target);
      EXPECT_EQ(ReadFile(path), std::string(original->bytes.begin(), original->bytes.end()))
          << e.name;
      break;
    }
  }
}

void CheckFile(const TempDir& dir, const Case& c, const Expect& e) {
  SCOPED_TRACE(e.name);
  if (e.mode != 0) {
    EXPECT_EQ(static_cast<unsigned>(fs::status(dir / e.name).permissions()), e.mode);
  }
  switch (e.kind) {
    case Expect::kKept:
      CheckKept(dir, c, e);
      break;
    case Expect::kExact:
      EXPECT_EQ(ReadFile(dir / e.name), e.text);
      break;
    case Expect::kTail: {
      const std::string text = ReadFile(dir / e.name);
      ASSERT_GE(text.size(), e.text.size());
      EXPECT_EQ(text.substr(text.size() - e.text.size()), e.text);
      size_t lines = 0;
      for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        ++lines;
      EXPECT_EQ(lines, e.lines);
      break;
    }
    case Expect::kContains: {
      const std::string text = ReadFile(dir / e.name);
      EXPECT_FALSE(text.empty());
      for (const std::string& part : e.parts) EXPECT_NE(text.find(part), std::string::npos) << part;
      break;
    }
  }
}

std::set<std::string> Entries(const TempDir& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The banner's two lines and its empty line, then the usage if asked for.
void CheckStandardOutput(const std::string& out, bool usage) {
  EXPECT_TRUE(out.starts_with("VELKOR - Z80 Decompiler v1.0b\n")) << out;
  size_t lines = 0;
  for (const char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, usage ? 13u : 3u) << out;
  if (usage) {
    EXPECT_NE(out.find("   C[BYTE] - Minimum uses of a Constant\n"), std::string::npos) << out;
  }
}

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, ExitCodeMessageAndFiles) {
  const Case& c = GetParam();
  if (!c.skip.empty()) GTEST_SKIP() << c.skip;
  TempDir dir;
  Prepare(dir, c);
  const ProgramRun run =
      c.shell.empty()
          ? RunVelkor(c.args, dir.path())
          : RunProgram("/bin/sh", {"-c", std::string("VELKOR='") + VELKOR_BINARY + "'; " + c.shell},
                       dir.path());
  EXPECT_EQ(run.exitCode, c.exitCode);
  if (c.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << "standard error: " << run.err;
  }
  if (c.silent) {
    EXPECT_EQ(run.out, "");
  } else if (c.out.empty()) {
    CheckStandardOutput(run.out, c.usage);
  } else {
    EXPECT_EQ(run.out, c.out);
  }
  std::set<std::string> expected;
  for (const Expect& e : c.files) {
    expected.insert(e.name);
    CheckFile(dir, c, e);
  }
  EXPECT_EQ(Entries(dir), expected);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char ch : info.param.name)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(BadInputs, CommandLine, testing::ValuesIn(Cases()), CaseName);

// The usage is the whole product of such a run, so losing it is a failure.
TEST(CommandLineUsage, OnAFullStandardOutputFails) {
  TempDir dir;
  const ProgramRun run = RunProgram(
      "/bin/sh", {"-c", std::string("exec '") + VELKOR_BINARY + "' >/dev/full"}, dir.path());
  EXPECT_EQ(run.exitCode, 28);
  EXPECT_TRUE(
      std::regex_match(run.err, std::regex(OneLine("standard output", "No space left on device"))))
      << run.err;
  EXPECT_TRUE(Entries(dir).empty());
}

// The listing file with the include file's lines in place of its first
// line, each behind that line's indentation: what standard output gets.
std::string IncludeInPlace(const std::string& listing, const std::string& include) {
  const size_t end = listing.find("\r\n");
  const std::string first = listing.substr(0, end);
  const std::string indentation = first.substr(0, first.find('#'));
  EXPECT_EQ(first, indentation + "#include OUT.INC");
  std::string whole;
  for (size_t at = 0; at < include.size();) {
    const size_t next = include.find("\r\n", at) + 2;
    whole += indentation + include.substr(at, next - at);
    at = next;
  }
  return whole + listing.substr(end + 2);
}

// A listing of many buffers on standard output: the bytes of the listing
// file with the include file in place, held back in a spool file that is
// gone after the run, or in memory when no spool file can be made or one
// fills up (at a file size limit); to a file, a pipe, a file opened for
// appending, and a full device.
TEST(StandardOutput, LongListingIsTheListingFileWithTheIncludeInPlace) {
  TempDir dir;
  Bytes image(300 << 10);
  std::mt19937 random(23);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
  WriteFile(dir / "IN.BIN", image);
  fs::create_directory(dir / "spool");
  const std::string velkor = VELKOR_BINARY;
  for (const std::string layout : {"/D", "/L"}) {
    SCOPED_TRACE(layout);
    ASSERT_EQ(RunVelkor({"IN.BIN", "OUT", "/C0", layout}, dir.path()).exitCode, 0);
    const std::string expected =
        IncludeInPlace(ReadFile(dir / "OUT.ASM"), ReadFile(dir / "OUT.INC"));
    ASSERT_GT(expected.size(), size_t{4} << 20);
    fs::remove(dir / "OUT.ASM");
    fs::remove(dir / "OUT.INC");
    const std::string run = "\"$0\" IN.BIN - /C0 " + layout;
    const struct {
      std::string command;
      std::string file;  // where the listing goes; empty: the captured output
      std::string before;  // what that file holds before
    } targets[] = {
        {"TMPDIR=spool exec " + run, "", ""},
        {"TMPDIR=none exec " + run, "", ""},
        {"TMPDIR=spool " + run + " | cat", "", ""},
        {"(ulimit -f 64; trap '' XFSZ; TMPDIR=spool exec " + run + ") | cat", "", ""},
        {"TMPDIR=spool exec " + run + " >>LISTING", "LISTING", "before\r\n"},
    };
    for (const auto& target : targets) {
      SCOPED_TRACE(target.command);
      if (!target.file.empty()) WriteFile(dir / target.file, target.before);
      const ProgramRun ran = RunProgram("/bin/sh", {"-c", target.command, velkor}, dir.path());
      EXPECT_EQ(ran.exitCode, 0) << ran.err;
      const std::string out = target.file.empty() ? ran.out : ReadFile(dir / target.file);
      EXPECT_TRUE(out == target.before + expected) << out.size() << " bytes";
      EXPECT_TRUE(fs::is_empty(dir / "spool"));
      if (!target.file.empty()) fs::remove(dir / target.file);
    }
    const ProgramRun full = RunProgram(
        "/bin/sh", {"-c", "TMPDIR=spool exec " + run + " >/dev/full", velkor}, dir.path());
    EXPECT_EQ(full.exitCode, 28);
    EXPECT_TRUE(std::regex_search(
        full.err, std::regex(OneLine("standard output", "No space left on device"))))
        << full.err;
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"IN.BIN", "spool"}));
  }
}

// --help: the banner, the usage as a run with too few parameters shows
// it, and a line for every long option; exit 0, nothing else made.
TEST(CommandLineUsage, HelpListsEveryLongOption) {
  TempDir dir;
  const ProgramRun help = RunVelkor({"--help"}, dir.path());
  const ProgramRun usage = RunVelkor({}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  ASSERT_TRUE(help.out.starts_with(usage.out)) << help.out;
  const std::string rest = help.out.substr(usage.out.size());
  EXPECT_EQ(rest, "Long options:\n" + LongOptionsUsage() +
                      "fileout - puts the listing on standard output, the include file's lines "
                      "in it\n");
  for (const LongOption& option : kLongOptions) {
    EXPECT_NE(rest.find("\n  --" + std::string(option.name) + " "), std::string::npos)
        << option.name;
  }
  EXPECT_EQ(RunVelkor({"IN.BIN", "OUT", "--help"}, dir.path()).out, help.out);
  EXPECT_EQ(RunVelkor({"-h"}, dir.path()).out, help.out);
  EXPECT_TRUE(Entries(dir).empty());
}

}  // namespace
}  // namespace velkor::test
