#include "velkor/core/name_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velkor {
namespace {

TEST(OutputBaseName, EndsAtTheFirstDot) {
  EXPECT_EQ(OutputBaseName("OUT"), "OUT");
  EXPECT_EQ(OutputBaseName("OUT.TXT"), "OUT");
  EXPECT_EQ(OutputBaseName("./out"), "");
  EXPECT_EQ(OutputBaseName("my.dir/out"), "my");
}

// The warnings of a run, one table for every kind: the input name, the
// output name, the options and the description of a raw image.
TEST(RunWarnings, Table) {
  const std::string raw =
      ": a raw image read without option D: its first bytes, up to a zero byte, become the "
      "description";
  const struct {
    std::string_view input;
    std::string_view output;
    std::vector<std::string_view> options;
    std::vector<std::string> warnings;
  } cases[] = {
      {"GAME.85S", "GAME", {}, {}},
      {"GAME.85S", "OUT.TXT", {"/L"}, {}},
      {"/tmp/x/GAME.85S", "/tmp/x/GAME", {}, {}},
      {"ROM.BIN", "ROM", {"/D"}, {}},
      {"ROM.BIN", "ROM", {"/S0x38"}, {}},  // S implies D
      {"ROM.BIN", "ROM", {}, {"ROM.BIN" + raw}},
      {"ROM.BIN", "ROM", {"/S0"}, {"ROM.BIN" + raw}},  // S0 is no S
      {"../BIG.BIN", "OUT", {"/D"}, {}},               // raw either way
      // the input kind is read after the first "." of the whole name
      {"./game.85s",
       "OUT",
       {},
       {"./game.85s: read as a raw image, since the first \".\" of the name is in a folder name",
        "./game.85s" + raw}},
      {"v1.0/IN.85S",
       "OUT",
       {"/D"},
       {"v1.0/IN.85S: read as a raw image, since the first \".\" of the name is in a folder "
        "name"}},
      {"old.85/ROM.BIN",
       "OUT",
       {},
       {"old.85/ROM.BIN: read as a ZShell program, since the first \".\" of the name is in a "
        "folder name"}},
      // the base name ends at the first "." of the whole name
      {"GAME.85S",
       "./out",
       {},
       {"./out: the base name ends at the first \".\", so the output files are .ASM and .INC"}},
      {"GAME.85S",
       ".x",
       {"/N"},
       {".x: the base name ends at the first \".\", so the output file is .ASM"}},
      {"GAME.85S",
       "my.dir/OUT",
       {},
       {"my.dir/OUT: the base name ends at the first \".\", so the output files are my.ASM and "
        "my.INC"}},
      // the usage line's example with its output name left out
      {"ROMDUMP.BIN",
       "/S0x38",
       {"/E0x100", "/D", "/N"},
       {"/S0x38: taken as the output name (the second parameter), although it looks like an "
        "option"}},
      {"GAME.85S",
       "-l",
       {},
       {"-l: taken as the output name (the second parameter), although it looks like an option"}},
      {"GAME.85S", "/out/x", {}, {}},  // a path, not an option
      {"GAME.85S", "-x", {}, {}},      // no option letter
      // the order: input name, output name, options, description
      {"./ROM.BIN",
       ".",
       {"/Q"},
       {".: the base name ends at the first \".\", so the output files are .ASM and .INC",
        "option \"/Q\": Q is not an option letter, ignored", "./ROM.BIN" + raw}},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = ParseOptionsWithWarnings(c.options);
    EXPECT_EQ(RunWarnings(c.input, c.output, parsed), c.warnings) << c.input << " " << c.output;
  }
}

}  // namespace
}  // namespace velkor
