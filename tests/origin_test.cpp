// --origin: a raw image at the address it is loaded at. The listing's .org,
// its addresses, the labels of absolute targets inside the image and the
// words of a table follow the origin.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gnu_as.hpp"
#include "map_support.hpp"
#include "reassembly.hpp"
#include "support.hpp"
#include "velkor/run/run.hpp"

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
      // the words that HL is loaded with point at the two routines: a table
      {"traced", kLoadedAt9000, {"/D", "/N", "--trace", "--origin", "0x9000"},
       CrLf({"    #include ti-85.h", "    .org    $9000", "", "Label0: ; entry; from Label0",
             "    LD      HL,Data0", "    CALL    Label1", "    JP      Label0", "    .db     $00",
             "", "Label1: ; from Label0", "    RET     ", "", "Data0: ; from Label0",
             "    .dw     Label0", "    .dw     Label1", "    .end"})},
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

// The image's own addresses in a table: code reads its words through HL
// (and jumps through them, or not), or the words point at routines. The
// table and its targets get labels, and the listing assembles back.
struct AddressTableCase {
  const char* what;
  Bytes image;
  std::vector<std::string> options;
  std::vector<std::string> lines;  // statements the listing must have, in order
};

TEST(Origin, TablesOfTheImagesAddresses) {
  const AddressTableCase cases[] = {
      {"LD HL,Table / ADD HL,DE / LD E,(HL) / INC HL / LD D,(HL) / EX DE,HL / JP (HL), at 0",
       {0x7E, 0x87, 0x5F, 0x16, 0x00, 0x21, 0x17, 0x00, 0x19, 0x5E, 0x23, 0x56, 0xEB, 0xE9,
        0x3E, 0x01, 0xC9, 0x3E, 0x02, 0xC9, 0x3E, 0x03, 0xC9, 0x0E, 0x00, 0x11, 0x00, 0x14,
        0x00, 0x01, 0x02, 0x03},
       {"/D", "/N", "--trace"},
       {"    LD      HL,Data0", "    JP      (HL)", "Label1: ; from Label0", "    LD      A,$01",
        "Label3: ; from Label0", "Data0: ; from Label0", "    .dw     Label1", "    .dw     Label2",
        "    .dw     Label3", "    .db     $01,$02,$03"}},
      {"LD A,(HL) / INC HL / LD H,(HL) / LD L,A / JP (HL), at $9000",
       {0x21, 0x0D, 0x90, 0x19, 0x7E, 0x23, 0x66, 0x6F, 0xE9, 0xAF, 0xC9, 0x37, 0xC9,
        0x09, 0x90, 0x0B, 0x90},
       {"/D", "/N", "--trace", "--origin", "0x9000"},
       {"    LD      HL,Data0", "Label1: ; from Label0", "    XOR     A", "Label2: ; from Label0",
        "    SCF     ", "Data0: ; from Label0", "    .dw     Label1", "    .dw     Label2"}},
      {"a table of strings whose words code reads, at $9000",
       {0x21, 0x0A, 0x90, 0x19, 0x5E, 0x23, 0x56, 0xEB, 0x7E, 0xC9, 0x0E, 0x90,
        0x12, 0x90, 'O', 'n', 'e', 0x00, 'T', 'w', 'o', 0x00},
       {"/D", "/N", "--trace", "--origin", "0x9000"},
       {"    LD      HL,Data0", "Data0: ; from Label0", "    .dw     Data1", "    .dw     Data2",
        "Data1: ; from Label0", "    .db     \"One\",0", "Data2: ; from Label0",
        "    .db     \"Two\",0"}},
  };
  for (const AddressTableCase& c : cases) {
    const std::string listing = Disassemble(c.image, c.options, "IN.BIN").listing;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      at = listing.find(line + "\r\n", at);
      ASSERT_NE(at, std::string::npos) << c.what << ": " << line << "\n" << listing;
    }
    if (!HaveGnuAs()) continue;
    MapSettings settings;
    settings.platformInclude = VELKOR_SOURCE_DIR "/tools/ti-85.inc";
    const tools::AssemblyResult result = tools::Assemble(MapListing(listing, "OUT.ASM", settings));
    ASSERT_TRUE(result.ok) << c.what << ": " << result.messages;
    EXPECT_EQ(result.image, c.image) << c.what;
  }
}

// Words of a load that code neither reads nor that point at routines stay
// bytes: random data holds many words inside the image.
TEST(Origin, WordsThatAreNoTableStayBytes) {
  // LD HL,$9004 / RET, then the words $9001 and $9002 (inside instructions).
  const Bytes image = {0x21, 0x04, 0x90, 0xC9, 0x01, 0x90, 0x02, 0x90};
  EXPECT_EQ(Disassemble(image, {"/D", "/N", "--trace", "--origin", "0x9000"}, "IN.BIN").listing,
            CrLf({"    #include ti-85.h", "    .org    $9000", "", "Label0: ; entry",
                  "    LD      HL,$9004", "    RET     ", "    .db     $01,$90,$02,$90",
                  "    .end"}));
}

// A table the map declares holds the labels at the origin; the load of its
// address names it.
TEST(Origin, WordTableOfAMap) {
  FakeMapFiles maps(std::map<std::string, std::string>{
      {"t.map", "Table: start 0x900b end 0x900f type pointers\n"}});
  ProgramMap map;
  ASSERT_FALSE(ReadMap("t.map", maps, map));
  Options options;
  options.skipDescription = true;
  options.constants = false;
  options.origin = 0x9000;
  const Disassembled run = MemoryRun(kLoadedAt9000).WithOptions(options).WithMap(&map).Run();
  ASSERT_EQ(run.result.status, RunStatus::kCompleted);
  const std::string& listing = run.listing;
  EXPECT_NE(listing.find(CrLf({"Label1: ; from Label0", "    RET     ", "",
                               "Table_start: ; from Label0",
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
