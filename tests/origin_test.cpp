// --origin: a raw image at the address it is loaded at. The listing's .org,
// its addresses, the labels of absolute targets inside the image and the
// words of a table follow the origin.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_support.hpp"
#include "support.hpp"
#include "velkor/run.hpp"

namespace velkor::test {
namespace {

// At $9000: LD HL,$900b / CALL $900a / JP $9000 / NOP / RET, then the
// words $9000 and $900a.
const Bytes kLoadedAt9000 = {0x21, 0x0B, 0x90, 0xCD, 0x0A, 0x90, 0xC3, 0x00, 0x90,
                             0x00, 0xC9, 0x00, 0x90, 0x0A, 0x90};

struct OriginCase {
  const char* name;
  Bytes input;
  std::vector<std::string> options;
  std::string listing;
};

TEST(Origin, AddressesLabelsAndWordsFollowIt) {
  Bytes behindThreeBytes = {0xFF, 0xFF, 0xFF};
  behindThreeBytes.insert(behindThreeBytes.end(), kLoadedAt9000.begin(), kLoadedAt9000.end());
  const std::string plainBody = CrLf({"    #include ti-85.h", "    .org    $9000", "", "Label1:",
                                      "    LD      HL,$900b", "    CALL    Label0",
                                      "    JP      Label1", "    NOP     ", "", "Label0:",
                                      "    RET     ", "    NOP     ", "    SUB     B",
                                      "    LD      A,(BC)", "    SUB     B", "    .end"});
  const OriginCase cases[] = {
      {"default listing", kLoadedAt9000, {"/D", "/N", "--origin", "0x9000"}, plainBody},
      // with S the origin is the address of the first byte read
      {"from a start offset", behindThreeBytes, {"/S3", "/N", "--origin=$9000"}, plainBody},
      {"listing layout", kLoadedAt9000, {"/D", "/N", "/L", "--origin", "36864"},
       CrLf({"0000    #include ti-85.h", "    .org    $9000", "9000 ------ Label1:",
             "9000 21 0b 90       LD      HL,$900b", "9003 cd 0a 90       CALL    Label0",
             "9006 c3 00 90       JP      Label1", "9009 00             NOP     ",
             "900a ------ Label0:", "900a c9             RET     ",
             "900b 00             NOP     ", "900c 90             SUB     B",
             "900d 0a             LD      A,(BC)", "900e 90             SUB     B",
             "900f                .end"})},
      {"traced", kLoadedAt9000, {"/D", "/N", "--trace", "--origin", "0x9000"},
       CrLf({"    #include ti-85.h", "    .org    $9000", "", "Label0: ; from Label0",
             "    LD      HL,$900b", "    CALL    Label1", "    JP      Label0", "    .db     $00",
             "", "Label1: ; from Label0", "    RET     ", "    .db     $00,$90,$0a,$90",
             "    .end"})},
      // without the origin the same bytes have no target inside them
      {"no origin", kLoadedAt9000, {"/D", "/N", "--trace"},
       CrLf({"    #include ti-85.h", "    .org    0", "", "Label0: ; entry",
             "    LD      HL,$900b", "    CALL    $900a", "    JP      $9000",
             "    .db     $00,$c9,$00,$90,$0a,$90", "    .end"})},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(Disassemble(c.input, c.options, "IN.BIN").listing, c.listing) << c.name;
  }
}

// A table the map declares holds the labels at the origin.
TEST(Origin, WordTableOfAMap) {
  FakeMapFiles maps(std::map<std::string, std::string>{
      {"t.map", "Table: start 0x900b end 0x900f type pointers\n"}});
  ProgramMap map;
  ASSERT_FALSE(ReadMap("t.map", maps, map));
  RunConfig config;
  config.options.skipDescription = true;
  config.options.constants = false;
  config.options.origin = 0x9000;
  config.map = &map;
  MemorySource source(kLoadedAt9000);
  StringOutputFiles files;
  Console console;
  ASSERT_EQ(velkor::Run(config, source, files, console).status, RunStatus::kCompleted);
  const std::string listing = files.listing();
  EXPECT_NE(listing.find(CrLf({"Label1: ; from Label0", "    RET     ", "", "Table_start:",
                               "    .dw     Label0", "    .dw     Label1"})),
            std::string::npos)
      << listing;
}

// A ZShell program's addresses are its own: the library ignores the origin
// there (the program refuses it on the command line).
TEST(Origin, ZShellProgramKeepsItsAddresses) {
  const Bytes program = ZShellFile("Hi", {0xC3, 0x03, 0x00});
  EXPECT_EQ(Disassemble(program, {"/N", "--origin", "0x9000"}, "GAME.85S").listing,
            Disassemble(program, {"/N"}, "GAME.85S").listing);
}

}  // namespace
}  // namespace velkor::test
