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

#include "cli_cases.hpp"

namespace velkor::test {
namespace {

using namespace cli;

// Builds the whole list by value: a braced block first, then pushed cases, then the lists from the
// case files. CommandLine runs one test per element, named through CaseName, so two names that
// differ only in punctuation would clash when the tests are registered. The expected exit codes
// for failed system calls are Linux errno values: 2 for a missing file or folder, 21 for a
// directory, 28 for a full disk, 36 for a name that is too long.
std::vector<Case> Cases() {
  // With ".ASM" behind it this makes a name of 304 bytes, past the 255 that common Linux file
  // systems allow, so creating the listing fails with ENAMETOOLONG.
  const std::string longBase(300, 'A');
  // Fields are given by position, so the trailing false, "" and text of the --version cases fill
  // usage, skip and out. The line counts of the 64 KiB cases follow from NopsThenLoad: 65536 bytes
  // are 65533 NOPs at 0000 to fffc and one LD at fffd, hence 65534 instruction lines, plus two
  // header lines left under /N and one .end. Printed addresses have four digits, so the end at
  // 65536 shows as 0000, and for 65537 bytes as 0001.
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
  // The bytes split as CB 6F, DD 7C, ED 4C and C9, which gives the four instruction lines
  // expected. ED 4C stays as data bytes with NEG in a remark. The long option comes first, so the
  // case also shows that it is not counted as the input name. /N means no OUT.INC is expected.
  cases.push_back({"--all-instructions before the input, with option letters",
                   {File("IN.BIN", completeSetImage)},
                   {"--all-instructions", "IN.BIN", "OUT", "/D", "/N"},
                   0,
                   "",
                   {Kept("IN.BIN"), Exact("OUT.ASM", WithoutIncludeLine(Header(
                                                         {"    BIT     5,A", "    LD      A,IXH",
                                                          "    .db     $ed,$4c ; NEG",
                                                          "    RET     ", "    .end"})))}});
  // Each pair is an option and the message it must give. An unknown option is reported without its
  // value, so --foo and --foo=1 share one message, and a near miss such as --trac adds a
  // suggestion. 0x10000 is 65536, one above the highest address $FFFF.
  for (const auto& [option, message] :
       {std::pair{"--foo", "unknown option --foo"}, std::pair{"--foo=1", "unknown option --foo"},
        std::pair{"--L", "unknown option --L"},
        std::pair{"--trace=yes", "option --trace takes no value"},
        std::pair{"--trac", "unknown option --trac (did you mean --trace?)"},
        std::pair{"--grpah=OUT.dot", "unknown option --grpah (did you mean --graph?)"},
        std::pair{"--map=", "option --map has an empty value"},
        std::pair{"--origin=0x10000",
                  "option --origin: \"0x10000\" is not an address from 0 to $FFFF"}}) {
    // The input and the other parameters are valid, so the long option alone causes the refusal.
    // The earlier listing must still hold its text and no OUT.INC may appear, which shows that the
    // run stopped before writing. Literal is needed because the messages contain pattern
    // characters such as ? and parentheses.
    cases.push_back(Silent({std::string("long option ") + option,
                            {File("IN.BIN", kImage), Text("OUT.ASM", kPrevious)},
                            {"IN.BIN", "OUT", "/D", option},
                            2,
                            Literal(std::string("velkor: ") + message + "\n"),
                            {Kept("IN.BIN"), Exact("OUT.ASM", kPrevious)}}));
  }
  // Here the value is a parameter of its own, not joined with "=". The address itself is in range;
  // what is refused is its use with an input whose name ends in .85S.
  cases.push_back(Silent({"--origin for a ZShell program",
                          {File("IN.85S", ZShellFile("Hi", {0xC9}))},
                          {"IN.85S", "OUT", "--origin", "0x9000"},
                          2,
                          Literal("velkor: option --origin is for raw images; IN.85S is read as a "
                                  "ZShell program, whose addresses start at 0\n"),
                          {Kept("IN.85S")}}));
  // With one dash the first letter counts as an option letter: -trace is ignored, while -origin
  // acts as option O. The listing is therefore checked just for being there and not empty. The
  // warnings must come in the order of the parameters.
  cases.push_back({"a long option with one dash",
                   {File("IN.BIN", kImage)},
                   {"IN.BIN", "OUT", "/D", "-trace", "-origin"},
                   0,
                   Warnings({"option \"-trace\": ignored; did you mean --trace?",
                             "option \"-origin\": read as option O; did you mean --origin?"}),
                   {Kept("IN.BIN"), NotEmpty("OUT.ASM"), Exact("OUT.INC", "")}});
  // The returned vector lives until its loop ends, so its cases can be moved out instead of
  // copied. The loops below do the same.
  for (Case& c : ProgramKindCases()) cases.push_back(std::move(c));
  for (Case& c : StandardOutputCases()) cases.push_back(std::move(c));
  // The sizes sit around the edges of the header: the length word is at bytes 55 and 56 (see
  // LengthWordPastEnd) and the description starts at byte 64 (see DescriptionWithoutZero). So 56
  // bytes cut the length word in half, 57 just complete it, and 63 end one byte before the
  // description. Each must give an empty description, with no warning.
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

// Makes the entries in the order of the list, which matters: a folder must come before the files
// in it, as v1.0 before v1.0/IN.85S, and the target of a hard link before the link. A failing
// filesystem call throws, which ends the test as a failure.
void Prepare(const TempDir& dir, const Case& c) {
  for (const Prep& p : c.prep) {
    const fs::path path = dir / p.name;
    switch (p.kind) {
      case Prep::kFile:
        WriteFile(path, p.bytes);
        // Set after the bytes are written, so a mode without write permission does not stop the
        // file from being filled. It replaces the mode given at creation instead of adding to it.
        if (p.mode != 0) fs::permissions(path, static_cast<fs::perms>(p.mode));
        break;
      case Prep::kSparse:
        WriteFile(path, "");
        // Growing an empty file leaves a hole that reads as zero bytes, so a very large size costs
        // neither time nor, on file systems with sparse files, space.
        fs::resize_file(path, static_cast<uintmax_t>(p.size));
        break;
      case Prep::kDir:
        fs::create_directory(path);
        break;
      case Prep::kFifo:
        // No process opens the writing end. A plain blocking open for reading would wait here
        // forever, while the FIFO case expects the run to finish with an empty input.
        mkfifo(path.c_str(), 0600);
        break;
      case Prep::kReadOnlyDir:
        fs::create_directory(path);
        // Without write permission no entry can be made in the folder, though it can still be
        // listed and entered. This does not hold back root.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
        break;
      case Prep::kSymlink:
        // The target is stored as given and need not exist, so OUT.INC can point to an OUT.ASM yet
        // to be made. A relative target counts from the link's own folder, and /dev/full stays
        // absolute.
        fs::create_symlink(p.target, path);
        break;
      case Prep::kHardLink:
        // Unlike a symbolic link, this needs the real path of a file that exists, hence the folder
        // in front of the target.
        fs::create_hard_link(dir / p.target, path);
        break;
    }
  }
}

// Finds the entry by its exact name, the first one if there are several, or returns null. The
// pointer leads into c.prep and is good as long as the case is.
const Prep* Prepared(const Case& c, const std::string& name) {
  for (const Prep& p : c.prep) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Compares an entry with what Prepare made of it, so the expected state need not be written twice.
// What counts as kept depends on the kind: bytes for files, size for sparse files, type for
// folders and FIFOs, target for symbolic links. A Kept entry must also be in prep; the ASSERT
// stops this function before the null pointer is used, and the test goes on with the next entry.
void CheckKept(const TempDir& dir, const Case& c, const Expect& e) {
  const Prep* p = Prepared(c, e.name);
  ASSERT_NE(p, nullptr) << e.name << " was not prepared";
  const fs::path path = dir / e.name;
  switch (p->kind) {
    case Prep::kFile:
      // The string is built from the range of bytes, so zero bytes in an image take part in the
      // comparison.
      EXPECT_EQ(ReadFile(path), std::string(p->bytes.begin(), p->bytes.end())) << e.name;
      break;
    case Prep::kSparse:
      // The size alone is compared, since reading the content would pull the whole hole into
      // memory.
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
      // Reads the link and not the file behind it, so it works for dangling links and for
      // /dev/full. If the program had put a regular file in place of the link, the call would
      // throw and the test would fail.
      EXPECT_EQ(fs::read_symlink(path), p->target) << e.name;
      break;
    case Prep::kHardLink: {
      // A hard link has no bytes of its own in the case; they come from the entry it points to,
      // which must therefore be a kFile entry of the same case.
      const Prep* original = Prepared(c, p->target);
      EXPECT_EQ(ReadFile(path), std::string(original->bytes.begin(), original->bytes.end()))
          << e.name;
      break;
    }
  }
}

// Checks one expected entry: first its mode, if one is given, then its content by kind. The status
// call follows symbolic links, so a mode given for a link is that of its target.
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
      // Must stop here when the text is too short: the subtraction below would wrap around and
      // substr would throw.
      ASSERT_GE(text.size(), e.text.size());
      EXPECT_EQ(text.substr(text.size() - e.text.size()), e.text);
      // Counts line ends, not lines, and steps over both bytes of each: in "a\r\nb\r\n" they are
      // found at 1 and 4, giving 2. Together with the tail this checks a long listing without
      // holding all of its text in the case.
      size_t lines = 0;
      for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        ++lines;
      EXPECT_EQ(lines, e.lines);
      break;
    }
    case Expect::kContains: {
      const std::string text = ReadFile(dir / e.name);
      // This is the whole check for NotEmpty, whose list of parts is empty. With parts, each must
      // occur somewhere, in no set order.
      EXPECT_FALSE(text.empty());
      for (const std::string& part : e.parts) EXPECT_NE(text.find(part), std::string::npos) << part;
      break;
    }
  }
}

// Lists the top level only and gives bare names, so v1.0 appears but v1.0/IN.85S does not. Names
// that start with a dot, such as .ASM, are included.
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
  // The banner makes 3 line ends and the usage adds 10.
  EXPECT_EQ(lines, usage ? 13u : 3u) << out;
  if (usage) {
    EXPECT_NE(out.find("   C[BYTE] - Minimum uses of a Constant\n"), std::string::npos) << out;
  }
}

class CommandLine : public testing::TestWithParam<Case> {};

// The path of one case: make the folder, run the program in it, then compare exit code, standard
// error, standard output and folder. The checks are EXPECTs, so one mismatch does not hide the
// others.
TEST_P(CommandLine, ExitCodeMessageAndFiles) {
  const Case& c = GetParam();
  if (!c.skip.empty()) GTEST_SKIP() << c.skip;
  TempDir dir;
  Prepare(dir, c);
  // With a shell command the args of the case are not used. The path of the program goes into the
  // shell variable VELKOR, in single quotes so that spaces in it do no harm, and the command
  // starts it as "$VELKOR".
  const ProgramRun run =
      c.shell.empty()
          ? RunVelkor(c.args, dir.path())
          : RunProgram("/bin/sh", {"-c", std::string("VELKOR='") + VELKOR_BINARY + "'; " + c.shell},
                       dir.path());
  EXPECT_EQ(run.exitCode, c.exitCode);
  // The pattern must match the whole text, so one extra warning line fails the case. With no
  // pattern a plain comparison is made, which prints the unexpected text.
  if (c.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << "standard error: " << run.err;
  }
  // An empty out stands for the banner, so a run that prints nothing needs the separate silent
  // flag, which is looked at first.
  if (c.silent) {
    EXPECT_EQ(run.out, "");
  } else if (c.out.empty()) {
    CheckStandardOutput(run.out, c.usage);
  } else {
    EXPECT_EQ(run.out, c.out);
  }
  // The files of a case are a full list: a left-over temporary file fails the comparison as surely
  // as a missing output. Names must be top-level ones, since Entries does not look into folders.
  std::set<std::string> expected;
  for (const Expect& e : c.files) {
    expected.insert(e.name);
    CheckFile(dir, c, e);
  }
  EXPECT_EQ(Entries(dir), expected);
}

// GoogleTest accepts letters, digits and underscores in parameter names, so other characters
// become underscores: "--version alone" gives "__version_alone". The cast is needed because
// isalnum is undefined for negative char values.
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
  // Without parameters the program prints the usage, which normally ends with exit code 0. Here
  // each write to /dev/full fails with ENOSPC, 28 on Linux, and exec makes the program's exit code
  // that of the shell process.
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
  // Under /L the first line is "0000    #include OUT.INC", so the indentation is what stands
  // before the #, address included, and "Const0 = $1234" becomes "0000    Const0 = $1234". An
  // empty include file just removes the line.
  const size_t end = listing.find("\r\n");
  const std::string first = listing.substr(0, end);
  const std::string indentation = first.substr(0, first.find('#'));
  EXPECT_EQ(first, indentation + "#include OUT.INC");
  std::string whole;
  for (size_t at = 0; at < include.size();) {
    // Takes the line with its line end. Every line of the include text must end in CR LF, the last
    // one too, or the search finds nothing and the position is wrong.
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
  // 307200 bytes from a fixed seed. The output of mt19937 is laid down by the C++ standard and no
  // distribution is used, so the image is the same on every platform.
  Bytes image(300 << 10);
  std::mt19937 random(23);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
  WriteFile(dir / "IN.BIN", image);
  fs::create_directory(dir / "spool");
  const std::string velkor = VELKOR_BINARY;
  for (const std::string layout : {"/D", "/L"}) {
    SCOPED_TRACE(layout);
    // A normal run to files gives the reference for the runs below. Its two outputs are then
    // removed, so that the folder check at the end of the round can show that standard output runs
    // make no files.
    ASSERT_EQ(RunVelkor({"IN.BIN", "OUT", "/C0", layout}, dir.path()).exitCode, 0);
    const std::string expected =
        IncludeInPlace(ReadFile(dir / "OUT.ASM"), ReadFile(dir / "OUT.INC"));
    // Guards the point of the test: the listing must be far larger than the file size limit of 64
    // blocks used below, or the spool file would never fill up.
    ASSERT_GT(expected.size(), size_t{4} << 20);
    fs::remove(dir / "OUT.ASM");
    fs::remove(dir / "OUT.INC");
    // The shell takes the parameter after the command text as $0, which carries the program's path
    // without quoting trouble. The output name - selects standard output.
    const std::string run = "\"$0\" IN.BIN - /C0 " + layout;
    // TMPDIR=none names a folder that does not exist, so no spool file can be made. The ulimit
    // sits in parentheses to spare cat, and ignoring XFSZ, which exec passes on, turns the fatal
    // signal into a failed write. In the lines with a pipe the exit code is that of cat, so the
    // comparison of the output carries the check.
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
      // A plain comparison inside EXPECT_TRUE, so a failure prints the size and not megabytes of
      // listing.
      EXPECT_TRUE(out == target.before + expected) << out.size() << " bytes";
      EXPECT_TRUE(fs::is_empty(dir / "spool"));
      if (!target.file.empty()) fs::remove(dir / target.file);
    }
    const ProgramRun full = RunProgram(
        "/bin/sh", {"-c", "TMPDIR=spool exec " + run + " >/dev/full", velkor}, dir.path());
    EXPECT_EQ(full.exitCode, 28);
    // Searched for, not matched as a whole, since other lines may stand beside it: a raw image
    // read without /D, as in the /L round, brings a warning.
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
  // Help must begin with the exact output of a run without parameters. The ASSERT also protects
  // the substr below, which would throw if the help were shorter.
  ASSERT_TRUE(help.out.starts_with(usage.out)) << help.out;
  const std::string rest = help.out.substr(usage.out.size());
  EXPECT_EQ(rest, "Long options:\n" + LongOptionsUsage() +
                      "fileout - puts the listing on standard output, the include file's lines "
                      "in it\n");
  for (const LongOption& option : kLongOptions) {
    // The line break in front ties the name to the start of a line, and the space behind it keeps
    // a longer option with the same beginning from matching.
    EXPECT_NE(rest.find("\n  --" + std::string(option.name) + " "), std::string::npos)
        << option.name;
  }
  // IN.BIN does not exist here, so equal output shows that --help is acted on before the input is
  // opened, even as the last parameter.
  EXPECT_EQ(RunVelkor({"IN.BIN", "OUT", "--help"}, dir.path()).out, help.out);
  EXPECT_EQ(RunVelkor({"-h"}, dir.path()).out, help.out);
  EXPECT_TRUE(Entries(dir).empty());
}

}  // namespace
}  // namespace velkor::test
