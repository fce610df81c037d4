// The sample programs in examples/: each is assembled with velkor-asm,
// disassembled with velkor in every layout and with options R, N and C0
// (also with --all-instructions), and assembled again, which must give the same ZShell file. Also the command
// line of velkor-asm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support.hpp"

namespace velkor::test {
namespace {

// Ends in a slash because the tests append bare file names to it.
const std::string kExamples = VELKOR_SOURCE_DIR "/examples/";

// Relative names in args resolve against dir, which lets each test read its results back from its
// own temporary directory.
ProgramRun RunAsm(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  return RunProgram(VELKOR_ASM_BINARY, args, dir);
}

// Every example, in every layout and with the options that change the names
// in the listing.
constexpr const char* kOptionSets[] = {"",      "/L",        "/O",           "/R",
                                       "/N",    "/C0",       "/L /R",        "/O /N /C0",
                                       "/L /N", "/O /R /C0", "/L /R /N /C0",
                                       // the complete instruction set
                                       "--all-instructions", "/L --all-instructions",
                                       "/O /R /C0 --all-instructions",
                                       // the flow trace
                                       "--trace", "/L --trace", "/O --trace", "/R /N /C0 --trace",
                                       "/L /R /C0 --trace", "/O /N --trace", "/D --trace",
                                       "/L /D /N --trace"};

using SampleCase = std::tuple<const char*, const char*>;  // source, velkor options

// Splits at whitespace. Runs of spaces give no empty words, and a text without words gives an
// empty vector, so no blank argument reaches the command line.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

class Sample : public testing::TestWithParam<SampleCase> {};

// Three runs share one directory: the example is built into GAME.85S, velkor lists that as
// OUT.ASM, and the listing is built into AGAIN.85S. Each step reads the file the step before it
// wrote, so the exit codes are asserted and a failed step ends the test there.
TEST_P(Sample, DisassemblesAndAssemblesBackToTheSameFile) {
  VELKOR_REQUIRE_GNU_AS();
  const auto [source, options] = GetParam();
  TempDir dir;
  const ProgramRun built = RunAsm({"--85s", kExamples + source, "-o", "GAME.85S"}, dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  std::vector<std::string> args = {"GAME.85S", "OUT"};
  // The vector returned by Words lives until the loop ends, so its strings can be moved out.
  for (std::string& option : Words(options)) args.push_back(std::move(option));
  const ProgramRun listed = RunVelkor(args, dir.path());
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  // The variable name is part of a ZShell file. It is given here as GAME because neither OUT.ASM
  // nor AGAIN.85S carries it, and a different name would make the files differ even with the same
  // program inside.
  const ProgramRun rebuilt =
      RunAsm({"--85s", "--name", "GAME", "OUT.ASM", "-o", "AGAIN.85S"}, dir.path());
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err << ReadFile(dir / "OUT.ASM");
  EXPECT_EQ(ReadFile(dir / "AGAIN.85S"), ReadFile(dir / "GAME.85S")) << ReadFile(dir / "OUT.ASM");
}

INSTANTIATE_TEST_SUITE_P(Examples, Sample,
                         testing::Combine(testing::ValuesIn(kExampleSources),
                                          testing::ValuesIn(kOptionSets)),
                         [](const testing::TestParamInfo<SampleCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them unique within the suite, so the extension and
                           // the option signs are dropped. For example, hello.asm with "/L
                           // --trace" becomes hello_L_trace.
                           std::string name = std::get<0>(info.param);
                           name = name.substr(0, name.find('.'));
                           for (const std::string& option : Words(std::get<1>(info.param))) {
                             // "/L" gives "_L", "--all-instructions" "_all_instructions"
                             std::string word = option.substr(option.starts_with("--") ? 2 : 1);
                             for (char& c : word) c = c == '-' ? '_' : c;
                             name.append(1, '_').append(word);
                           }
                           return name;
                         });

// The README's sample is the hello program as velkor-asm writes it.
TEST(ShippedSample, HelloIsBuiltFromItsSource) {
  // The shipped HELLO.85S has to be regenerated whenever hello.asm or the bytes velkor-asm writes
  // for it change, or this comparison fails.
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  const ProgramRun built =
      RunAsm({"--85s", kExamples + "hello.asm", "-o", "HELLO.85S"}, dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(ReadFile(dir / "HELLO.85S"), ReadFile(kExamples + "HELLO.85S"));
}

// The listing names ZShell's call $80 and call 14 alike FIND_PIXEL, which is
// $80: that program comes back, and call 14 is the one that cannot.
TEST(VelkorAsm, FindPixelIsCall80) {
  VELKOR_REQUIRE_GNU_AS();
  // number is the call byte put into the program, back the one expected after listing and
  // reassembly. Both are appended as C strings, so neither may be a zero byte.
  struct {
    const char* number;
    const char* back;
  } const cases[] = {{"\x80", "\x80"}, {"\x0e", "\x80"}};
  for (const auto& c : cases) {
    TempDir dir;
    // CD 09 8C is CALL $8C09, low byte first. The call number follows it inline, and C9 is RET.
    const std::string program = std::string("\xcd\x09\x8c") + c.number + "\xc9";
    WriteFile(dir / "IN.BIN", program);
    // The input is a bare program without a ZShell description, hence /D.
    const ProgramRun listed = RunVelkor({"IN.BIN", "OUT", "/D", "/N"}, dir.path());
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(ReadFile(dir / "OUT.ASM").find("ROM_CALL(FIND_PIXEL)"), std::string::npos);
    const ProgramRun rebuilt = RunAsm({"OUT.ASM", "-o", "BACK.BIN"}, dir.path());
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(ReadFile(dir / "BACK.BIN"), std::string("\xcd\x09\x8c") + c.back + "\xc9");
  }
}

TEST(VelkorAsm, WritesTheRawImageBesideTheListingByDefault) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  // The listing asks for GAME.INC while the file on disk is game.inc, so on a case-sensitive file
  // system the include is found only if the search ignores case.
  WriteFile(dir / "GAME.ASM",
            CrLf({"    #include GAME.INC", "    #include ti-85.h", "    .org    0",
                  "    LD      HL,Const0", "    ROM_CALL(CLEARLCD)", "    .end"}));
  WriteFile(dir / "game.inc", CrLf({"Const0 = $1234"}));
  const ProgramRun run = RunAsm({"GAME.ASM"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // LD HL,$1234 gives 21 34 12, low byte first, and ROM_CALL(CLEARLCD) gives CD 09 8C followed by
  // call number 8. Without --85s the file holds just these seven bytes.
  EXPECT_EQ(ReadFile(dir / "GAME.BIN"), "\x21\x34\x12\xcd\x09\x8c\x08");
}

// The input keeps the address and byte columns of a listing, and messages must count lines as that
// file does. $141 and $123 do not fit in a byte and only draw warnings, the byte columns showing
// them cut to 41 and 23. The unknown BOGUS is an error, which sets exit code 1 and leaves no
// output file.
TEST(VelkorAsm, ReportsErrorsAtTheListingsLines) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  WriteFile(dir / "BAD.ASM",
            CrLf({"0000    #include ti-85.h", "    .org    0", "0000 3e 41          LD      A,$141",
                  "0002 cd be 01       CALL    GET_KEYS", "0005 00             BOGUS   A",
                  "0006 cd 09 8c 23    ROM_CALL($123)"}));
  const ProgramRun run = RunAsm({"BAD.ASM", "-o", "BAD.BIN"}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("BAD.ASM:3: Warning"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("BAD.ASM:5: Error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("BAD.ASM:6: Warning"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "BAD.BIN"));
}

// GNU as takes a symbol that is never defined as external and does not complain, so velkor-asm has
// to report it itself, at the line that uses the name.
TEST(VelkorAsm, RefusesANameLeftUndefined) {
  VELKOR_REQUIRE_GNU_AS();
  TempDir dir;
  WriteFile(dir / "U.ASM", CrLf({"    #include ti-85.h", "    .org    0", "    CALL    GET_KEYS"}));
  const ProgramRun run = RunAsm({"U.ASM"}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("U.ASM:3: Error: undefined name GET_KEYS"), std::string::npos) << run.err;
}

// GNU as is not required here, since every case ends before anything is assembled. The expected
// exit codes are 0 for help and version, 1 for an include that cannot be read, 2 for a bad command
// line and 3 for a missing listing. The --name case names a missing listing too, so its warning
// must appear before the run fails with 3.
TEST(VelkorAsm, CommandLineErrorsAndHelp) {
  TempDir dir;
  WriteFile(dir / "I.ASM", CrLf({"    #include MISSING.INC"}));
  struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } const cases[] = {
      {{"--help"}, 0, "Usage: velkor-asm"},
      {{"--help"}, 0, "--version    show the version"},
      {{"--version"}, 0, "velkor-asm 1.0b\n"},
      {{"--85s", "--name", "LONGERNAME", "NONE.ASM"},
       3,
       "velkor-asm: warning: --name LONGERNAME is cut to 8 characters: LONGERNA\n"},
      {{}, 2, "no listing given"},
      {{"-x", "A.ASM"}, 2, "unknown option -x"},
      {{"A.ASM", "B.ASM"}, 2, "more than one listing"},
      {{"A.ASM", "-o"}, 2, "needs a value"},
      {{"NONE.ASM"}, 3, "NONE.ASM: No such file"},
      {{"I.ASM"}, 1, "I.ASM:1: cannot read include file MISSING.INC"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunAsm(c.args, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.says;
    // Help and errors may go to different streams, so the text is looked for in both joined
    // together.
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
  }
}

}  // namespace
}  // namespace velkor::test
