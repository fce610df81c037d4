// The mapping of the listing's dialect onto GNU as, the messages and
// symbols that come back, the ZShell file around an image, and the
// platform include file against the name tables.
#include "reassembly.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>

#include "support.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor::test {
namespace {

// One row of a table test: a line and the exact text expected for it. The views point at string
// literals, which outlive the loop that reads them.
struct LineCase {
  std::string_view in;
  std::string_view out;
};

// Index displacements turn signed: $fe is 254 - 256 = -2 and $80 is -128, while $7f stays
// positive. Numeric targets of JR and DJNZ are written relative to __velkor_origin; JP keeps its
// absolute number. Strings become byte values, so a backslash, semicolon or quote in them needs no
// escaping for the assembler, and an empty string adds no value to the list.
TEST(MapStatement, WritesTheListingsStatementsForGnuAs) {
  const LineCase cases[] = {
      {"    LD      HL,$0025", "    LD HL,0x0025"},
      {"    RET     ", "    RET"},
      {"    LD      (IX+$fe),$0a", "    LD (IX-2),0x0a"},
      {"    SET     0,(IY+$80)", "    SET 0,(IY-128)"},
      {"    XOR     (IX+$7f)", "    XOR (IX+0x7f)"},
      {"    LD      A,(ix+$ff)", "    LD A,(ix-1)"},
      {"    JR      NZ,$00a4", "    JR NZ,__velkor_origin+0x00a4"},
      {"    DJNZ    $0000", "    DJNZ __velkor_origin+0x0000"},
      {"    JR      Label3", "    JR Label3"},
      {"    JP      $fa6f", "    JP 0xfa6f"},
      {"    EX      AF,AF'", "    EX AF,AF'"},
      {"    ROM_CALL($0f)", "    ROM_CALL(0x0f)"},
      {"    CALL_($1234)", "    CALL_(0x1234)"},
      {"    LD      A,'$'", "    LD A,'$'"},
      {"Label0:", "Label0:"},
      {"Label0: LD A,$01", "Label0: LD A,0x01"},
      {"", ""},
      {"Const3 = $1234", "Const3 = 0x1234"},
      {"Speed .equ $10", "Speed = 0x10"},
      {"    .db     $ed", "    .db 0xed"},
      {"    .db     \"Hi\",0", "    .db 72,105,0"},
      {"    .db     \"say \",34,\"go\",34,\"\",0", "    .db 115,97,121,32,34,103,111,34,0"},
      {"    .db     \"a\\b;'c\",0", "    .db 97,92,98,59,39,99,0"},
      {"    .db     \"\xe9\x7f\",0", "    .db 233,127,0"},
  };
  // The failure message carries the input, which identifies the row; EXPECT lets the remaining
  // rows run.
  for (const LineCase& c : cases) EXPECT_EQ(MapStatement(c.in), c.out) << c.in;
}

// A dollar sign is rewritten only where it starts a hex number. In "$+2" no digit follows it, and
// in "x$1" it is part of a name even though a digit does.
TEST(MapStatement, LeavesTheLocationCounterAndNamesWithDollarsAlone) {
  EXPECT_EQ(MapStatement("    JR      $+2"), "    JR $+2");
  EXPECT_EQ(MapStatement("    LD      A,x$1"), "    LD A,x$1");
}

// In rows with a byte column the statement starts at column 20, counted from 0, whether one byte
// or five stand before it; label rows have dashes instead. A bare address followed by four blanks
// leaves those blanks as indentation, and a line without columns is returned unchanged.
TEST(StripListingColumns, KeepsTheStatementOfEveryLineKind) {
  const LineCase cases[] = {
      {"0000    #include ti-85.h", "    #include ti-85.h"},
      {"0000    .db     \"Hi\",0", "    .db     \"Hi\",0"},
      {"    .org    0", "    .org    0"},
      {"001d ------ Label0:", "Label0:"},
      {"0003 -- Data0:", "Data0:"},
      {"0012 21 25 00       LD      HL,$0025", "LD      HL,$0025"},
      {"0000 cd 0f 8c 34 12 CALL_($1234)", "CALL_($1234)"},
      {"0002 ed             .db     $ed ; '\xed'", ".db     $ed ; '\xed'"},
      {"0033                .end", ".end"},
      {"    LD A,B", "    LD A,B"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(StripListingColumns(c.in), c.out) << c.in;
}

// The apostrophe of AF' must not open a character, or the semicolon after it would be missed. A
// quoted semicolon, as in CP ';', is no comment, and a quote inside a comment has no effect.
// Blanks before the comment go with it.
TEST(StripComment, CutsAtTheFirstSemicolonOutsideStringsAndCharacters) {
  const LineCase cases[] = {
      {"    OUT     ($05),A ; Port 5 Memory Page", "    OUT     ($05),A"},
      {"    .db     $22 ; '\"'", "    .db     $22"},
      {"    .db     $3b ; ';'", "    .db     $3b"},
      {"    .db     \"a;b\",0", "    .db     \"a;b\",0"},
      {"    CP      ';'", "    CP      ';'"},
      {"    EX      AF,AF'                 ; 0000 08             ", "    EX      AF,AF'"},
      {"    NOP                                ; 0003 00                ", "    NOP"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(StripComment(c.in), c.out) << c.in;
}

// The directive is matched in either case and has to be a whole word at the start of the
// statement, so "#includes" and text inside a string yield no name.
TEST(IncludedName, TakesTheNameWithOrWithoutQuotes) {
  EXPECT_EQ(IncludedName("    #include OUT.INC"), "OUT.INC");
  EXPECT_EQ(IncludedName("#INCLUDE \"ti-85.h\""), "ti-85.h");
  EXPECT_EQ(IncludedName("#include <x.inc>"), "x.inc");
  EXPECT_EQ(IncludedName("    #includes x"), std::nullopt);
  EXPECT_EQ(IncludedName("    .db     \"#include x\""), std::nullopt);
}

// Stands in for the disk: an include is looked up in the given map, and nullopt tells the mapper
// that it cannot be read. The lambda holds its own copy of the map, so the settings stay usable
// after this function returns.
MapSettings Settings(std::map<std::string, std::string> files) {
  MapSettings s;
  s.platformInclude = "/usr/share/velkor/ti-85.inc";
  s.readInclude = [files](std::string_view name) -> std::optional<std::string> {
    const auto it = files.find(std::string(name));
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  return s;
}

TEST(MapListing, InlinesTheConstantsFileAndKeepsTrackOfEveryLine) {
  const std::string listing = CrLf({"0000    #include OUT.INC", "0000    #include ti-85.h",
                                    "    .org    0", "0000 21 34 12       LD      HL,Const0",
                                    "0003 ------ Label0:", "0003 18 fe          JR      Label0",
                                    "0005                .end"});
  const MappedSource m =
      MapListing(listing, "GAME.ASM", Settings({{"OUT.INC", CrLf({"Const0 = $1234"})}}));
  EXPECT_EQ(m.text,
            "__velkor_origin:\n"
            "\n"
            "Const0 = 0x1234\n"
            "    .include \"/usr/share/velkor/ti-85.inc\"\n"
            "    .org 0\n"
            "LD HL,Const0\n"
            "Label0:\n"
            "JR Label0\n"
            ".end\n");
  ASSERT_EQ(m.origin.size(), 9u);
  EXPECT_EQ(m.origin[2].file, "OUT.INC");
  EXPECT_EQ(m.origin[2].line, 1);
  EXPECT_EQ(m.origin[5].file, "GAME.ASM");
  EXPECT_EQ(m.origin[5].line, 4);
  EXPECT_TRUE(m.errors.empty());
}

TEST(MapListing, ReportsAnIncludeFileThatCannotBeRead) {
  // The map is empty, yet ti-85.h gives no error: it is replaced by the platform include and not
  // looked up through readInclude.
  const MappedSource m =
      MapListing(CrLf({"    #include ti-85.h", "    #include GONE.INC"}), "GAME.ASM", Settings({}));
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_EQ(m.errors[0], "GAME.ASM:2: cannot read include file GONE.INC");
}

TEST(MapListing, StopsAtTheIncludeThatPassesABoundOnAllIncludedFiles) {
  // Two files of 6 bytes and 2 lines each: the second passes 10 bytes or 3 lines.
  const std::string listing =
      CrLf({"    #include A.INC", "    NOP", "    #include B.INC", "    #include A.INC"});
  const std::map<std::string, std::string> files = {{"A.INC", "A = 1\n"}, {"B.INC", "B = 2\n"}};
  // Each case lowers one bound and leaves the other at its normal value, so only the bound under
  // test can be passed. A.INC and B.INC together make 12 bytes against 10, or 4 lines against 3.
  struct {
    size_t bytes;
    size_t lines;
    const char* says;
  } const cases[] = {
      {10, kMaxIncludedLines, "GAME.ASM:3: the included files are larger than 10 bytes in all"},
      {kMaxIncludeBytes, 3, "GAME.ASM:3: the included files have more than 3 lines in all"},
  };
  for (const auto& c : cases) {
    MapSettings settings = Settings(files);
    settings.maxIncludeBytes = c.bytes;
    settings.maxIncludedLines = c.lines;
    const MappedSource m = MapListing(listing, "GAME.ASM", settings);
    // Comparing the whole vector also shows that the bound is reported just once, although a
    // further include follows.
    EXPECT_EQ(m.errors, std::vector<std::string>{c.says});
    // The listing has four lines; a last origin of 3 shows that nothing after the offending
    // include was mapped.
    EXPECT_EQ(m.origin.back().line, 3) << "the mapping goes on past the bound";
  }
}

TEST(MapListing, KeepsACarriageReturnInsideADescription) {
  // Only the carriage return in front of the line feed belongs to the line end. The one between a
  // and b is data and comes out as byte 13.
  const MappedSource m = MapListing("    .db     \"a\rb\",0\r\n", "X.ASM", Settings({}));
  EXPECT_EQ(m.text, "__velkor_origin:\n    .db 97,13,98,0\n");
}

// The first line with text decides alone: in the second case a later line has an address, but the
// answer is still false.
TEST(HasListingColumns, LooksAtTheFirstLineThatIsNotEmpty) {
  EXPECT_TRUE(HasListingColumns("\r\n0000    #include ti-85.h\r\n"));
  EXPECT_FALSE(HasListingColumns("    #include ti-85.h\r\n0000 00 NOP\r\n"));
  EXPECT_FALSE(HasListingColumns("Const0 = $1234\r\n"));
}

TEST(RelocateMessages, PointsTheAssemblersLinesAtTheListing) {
  MappedSource m;
  m.origin = {{"GAME.ASM", 1}, {"GAME.INC", 1}, {"GAME.ASM", 7}};
  const std::string messages =
      "/tmp/v/listing.s: Assembler messages:\n"
      "/tmp/v/listing.s:3: Error: bad operand\n"
      "/tmp/v/listing.s:2: Warning: overflow\n"
      "/tmp/v/listing.s:99: Error: out of the mapped lines\n"
      "/tmp/v/listing.s: Error: 1 warning, treating warnings as errors\n";
  EXPECT_EQ(RelocateMessages(messages, "/tmp/v/listing.s", m),
            "GAME.ASM:7: Error: bad operand\n"
            "GAME.INC:1: Warning: overflow\n"
            "/tmp/v/listing.s:99: Error: out of the mapped lines\n"
            "GAME.ASM: Error: 1 warning, treating warnings as errors\n");
}

// GNU as names the line inside the macro's body, then where it was invoked.
TEST(RelocateMessages, PutsAMacrosMessageAtTheLineThatInvokedIt) {
  MappedSource m;
  m.origin = {{"GAME.ASM", 1}, {"GAME.ASM", 2}, {"GAME.ASM", 3}};
  const std::string messages =
      "/tmp/v/listing.s:62: Warning: 8-bit overflow (+291)\n"
      "/tmp/v/listing.s:3:  Info: macro invoked from here\n"
      "/tmp/v/listing.s:2: Error: next\n";
  EXPECT_EQ(RelocateMessages(messages, "/tmp/v/listing.s", m),
            "GAME.ASM:3: Warning: 8-bit overflow (+291)\n"
            "GAME.ASM:2: Error: next\n");
}

TEST(UndefinedNames, ReadsTheUndefinedSymbolsOfNm) {
  EXPECT_EQ(UndefinedNames("         U GET_KEYS\n         U Label9\n"),
            (std::vector<std::string>{"GET_KEYS", "Label9"}));
  EXPECT_TRUE(UndefinedNames("").empty());
}

TEST(FirstUse, FindsTheNameAsAWholeWord) {
  MappedSource m;
  m.text = "x:\n    CALL GET_KEY\n    CALL GET_KEYS\n";
  m.origin = {{"A.ASM", 1}, {"A.ASM", 5}, {"A.ASM", 6}};
  ASSERT_TRUE(FirstUse(m, "GET_KEYS"));
  EXPECT_EQ(FirstUse(m, "GET_KEYS")->line, 6);
  EXPECT_EQ(FirstUse(m, "GET_KEY")->line, 5);
  EXPECT_FALSE(FirstUse(m, "GET"));
}

// Reads a little-endian word: bytes 34 12 give 0x1234. The caller must make sure that at + 1 is
// inside the file.
uint16_t WordAt(const Bytes& f, size_t at) {
  return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}

TEST(WrapZShell, WritesAFileTheDisassemblerReadsBack) {
  const Bytes image = {'H', 'i', 0, 0xC9};
  const Bytes file = WrapZShell(image, "GAME");
  const uint16_t w = WordAt(file, 55);
  // The word is the name's length plus 4: 8 for GAME, and 12 for the eight-letter name in
  // KeepsEightCharactersOfTheName. It does not depend on the image.
  EXPECT_EQ(w, 8);
  // The image starts at 64 + 8 = 72 and ends three bytes before the end of the file; the last two
  // of those are the checksum.
  EXPECT_EQ(Bytes(file.begin() + 64 + w, file.end() - 3), image);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "**TI85**");
  EXPECT_EQ(std::string(file.begin() + 61, file.begin() + 65), "GAME");
  // The file is 72 + 4 + 3 = 79 bytes, so this length is 22: the bytes from 55 up to the checksum,
  // which is not counted.
  EXPECT_EQ(WordAt(file, 53), file.size() - 57);
  unsigned sum = 0;
  // The checksum covers the same 22 bytes, modulo 65536.
  for (size_t i = 55; i < file.size() - 2; ++i) sum += file[i];
  EXPECT_EQ(WordAt(file, file.size() - 2), sum & 0xFFFF);

  // The round trip ties the wrapper's offsets to those the disassembler reads: the image returns
  // as a string with its zero, and 0xC9 as RET.
  const Disassembled d = Disassemble(file, {"/N"}, "GAME.85S");
  EXPECT_EQ(d.listing, CrLf({"    #include ti-85.h", "    .org    0", "    .db     \"Hi\",0",
                             "    RET     ", "    .end"}));
}

// Eight bytes at most, and never the first bytes of a UTF-8 character
// without the rest.
TEST(WrapZShell, CutsTheNameBetweenCharacters) {
  // É takes two bytes, € three and the emoji four. "ABCDEFGÉ" would be 9 bytes, so É is dropped
  // whole and 7 remain; "ABCD" with the emoji is exactly 8 and only Z goes.
  const struct {
    std::string_view given;
    std::string_view kept;
  } cases[] = {
      {"ABCDEFGH", "ABCDEFGH"}, {"ABCDEFGÉ", "ABCDEFG"}, {"ÉCRANS12", "ÉCRANS1"},
      {"ABCDEF€", "ABCDEF"},     {"ABCD😀Z", "ABCD😀"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZShellVariableName(c.given), c.kept) << c.given;
    const Bytes file = WrapZShell(Bytes{0}, c.given);
    // The length byte counts bytes, not characters, and the name follows directly at 61.
    EXPECT_EQ(file[60], c.kept.size()) << c.given;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(file.data()) + 61, c.kept.size()),
              c.kept);
  }
  // Only the ASCII letters are raised, so t becomes T and é stays. The result is 2 + 1 + 2 + 1 + 2
  // = 8 bytes.
  EXPECT_EQ(ZShellNameFor("out/été-été.85s"), "éTé-é");
}

TEST(WrapZShell, KeepsEightCharactersOfTheName) {
  const Bytes file = WrapZShell(Bytes{0}, "ABCDEFGHIJ");
  EXPECT_EQ(file[60], 8);
  EXPECT_EQ(WordAt(file, 55), 12);
  // Directory and extension are removed before the name is raised and cut; when nothing is left,
  // as with ".85s", the name is PROGRAM.
  EXPECT_EQ(ZShellNameFor("out/worm.85s"), "WORM");
  EXPECT_EQ(ZShellNameFor("a-very-long-name.bin"), "A-VERY-L");
  EXPECT_EQ(ZShellNameFor(".85s"), "PROGRAM");
}

// Every name of the tables is defined with its address or number, and each
// macro calls its own entry.
TEST(PlatformInclude, DefinesEveryNameOfTheTables) {
  const std::string inc = ReadFile(VELKOR_SOURCE_DIR "/tools/ti-85.inc");
  std::map<std::string, unsigned long> values;
  const std::regex definition(R"(^(\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*$)");
  // A macro is recorded with the address in the call on the line right after its heading, which
  // takes one parameter.
  const std::regex macro(R"(\.macro\s+(\w+)\s+\w+\n\s+call\s+(0x[0-9A-Fa-f]+))");
  std::smatch match;
  // Each search resumes behind the previous match, because a macro spans several lines and cannot
  // be found by the line loop below. Base 0 lets stoul take hex and decimal alike.
  for (std::string::const_iterator at = inc.begin(); std::regex_search(at, inc.end(), match, macro);
       at = match.suffix().first) {
    values[match[1]] = std::stoul(match[2], nullptr, 0);
  }
  std::istringstream lines(inc);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, definition))
      values[match[1]] = std::stoul(match[2], nullptr, 0);
  }
  for (const auto& table :
       {std::span<const NamedAddress>(RamNames), std::span<const NamedAddress>(RomRoutines),
        std::span<const NamedAddress>(RelativeEntries)}) {
    for (const NamedAddress& a : table) EXPECT_EQ(values[std::string(a.name)], a.address) << a.name;
  }
  // FIND_PIXEL is ZShell's call $80, which the listing names as it names 14.
  for (size_t n = 0; n < RomCallNames.size(); ++n) {
    const std::string name(RomCallNames[n]);
    // A name's position in the table is its call number.
    EXPECT_EQ(values[name], name == "FIND_PIXEL" ? 0x80 : n) << name;
  }
  EXPECT_EQ(values["ROM_CALL"], kRomCallEntry);
  for (const auto& table : {std::span<const NamedByte>(KeyCodes), std::span<const NamedByte>(FlagBytes)}) {
    for (const NamedByte& b : table) EXPECT_EQ(values[std::string(b.name)], b.value) << b.name;
  }
  for (const SystemFlag& flag : SystemFlags) EXPECT_EQ(values[std::string(flag.name)], flag.bit) << flag.name;
  // The extra 1 is ROM_CALL. A name in the include file that no table holds makes the count too
  // high, and a name shared by two tables makes it too low.
  EXPECT_EQ(values.size(), RamNames.size() + RomRoutines.size() + RelativeEntries.size() +
                               RomCallNames.size() + 1 + KeyCodes.size() + FlagBytes.size() +
                               SystemFlags.size());
}

}  // namespace
}  // namespace velkor::test
