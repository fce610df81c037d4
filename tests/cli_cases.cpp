// The lists of the command line's end-to-end cases, by concern.
#include "cli_cases.hpp"

namespace velkor::test::cli {


// A folder without write access; root writes everywhere, so it gets a
// file that even root may not open for writing, where the system has one.
Case NoAccess() {
  // Starts out as the case for root: OUT.ASM itself refuses the write. The branch for other users
  // below overwrites just the parts that differ. Exit code 13 is EACCES on Linux, the number
  // behind "Permission denied"; other system failures in these lists likewise exit with their
  // errno.
  Case c{"listing without access",
         {File("IN.BIN", kImage)},
         {"IN.BIN", "OUT"},
         13,
         OneLine("OUT.ASM", "Permission denied"),
         {Kept("IN.BIN"), Kept("OUT.ASM")}};
  // The effective user id is what the kernel checks on a write, so it picks the variant. This
  // branch returns early, and the probe of a system file below runs for root alone.
  if (geteuid() != 0) {
    c.prep.push_back(ReadOnlyDir("RO"));
    // The program appends ".ASM" to the base name, so RO/OUT here must match RO/OUT.ASM in the
    // expected message. Both have to change together.
    c.args[1] = "RO/OUT";
    c.err = OneLine("RO/OUT.ASM", "Permission denied");
    // The whole list is replaced, not extended: this variant never sets up an OUT.ASM, so the
    // entry for it from the initializer has to go.
    c.files = {Kept("IN.BIN"), Kept("RO")};
    return c;
  }
  const char* rootProof = "/sys/kernel/notes";
  // Opens for writing without writing anything, so the probe leaves the system file as it was.
  const int fd = open(rootProof, O_WRONLY);
  if (fd >= 0) close(fd);
  // errno still comes from open() here, since close() runs only when the open succeeded. A failure
  // for another reason also skips the case: a read-only mount gives EROFS, whose message is not
  // the "Permission denied" expected above.
  if (fd >= 0 || errno != EACCES) c.skip = "running as root, and no file here refuses root a write";
  // The link makes a write to OUT.ASM land on the probed file, so the listing meets the same
  // refusal that the probe just saw.
  c.prep.push_back(Symlink("OUT.ASM", rootProof));
  return c;
}

// An input that opens and has a size but whose read fails: a system file
// that refuses to be read, where the system has one.
Case ReadError() {
  // On Linux the loopback interface has no link speed, so this sysfs file can be opened while
  // reading it gives EINVAL, which is 22, the exit code expected below.
  const char* failing = "/sys/class/net/lo/speed";
  Case c{"input whose read fails writes nothing",
         {Text("OUT.ASM", kPrevious)},
         {failing, "OUT"},
         22,
         OneLine(failing, "Invalid argument"),
         {Kept("OUT.ASM")}};
  char byte = 0;
  const int fd = open(failing, O_RDONLY);
  // The order of the tests matters: read() needs a valid descriptor, and errno means something
  // only directly after a call that failed. A file that is absent, that reads well or that fails
  // with another error all leave this false, and the case is skipped.
  const bool fails = fd >= 0 && read(fd, &byte, 1) < 0 && errno == EINVAL;
  // Closing waits until the errno test is done, because close() may change errno.
  if (fd >= 0) close(fd);
  if (!fails) c.skip = std::string("no ") + failing + " that fails to read";
  return c;
}

// A file whose size reads as 0 although it has bytes, as /proc files do.
Case ProcFile() {
  const char* proc = "/proc/sys/kernel/ostype";
  // The expected lines are the six bytes of "Linux\n" decoded as Z80 code: 4C is LD C,H, 69 is LD
  // L,C, 6E is LD L,(HL), 75 is LD (HL),L, 78 is LD A,B and 0A is LD A,(BC). A reader that trusted
  // the reported size of 0 would list none of them.
  Case c{"input whose size reads as 0 is read whole",
         {},
         {proc, "OUT", "/D", "/N"},
         0,
         "",
         {Exact("OUT.ASM", CrLf({"    #include ti-85.h", "    .org    0", "    LD      C,H",
                                 "    LD      L,C", "    LD      L,(HL)", "    LD      (HL),L",
                                 "    LD      A,B", "    LD      A,(BC)", "    .end"}))}};
  struct stat st {};
  // stat() comes first, so st_size is looked at only once it has been filled in. The content is
  // compared in full because the expected listing holds for exactly these six bytes; a system that
  // reports another name skips the case.
  if (stat(proc, &st) != 0 || st.st_size != 0 || ReadFile(proc) != "Linux\n") {
    c.skip = std::string("no ") + proc + " of size 0 that reads Linux";
  }
  return c;
}

// Each output is written beside its target and renamed over it at the
// end: what was there survives a failure, links are kept, and a new file
// gets the mode that the umask gives.
std::vector<Case> ReplacingCases() {
  // With ".ASM" the listing's name has 254 bytes, one below the usual Linux limit of 255 for a
  // file name. The target itself therefore fits, while a temporary name made by adding more than
  // one character to it would not.
  const std::string nearLimit(250, 'A');  // its temporary's long name would not fit
  // In the first case the shell ignores XFSZ, and an ignored signal stays ignored across exec; a
  // write past the limit then fails with EFBIG (27) where the signal would have killed the
  // program. In the umask case, 0666 without the bits of 027 is 0640, and the earlier 0600 of
  // OUT.ASM must give way to it. The 4 GiB size is shifted as int64_t because 1 << 32 does not fit
  // an int.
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
// In kJumpImage the JP takes offsets 0 to 2 and the NOP offset 3, so 0x0004 is the RET and the
// jump should list as "JP Finish". The comment line matters too: the cases that write the map back
// compare the whole text and expect it to survive.
const std::string kNamesMap = "; where the jump goes\nFinish: equ 0x0004\n";

// A case with a map error: exit 2, one line on standard error, and the
// files of an earlier run kept.
Case MapError(std::string name, std::vector<Prep> maps, std::vector<std::string> mapArgs,
              std::string err, std::string skip = {}) {
  // OUT.ASM and OUT.INC start with earlier content, so a run that wrote either before it noticed
  // the bad map would show. A graph is asked for as well, yet OUT.dot is not among the expected
  // files.
  Case c{std::move(name),
         {File("IN.BIN", kJumpImage), Text("OUT.ASM", kPrevious), Text("OUT.INC", kPrevious)},
         {"IN.BIN", "OUT", "/D", "--graph", "OUT.dot"},
         2,
         std::move(err),
         {Kept("IN.BIN"), Kept("OUT.ASM"), Kept("OUT.INC")}};
  // Taken by non-const reference because each entry is moved into the case at the end of the
  // round.
  for (Prep& map : maps) {
    // Only top-level names are added as kept. For maps/a.map in the folder maps, the entry for the
    // folder itself is the one that goes in. The name has to be read before the move below empties
    // the entry.
    if (map.name.find('/') == std::string::npos) c.files.push_back(Kept(map.name));
    c.prep.push_back(std::move(map));
  }
  // The map options go behind the two names and the options common to these cases. Cases run
  // through InShell pass an empty list here and spell out the whole command in their shell line.
  c.args.insert(c.args.end(), mapArgs.begin(), mapArgs.end());
  c.skip = std::move(skip);
  return c;
}

// Takes a case by value and hands it back with another exit code, so it can wrap MapError, whose
// code is 2. It is used where a map fails for a system reason, 21 (EISDIR) or 27 (EFBIG), and for
// a view that would overwrite a map, which exits with 1.
Case ExitingWith(int exitCode, Case c) {
  c.exitCode = exitCode;
  return c;
}

// The line that refuses a map that is a FIFO, after "velkor: " and where.
std::string FifoRefused(std::string_view where) {
  // The caller's text must bring its own closing ": ". Given "names.map: " the line begins
  // "velkor: names.map: a FIFO is not read"; for an include, the caller passes the map, the line
  // number and the include statement.
  std::string line = "velkor: ";
  line += where;
  line += "a FIFO is not read as a map (give a regular file, or a pipe such as /dev/stdin)\n";
  // Expected error text is a pattern, as the "[^\n]*" in other cases shows. The parentheses and
  // dots of this message have to go through Literal to stand for themselves.
  return Literal(line);
}

// m1.map ... m<levels>.map, each including the next `width` times; the last names the jump target.
std::vector<Prep> FanOutMaps(int levels, int width) {
  std::vector<Prep> maps;
  const auto name = [](int level) { return 'm' + std::to_string(level) + ".map"; };
  // Stops one short of the last level, which has no include lines. With a single level the loop
  // does not run, and m1.map holds the names itself.
  for (int i = 1; i < levels; ++i) {
    const std::string line = "include \"" + name(i + 1) + "\"\n";
    std::string text;
    for (int k = 0; k < width; ++k) text += line;
    maps.push_back(Text(name(i), text));
  }
  // Every chain of includes ends in this one map, so the same name with the same address comes in
  // again and again; the case that stays within the bounds expects that to be accepted.
  maps.push_back(Text(name(levels), kNamesMap));
  return maps;
}

// Errors whose wording is fixed are given through Literal. Where only the place counts, the
// pattern names the map and line and ends in "[^\n]*\n", which leaves the words open but lets no
// second line in. The case with escape bytes uses "[^\x1b]*" so that a raw escape byte in the
// message does not match.
std::vector<Case> MapCases() {
  const Prep input = File("IN.BIN", kJumpImage);
  const Prep names = Text("names.map", kNamesMap);
  // Five levels of four includes read 4 + 16 + 64 + 256 = 340 included maps, well under the bound
  // of 1024, so this set has to succeed. The input is added by hand because the case is not built
  // by MapError, which brings its own.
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
  // One input and one earlier listing serve both the plain cases and the table of refused views
  // further down.
  const Prep input = File("IN.BIN", kJumpImage);
  const Prep previous = Text("OUT.ASM", kPrevious);
  // The map written back gains only what it lacked: names.map has Finish but neither an entry nor
  // a name for address 0, so those two lines follow the marker. In the next case start.map already
  // supplies both, and the text must come back unchanged. Writes to /dev/full fail with ENOSPC,
  // hence exit code 28; that makes one output of the run fail so that the cases can check what
  // becomes of the others.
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
    // Files needed besides the input. Each is also expected to be unchanged after the refusal.
    std::vector<Prep> prep;
    const char* message;  // the whole line: what the view would replace
  };
  // The rows reach the same file in different ways. "The listing yet to be made" and "the include
  // file" set up no such file, so the clash has to be found even when there is nothing on disk to
  // compare; the row with LINK uses two names for one existing file.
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
    // A clash between files of the run exits with 1, unlike the 2 of a command line or map that
    // cannot be used. The view's own options are added at the end of the loop.
    Case c{std::string("a view that is ") + same.name,
           {input},
           {"IN.BIN", "OUT", "/D"},
           1,
           Literal(std::string(same.message) + "\n"),
           {Kept("IN.BIN")}};
    // Wrapped in a string_view so that the text is compared; two const char pointers would compare
    // addresses.
    if (std::string_view(same.file) == "/dev/stdout") {
      // Output "-" puts the listing on standard output, which is what makes a view to /dev/stdout
      // the same file as the listing.
      c.args[1] = "-";
      c.silent = true;  // the banner goes to standard error
      // "[\s\S]" matches newlines too, so the banner's several lines may stand before the refusal.
      // The case's own pattern stays at the end and still has to match.
      c.err = "[\\s\\S]*" + c.err;
    }
    // Each extra file is both set up and expected back as it was, so a refusal that came after a
    // write would be caught.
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
  // The case added last names only a.map on the command line and writes to b.map, so the refusal
  // depends on the includes having been followed before the outputs are checked.
  return cases;
}

// A file read as a ZShell program whose signature is another shell's, or
// none (a data string): one warning line, and the run as before.
std::vector<Case> ProgramKindCases() {
  const struct {
    uint8_t first, second;
    // Goes into both the case's name and the expected warning, so it has to read as the end of
    // "GAME.85S holds ...".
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
  // One listing serves every kind: the two signature bytes do not appear in it, so whatever they
  // are, the run must give the same title string and the same RET.
  const std::string listing = CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0",
                                    "    .db     \"Hi\",0", "    RET     ", "    .end"});
  for (const auto& kind : kinds) {
    // Built afresh each round, so the bytes changed for one kind do not carry over to the next.
    Bytes file = ZShellFile("Hi", {0xC9});
    // The signature lands at offsets 73 and 74 (61 + 12 and 62 + 12).
    file[61 + 12] = kind.first;  // behind the string's size word (w = 12)
    file[62 + 12] = kind.second;
    // The exit code stays 0 for every kind, since a foreign signature warns and does not stop the
    // run. An empty warning also chooses the name "ZShell" and an empty standard error.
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
  // Offset 74 again, the second signature byte. Cleared, it would make a 00 FD file look like the
  // data string of the table, which warns when the header is read.
  data[62 + 12] = 0x00;
  // Same kind of file, but with a start offset the expected standard error is empty. Only the
  // presence of a listing is checked, as the point here is the missing warning.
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
  // The banner must go to standard error in these cases, or it would be mixed into the listing
  // that a pipe passes on.
  const std::string banner =
      Literal("VELKOR - Z80 Decompiler v1.0b\nDisassembles TI-85 ZShell programs and raw Z80 "
              "images.\n\n");
  // Holds what the four cases share: the input, the banner on standard error, exit code 0 and an
  // input left alone. Only the name, the options and the expected output vary.
  const auto onStandardOutput = [&](std::string name, std::vector<std::string> args,
                                    std::string out) {
    Case c{std::move(name), {File("IN.BIN", kConstant)}, std::move(args), 0, banner,
           {Kept("IN.BIN")}};
    // Set by name because other members stand between the list of files and the expected output.
    c.out = std::move(out);
    return c;
  };
  // With /C0 the line "Const0 = $1234" stands where a listing in a file has its #include OUT.INC.
  // In the layout case the bytes 21 34 12 are LD HL with the low byte of $1234 first, three bytes
  // long, so .end stands at 0003. With no constant named, or under /N, nothing takes the place of
  // the #include line.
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
  // Named .ASM on purpose: the base name "names" gives the listing names.ASM, which is this very
  // map.
  const Prep names = Text("names.ASM", kNamesMap);
  const Prep map = Text("m.map", kNamesMap);
  // A map that only includes m.map, so that a refusal has to name the included file and not the
  // one on the command line.
  const Prep top = Text("top.map", "include \"m.map\"\n");
  // Builds a refusal: exit code 1, the message as the expected error, and every file that was set
  // up expected unchanged.
  const auto refused = [&](std::string name, std::vector<Prep> prep, std::vector<std::string> args,
                           std::string message) {
    Case c{std::move(name), std::move(prep), std::move(args), 1, Literal(message + "\n"), {}};
    // Walks c.prep and not the parameter, which was moved from when the case was built.
    for (const Prep& p : c.prep) c.files.push_back(Kept(p.name));
    return c;
  };
  // The shell lines open the map with ">>" or "1<>" because neither truncates it. A plain ">"
  // would empty m.map before the program started, and the check that the map is kept could not
  // hold. The hard link case has two names with no link to follow, so comparing resolved paths
  // would miss it; the files themselves have to be compared.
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
  // Shared by both orders of -o, which must give the same advice. OUT in the example is the base
  // name, without the .ASM that the user typed.
  const std::string dashO =
      "velkor: -o: velkor takes no option for its names: the input comes first, then the "
      "output's base name (velkor HELLO.85S OUT writes OUT.ASM and OUT.INC)\n";
  // The two .ASM inputs differ in content, not in kind of name: one holds listing text and is
  // refused, the other holds the bytes 3E 00 C9 and is listed as a program, with LD A,$00 first. A
  // check on the name alone would fail the second.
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
  // Each suggestion is the folder joined to HELLO, the input's name without its extension, with a
  // slash added only where none is there: both "adir/" and "adir" lead to adir/HELLO. The folder
  // new is never made, so the trailing slash alone must be enough to refuse "new/".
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
    // The folder adir is set up for every row, also those that do not name it, and must be
    // unchanged afterwards.
    cases.push_back(Silent({std::string("output name ") + folder.output,
                            {input, Dir("adir")},
                            {"HELLO.85S", folder.output},
                            2,
                            Literal(std::string(folder.message) + "\n"),
                            {Kept("HELLO.85S"), Kept("adir")}}));
  }
  return cases;
}


}  // namespace velkor::test::cli
