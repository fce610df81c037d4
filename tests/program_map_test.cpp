/*
 * Checks how map texts become names, blocks, entries and comments, and which error each bad text
 * gives. The tests hand ReadMap in-memory files and an empty map, then compare Describe's text of
 * the filled map, or the error's message, with the expected string. ReadMap adds to the map it is
 * given, so names, blocks and the counts of included files carry over from one read to the next;
 * several tests rely on this. CheckMapAddresses runs only after a successful ReadMap, because
 * reading alone does not know where the program lies.
 */
#include "velkor/knowledge/program_map.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <string_view>

#include "map_support.hpp"

namespace velkor::test {
namespace {

// The map read from one file, names.map, holding text; or its error's message.
// It may include blocks.map, a z80dasm block file.
std::string Read(const std::string& text) {
  // Both files are there for every case, but blocks.map counts only when the text includes it.
  FakeMapFiles files({{"names.map", text}, {"blocks.map", "Tab: start 1 end 3 type code\n"}});
  // A fresh map per call keeps the cases apart; with a shared one, Start at 0x0028 in one case
  // would clash with Start at 0x001f in the next.
  ProgramMap map;
  // ReadMap returns something only on failure. The prefix keeps an error from passing for a
  // description. The error's errorNumber is dropped here, so tests that need it call ReadMap
  // themselves.
  if (const auto error = ReadMap("names.map", files, map)) return "error " + error->message;
  return Describe(map);
}

// Expected strings follow Describe's grouping, names, blocks, entries, then comments, not the
// order of the lines; the @file:line part shows which line each item was taken from. Numbers
// follow C: 050 is octal and gives 0x0028, as 40 does. A block is kept with an exclusive end, so
// "start 0x10 last 0x1f" shows as 0x0010-0x0020, while its Tab_last label stays at 0x001f. When
// something is repeated with the same meaning, the first line's location stays.
TEST(ReadMap, GoodLines) {
  // The text read and the description expected of it. A block shows "labels" only where the file
  // holds nothing but blocks; one other directive, such as an entry, and the block's plain name
  // marks its first byte instead.
  const struct {
    std::string text;
    std::string map;
  } cases[] = {
      // z80dasm's symbol lines, numbers as it reads them, and $ hex
      {"Start: equ 0x0028", "name Start 0x0028 @names.map:1\n"},
      {"Start:equ 0X1f", "name Start 0x001f @names.map:1\n"},
      {"\tStart :\tequ\t$1A2b\t; the entry", "name Start 0x1a2b @names.map:1\n"},
      {"Start: equ 050", "name Start 0x0028 @names.map:1\n"},
      {"Start: equ 40", "name Start 0x0028 @names.map:1\n"},
      {"Start: equ 0", "name Start 0x0000 @names.map:1\n"},
      {"Big: equ 0xffffffff", "name Big 0xffffffff @names.map:1\n"},
      // a name outside the program may span bytes
      {"player: equ 0x80df size 6", "name player 0x80df size 6 @names.map:1\n"},
      // blank lines, comments, CR LF line ends, no line end at the end
      {"; symbols\r\n\r\n  \t\r\nA1: equ 1 ;x\r\nB1: equ 2",
       "name A1 0x0001 @names.map:4\n"
       "name B1 0x0002 @names.map:5\n"},
      // names that look like others' but are not
      {"get_key: equ 1", "name get_key 0x0001 @names.map:1\n"},
      {"Const: equ 1", "name Const 0x0001 @names.map:1\n"},
      {"ConstA1: equ 1", "name ConstA1 0x0001 @names.map:1\n"},
      {"Label7: equ 1", "name Label7 0x0001 @names.map:1\n"},
      {"_: equ 1", "name _ 0x0001 @names.map:1\n"},
      {std::string(32, 'n') + ": equ 1", "name " + std::string(32, 'n') + " 0x0001 @names.map:1\n"},
      // the same name at the same address twice, as symbol and block files both say it
      {"Tab: equ 0x10\nTab: equ 16\nTab: start 0x10 end 0x20 type bytedata",
       "name Tab 0x0010 @names.map:1\nblock Tab 0x0010-0x0020 bytedata @names.map:3\n"},
      // a file of blocks alone is a z80dasm block file: its keywords, each
      // optional; type with or without its keyword; labels as z80dasm makes them
      {"Tab: start 0x10 end 0x20 type bytedata",
       "block Tab 0x0010-0x0020 bytedata labels Tab_start@0x0010 Tab_end@0x0020 @names.map:1\n"},
      // a sprite is bytedata with its width; "last" as for any block
      {"Pic: start 0x10 last 0x1f type sprite 16",
       "block Pic 0x0010-0x0020 bytedata last sprite 16 labels Pic_start@0x0010 Pic_last@0x001f "
       "@names.map:1\n"},
      {"Tab: first 0x10 last 0x1f worddata",
       "block Tab 0x0010-0x0020 worddata last labels Tab_first@0x0010 Tab_last@0x001f "
       "@names.map:1\n"},
      {"Tab: 0x10 0x20 pointers",
       "block Tab 0x0010-0x0020 pointers labels Tab_start@0x0010 Tab_end@0x0020 @names.map:1\n"},
      {"; blocks\r\nTab: unlabeled start 0x10 unlabeled end 0x20 type code\r\n",
       "block Tab 0x0010-0x0020 code unlabeled labels @names.map:2\n"},
      {"Tab: start 0x10 unlabeled last 0x10 type text",
       "block Tab 0x0010-0x0011 text last labels Tab_start@0x0010 @names.map:1\n"},
      {"Tab: unlabeled start 0x10 end 0x12 type text",
       "block Tab 0x0010-0x0012 text unlabeled labels Tab_end@0x0012 @names.map:1\n"},
      // a block's end and the next one's start share an address
      {"Tab:start 1 end 3 zstring\nMsg: start 3 end 9 type lstring",
       "block Tab 0x0001-0x0003 zstring labels Tab_start@0x0001 Tab_end@0x0003 @names.map:1\n"
       "block Msg 0x0003-0x0009 lstring labels Msg_start@0x0003 Msg_end@0x0009 @names.map:2\n"},
      // with any other directive in the file, a block's name labels its first byte
      {"entry 1\nTab: start 0x10 end 0x20 type bytedata",
       "block Tab 0x0010-0x0020 bytedata @names.map:2\nentry 0x0001 @names.map:1\n"},
      {"Tab: unlabeled start 0x10 unlabeled end 0x20 type code\nentry 1",
       "block Tab 0x0010-0x0020 code unlabeled @names.map:1\nentry 0x0001 @names.map:2\n"},
      // several names at one address: a symbol and a block, two symbols
      {"Tab: start 1 end 4 bytedata\nBar: equ 1\nFoo: equ 1\nentry 1",
       "name Bar 0x0001 @names.map:2\nname Foo 0x0001 @names.map:3\n"
       "block Tab 0x0001-0x0004 bytedata @names.map:1\nentry 0x0001 @names.map:4\n"},
      // blocks nested in blocks, however deep; the larger first
      {"In: start 6 end 0xa pointers\nOut: start 0 end 0x12 code\nAt: start 0 end 2 text\n"
       "Deep: start 7 end 8 bytedata",
       "block Out 0x0000-0x0012 code labels Out_start@0x0000 Out_end@0x0012 @names.map:2\n"
       "block At 0x0000-0x0002 text labels At_start@0x0000 At_end@0x0002 @names.map:3\n"
       "block In 0x0006-0x000a pointers labels In_start@0x0006 In_end@0x000a @names.map:1\n"
       "block Deep 0x0007-0x0008 bytedata labels Deep_start@0x0007 Deep_end@0x0008 "
       "@names.map:4\n"},
      // blocks come sorted, the rest in the order read
      {"B2: start 0x20 end 0x30 code\nB1: start 0x10 end 0x20 code\nZ9: equ 9\nY8: equ 8",
       "name Z9 0x0009 @names.map:3\nname Y8 0x0008 @names.map:4\n"
       "block B1 0x0010-0x0020 code @names.map:2\nblock B2 0x0020-0x0030 code @names.map:1\n"},
      // an unlabeled block's name labels nothing, so it may repeat and take no address
      {"HL: unlabeled start 1 end 2 bytedata\nHL: unlabeled start 2 end 3 bytedata\nX1: equ 1",
       "name X1 0x0001 @names.map:3\nblock HL 0x0001-0x0002 bytedata unlabeled @names.map:1\n"
       "block HL 0x0002-0x0003 bytedata unlabeled @names.map:2\n"},
      // a block given again, as a file included twice gives it, is kept once
      {"Tab: start 1 end 4 bytedata\nTab: first 1 last 3 type bytedata\nentry 1",
       "block Tab 0x0001-0x0004 bytedata @names.map:1\nentry 0x0001 @names.map:3\n"},
      {"Tab: start 1 end 4 bytedata\nTab: start 1 end 4 type bytedata",
       "block Tab 0x0001-0x0004 bytedata labels Tab_start@0x0001 Tab_end@0x0004 @names.map:1\n"},
      // a symbol file as z80dasm writes it
      {"; Symbol file\n\n\nl0100h:\tequ 0x0100\n; Used at following locations:\n"
       "; 0x0103\t(jp destination)\n\nsub_0108h:\tequ 0x0108\n",
       "name l0100h 0x0100 @names.map:4\nname sub_0108h 0x0108 @names.map:8\n"},
      // entries (each address once) and comments
      {"entry 0x28\nentry $30\nentry 40", "entry 0x0028 @names.map:1\nentry 0x0030 @names.map:2\n"},
      {"comment 0x30 \"say \\\"hi\\\" \\\\ ; not a comment\" ; a comment",
       "comment 0x0030 [say \"hi\" \\ ; not a comment] @names.map:1\n"},
      {"comment 0x30 \"\"\ncomment 0x30 \"two\"",
       "comment 0x0030 [] @names.map:1\ncomment 0x0030 [two] @names.map:2\n"},
      // the same comment again (a map given twice) is taken once
      {"comment 0x30 \"one\"\ncomment 0x31 \"one\"\ncomment 0x30 \"one\"",
       "comment 0x0030 [one] @names.map:1\ncomment 0x0031 [one] @names.map:2\n"},
      // a symbol file that puts a block's label elsewhere decides, read
      // before the block file or after it: the block goes without it
      {"Tab_end: equ 4\nentry 1\ninclude \"blocks.map\"",
       "name Tab_end 0x0004 @names.map:1\n"
       "block Tab 0x0001-0x0003 code labels Tab_start@0x0001 @blocks.map:1\nentry 0x0001 @names.map:2\n"},
      {"include \"blocks.map\"\nTab_start: equ 2\nTab_end: equ 5",
       "name Tab_start 0x0002 @names.map:2\nname Tab_end 0x0005 @names.map:3\n"
       "block Tab 0x0001-0x0003 code unlabeled labels @blocks.map:1\n"},
      // names of the directives are names too, before a colon
      {"entry: equ 5\ninclude: equ 6",
       "name entry 0x0005 @names.map:1\nname include 0x0006 @names.map:2\n"},
  };
  // The text is printed on failure, as the table's rows have no names of their own.
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.map) << c.text;
}

// Each text must fail with exactly this message, so wording and line number are both fixed here.
// Where two lines disagree, the error sits at the later line and names the earlier one in
// parentheses. The length 9 given for the ELF bytes keeps the two zero bytes at their end, at
// which a plain literal would stop, and the literal is split because the E would otherwise count
// as a digit of \x7f. Words of 50 characters are cut to 40 and "..." in messages, while a name of
// 33 is shown whole.
TEST(ReadMap, BadLines) {
  // The list that follows every unknown type. It starts with a space because the cases append it
  // straight after the offending word.
  const std::string kTypes =
      " (the types: code, bytedata, worddata, pointers, text, zstring, lstring, sprite WIDTH)";
  // Limits are tried one step beyond: 0x100000000 is the first number that needs more than 32
  // bits, and 264 is the next multiple of 8 after the widest sprite, 256. A block's labels count
  // in full towards the 32 characters: 27 letters and "_start" make 33, as do 29 letters and
  // "_end".
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"hello world", "names.map:1: unknown directive hello"},
      // a program given as a map by mistake: its bytes are not put on the terminal
      {std::string("\x7f"
                   "ELF\x02\x01\x01\0\0",
                   9),
       "names.map:1: unknown directive \\x7fELF\\x02\\x01\\x01\\x00\\x00"},
      {"Start: equ " + std::string(50, '9'),
       "names.map:1: bad number " + std::string(40, '9') + "..."},
      {std::string(50, 'n') + ": equ 1",
       "names.map:1: name " + std::string(40, 'n') + "... is longer than 32 characters"},
      {"\"hello\"", "names.map:1: expected a name or a directive"},
      {": equ 1", "names.map:1: expected a name or a directive"},
      {"\n\nStart: equ", "names.map:3: equ needs a value"},
      {"Start: equ 0x", "names.map:1: bad number 0x"},
      {"Start: equ $", "names.map:1: bad number $"},
      {"Start: equ 09", "names.map:1: bad number 09"},
      {"Start: equ 12ab", "names.map:1: bad number 12ab"},
      {"Start: equ 0x100000000", "names.map:1: bad number 0x100000000"},
      {"Start: equ -1", "names.map:1: bad number -1"},
      {"Start: equ 1 2", "names.map:1: unexpected 2 at the end"},
      {"Start: equ 1 \"x\"", "names.map:1: unexpected \"x\" at the end"},
      {"Tab: start", "names.map:1: a block needs a start address"},
      {"Tab: start 1", "names.map:1: a block needs an end address"},
      {"Tab: start 1 end 2", "names.map:1: a block needs a type"},
      {"Tab: start 1 end 2 type", "names.map:1: unknown type type" + kTypes},
      {"Tab: start 1 end 2 type fish", "names.map:1: unknown type fish" + kTypes},
      {"Tab: start 1 end 2 type BYTEDATA", "names.map:1: unknown type BYTEDATA" + kTypes},
      {"Pic: start 1 end 9 type sprite", "names.map:1: a sprite needs its width in pixels"},
      {"Pic: start 1 end 9 type sprite wide", "names.map:1: bad number wide"},
      {"Pic: start 1 end 9 type sprite 12",
       "names.map:1: a sprite's width is a multiple of 8 pixels, from 8 to 256"},
      {"Pic: start 1 end 9 type sprite 0",
       "names.map:1: a sprite's width is a multiple of 8 pixels, from 8 to 256"},
      {"Pic: start 1 end 9 type sprite 264",
       "names.map:1: a sprite's width is a multiple of 8 pixels, from 8 to 256"},
      {"Tab: START 1 end 2 bytedata", "names.map:1: bad number START"},
      {"Tab: start 1 end 2 bytedata code", "names.map:1: unexpected code at the end"},
      {"Tab: start 5 end 5 bytedata", "names.map:1: block Tab is empty"},
      {"Tab: start 5 last 3 bytedata", "names.map:1: block Tab ends before it starts"},
      {"entry", "names.map:1: entry needs an address"},
      {"entry 0x10 0x20", "names.map:1: unexpected 0x20 at the end"},
      {"comment 0x10", "names.map:1: comment needs an address and a text in double quotes"},
      {"comment \"x\"", "names.map:1: comment needs an address and a text in double quotes"},
      {"comment 0x10 \"open", "names.map:1: unterminated string"},
      {"comment 0x10 \"open\\\"", "names.map:1: unterminated string"},
      {"comment 0x10 \"a\\n\"", "names.map:1: bad escape \\n in a string"},
      {"comment 0x10 \"a\tb\"",
       "names.map:1: comment text holds a character that is not printable ASCII"},
      {"include", "names.map:1: include needs a file name in double quotes"},
      {"include more.map", "names.map:1: include needs a file name in double quotes"},
      {"include \"more.map\" now", "names.map:1: unexpected now at the end"},
      // names
      {"1x: equ 1", "names.map:1: name 1x is not an assembler symbol"},
      {"a.b: equ 1", "names.map:1: name a.b is not an assembler symbol"},
      {std::string(33, 'n') + ": equ 1",
       "names.map:1: name " + std::string(33, 'n') + " is longer than 32 characters"},
      {"HL: equ 1", "names.map:1: name HL is a register"},
      {"ixl: equ 1", "names.map:1: name ixl is a register"},
      {"C: equ 1", "names.map:1: name C is a register"},
      {"po: equ 1", "names.map:1: name po is a condition"},
      {"ld: equ 1", "names.map:1: name ld is an instruction mnemonic"},
      {"Djnz: equ 1", "names.map:1: name Djnz is an instruction mnemonic"},
      {"sll: equ 1", "names.map:1: name sll is an instruction mnemonic"},   // undocumented
      {"Slp: equ 1", "names.map:1: name Slp is an instruction mnemonic"},   // Z180
      {"GET_KEY: equ 1", "names.map:1: name GET_KEY is a TI-85 name"},      // ROM routine
      {"GRAPH_MEM: equ 1", "names.map:1: name GRAPH_MEM is a TI-85 name"},  // RAM
      {"D_ZT_STR: equ 1", "names.map:1: name D_ZT_STR is a TI-85 name"},    // ROM call
      {"CALL_NZ: equ 1", "names.map:1: name CALL_NZ is a TI-85 name"},      // relative entry
      {"ROM_CALL: equ 1", "names.map:1: name ROM_CALL is a TI-85 name"},
      {"Const12: equ 1", "names.map:1: name Const12 has the form of a generated constant"},
      {"Var8173: equ 1", "names.map:1: name Var8173 has the form of a generated variable"},
      {"K_EXIT: equ 1", "names.map:1: name K_EXIT is a TI-85 name"},            // key code
      {"textInverse: equ 1", "names.map:1: name textInverse is a TI-85 name"},  // system flag
      {"Hp: equ 0x8173 size", "names.map:1: size needs a number of bytes"},
      {"Hp: equ 0x8173 size 0", "names.map:1: size 0 spans no byte"},
      {"Hp: equ 0x8173 size 2 more", "names.map:1: unexpected more at the end"},
      {"HL: start 1 end 2 bytedata\nentry 1", "names.map:1: name HL is a register"},
      {"1x: unlabeled start 1 end 2 bytedata", "names.map:1: name 1x is not an assembler symbol"},
      // a z80dasm block's labels are names: of at most 32 characters
      {std::string(27, 'n') + ": start 1 end 2 bytedata",
       "names.map:1: name " + std::string(27, 'n') + "_start is longer than 32 characters"},
      {std::string(29, 'n') + ": unlabeled start 1 end 2 bytedata",
       "names.map:1: name " + std::string(29, 'n') + "_end is longer than 32 characters"},
      // one address per name
      {"Foo: equ 1\nFoo: equ 2", "names.map:2: Foo: name already at 0x0001 (names.map:1)"},
      {"Tab: equ 9\nTab: start 1 end 4 bytedata",
       "names.map:2: Tab: name already at 0x0009 (names.map:1)"},
      {"Tab: start 1 end 4 bytedata\nTab: start 4 end 6 bytedata",
       "names.map:2: Tab_start: name already at 0x0001 (names.map:1)"},
      // blocks that overlap without one holding the other; the error is the later one's
      {"Tab: start 1 end 4 bytedata\nTab: start 1 end 4 text",
       "names.map:2: block Tab overlaps block Tab (names.map:1)"},
      {"A1: start 1 end 4 bytedata\nB1: first 1 last 3 bytedata",
       "names.map:2: block B1 overlaps block A1 (names.map:1)"},
      {"A1: start 1 end 4 bytedata\nB1: start 3 end 6 code",
       "names.map:2: block B1 overlaps block A1 (names.map:1)"},
      {"A1: start 4 end 8 bytedata\nB1: start 0 last 4 code",
       "names.map:2: block B1 overlaps block A1 (names.map:1)"},
      {"Out: start 0 end 0x10 code\nIn: start 4 end 8 bytedata\n\nB1: start 6 end 9 code",
       "names.map:4: block B1 overlaps block In (names.map:2)"},
      {"B1: start 6 end 0x12 code\nOut: start 0 end 0x10 code\nIn: start 2 end 4 bytedata",
       "names.map:2: block Out overlaps block B1 (names.map:1)"},
  };
  // Read puts "error " before the message, so a text that is wrongly accepted fails the comparison
  // too.
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), "error " + c.message) << c.text;
}

// Ends are exclusive, so a block that ends at 4 and one that starts at 4 share no byte. The blocks
// are given out of order to show that the check does not depend on the order of lines. Cc starts
// and ends on 8: with "last" that is one byte, 0x0008-0x0009, and both its labels fall on 0x0008.
TEST(ReadMap, AdjacentBlocksDoNotOverlap) {
  EXPECT_EQ(Read("Bb: start 4 end 8 code\nAa: start 0 end 4 text\nCc: start 8 last 8 pointers"),
            "block Aa 0x0000-0x0004 text labels Aa_start@0x0000 Aa_end@0x0004 @names.map:2\n"
            "block Bb 0x0004-0x0008 code labels Bb_start@0x0004 Bb_end@0x0008 @names.map:1\n"
            "block Cc 0x0008-0x0009 pointers last labels Cc_start@0x0008 Cc_last@0x0008 "
            "@names.map:3\n");
}

// When the file asked for cannot be read, the message is only its path and the reason stays in
// errorNumber, for the caller to put into words. A missing included file is reported differently:
// its reason is already in the message and errorNumber is 0.
TEST(ReadMap, AFileThatCannotBeReadGivesItsErrno) {
  FakeMapFiles files(std::map<std::string, std::string>{});
  ProgramMap map;
  const auto error = ReadMap("maps/none.map", files, map);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "maps/none.map");
  EXPECT_EQ(error->errorNumber, ENOENT);
}

// A relative path is taken from the folder of the file that names it: "../other.map" in
// maps/sub/more.map becomes maps/other.map, with the dots resolved. An absolute path stays as it
// is. An included file is read at the place of its include, which is why More and Other come
// before Main although Main is in the outermost file.
TEST(ReadMap, IncludesResolveAgainstTheIncludingFilesFolder) {
  FakeMapFiles files({
      {"maps/main.map", "include \"sub/more.map\"\nMain: equ 1\ninclude \"/abs/last.map\""},
      {"maps/sub/more.map", "More: equ 2\ninclude \"../other.map\"\nentry 2"},
      {"maps/other.map", "Other: equ 3"},
      {"/abs/last.map", "Last: equ 4"},
  });
  ProgramMap map;
  ASSERT_FALSE(ReadMap("maps/main.map", files, map));
  EXPECT_EQ(Describe(map),
            "name More 0x0002 @maps/sub/more.map:1\n"
            "name Other 0x0003 @maps/other.map:1\n"
            "name Main 0x0001 @maps/main.map:2\n"
            "name Last 0x0004 @/abs/last.map:1\n"
            "entry 0x0002 @maps/sub/more.map:3\n");
}

// A chain of files, each including the next.
std::map<std::string, std::string> Chain(int files) {
  // Chain(3) gives d0.map, d1.map and d2.map, defining N0, N1 and N2 at 0, 1 and 2. Names and
  // addresses differ, so no clash of names can hide the error about depth.
  std::map<std::string, std::string> chain;
  for (int i = 0; i < files; ++i) {
    const std::string number = std::to_string(i);
    // operator[] makes the empty text, and the reference stays valid, as a std::map does not move
    // its elements.
    std::string& text = chain["d" + number + ".map"];
    text = "N" + number;
    text += ": equ " + number + "\n";
    // The last file includes nothing, so the chain ends without asking for a file that does not
    // exist. The include is always the second line, which the expected "d8.map:2" relies on.
    if (i + 1 < files) text += "include \"d" + std::to_string(i + 1) + ".map\"\n";
  }
  return chain;
}

// An error inside an included file carries the location in that file, not that of the include that
// led there: "b.map:3". Errors about the include itself, such as depth, a cycle or a missing file,
// sit at the include's line.
TEST(ReadMap, IncludeErrors) {
  auto tooDeep = Chain(10);
  // Every case starts from d0.map. In the cycle through sub/b.map, "../d0.map" must first resolve
  // to d0.map to be recognised as the file still being read. Including b.map twice in a row is no
  // cycle, as the first reading is over when the second starts.
  const struct {
    std::map<std::string, std::string> files;
    std::string message;  // empty: read
  } cases[] = {
      {Chain(9), ""},  // eight includes deep
      {tooDeep, "d8.map:2: include \"d9.map\": nested more than 8 deep"},
      {{{"d0.map", "include \"d0.map\""}},
       "d0.map:1: include \"d0.map\": d0.map is already being read (a cycle)"},
      {{{"d0.map", "\ninclude \"sub/b.map\""}, {"sub/b.map", "include \"../d0.map\""}},
       "sub/b.map:1: include \"../d0.map\": d0.map is already being read (a cycle)"},
      {{{"d0.map", "X1: equ 1\ninclude \"gone.map\""}},
       "d0.map:2: include \"gone.map\": No such file or directory"},
      {{{"d0.map", "include \"b.map\""}, {"b.map", "\n\nfish"}}, "b.map:3: unknown directive fish"},
      // the same file twice, one after the other, is no cycle: its names repeat
      {{{"d0.map", "include \"b.map\"\ninclude \"b.map\""}, {"b.map", "Bb: equ 1"}}, ""},
  };
  for (const auto& c : cases) {
    FakeMapFiles files(c.files);
    ProgramMap map;
    const auto error = ReadMap("d0.map", files, map);
    // The map is sorted by file name, so the text printed on failure may be that of b.map rather
    // than of d0.map.
    EXPECT_EQ(error ? error->message : "", c.message) << c.files.begin()->second;
    // 0 holds for the failures as well: even for the missing gone.map the system's reason is
    // already written into the message.
    EXPECT_EQ(error ? error->errorNumber : 0, 0);
  }
}

// Files f0.map ... that each include the next `width` times; the last names an address.
std::map<std::string, std::string> FanOut(int levels, int width) {
  // Built by appending: GCC 12 warns (-Wrestrict) on "f" + std::to_string(i) here.
  const auto name = [](int level) {
    std::string file = "f";
    file += std::to_string(level);
    // The lambda's return type is deduced as std::string, so a copy leaves it and not a reference
    // to the local string.
    return file += ".map";
  };
  // Below f0.map, width + width² + ... + width^(levels - 1) files are read, although only `levels`
  // different ones exist: FanOut(5, 4) gives 4 + 16 + 64 + 256 = 340. This makes a huge amount of
  // reading out of very little text.
  std::map<std::string, std::string> files;
  // Stops before the last level, which gets its name below instead of includes.
  for (int i = 0; i + 1 < levels; ++i) {
    std::string& text = files[name(i)];
    const std::string line = "include \"" + name(i + 1) + "\"\n";
    for (int k = 0; k < width; ++k) text += line;
  }
  // levels must be at least 1. The leaf gives the same name and address each time it is read, so
  // repeating it is no clash.
  files[name(levels - 1)] = "Leaf: equ 1\n";
  return files;
}

TEST(ReadMap, IncludesAreBoundedInAll) {
  // The part shared by the errors about size. The limits are tried on both sides for lines: a text
  // of n line ends counts as n + 1 lines, so one line end less than the limit passes and the limit
  // itself fails. The text of semicolons is a single comment line, so only its bytes can be too
  // many.
  const std::string tooLong = "include \"long.map\": ";
  const struct {
    std::map<std::string, std::string> files;
    std::string message;  // empty: read
  } cases[] = {
      // 340 files below the first, each name given again the same
      {FanOut(5, 4), ""},
      // eight deep, sixteen wide: the 1025th included file is refused
      {FanOut(8, 16), "f6.map:13: include \"f7.map\": more than 1024 map files included in all"},
      {{{"f0.map", "include \"long.map\""}, {"long.map", std::string(kMaxIncludedMapLines - 1, '\n')}},
       ""},
      {{{"f0.map", "include \"long.map\""}, {"long.map", std::string(kMaxIncludedMapLines, '\n')}},
       "f0.map:1: " + tooLong + "the included map files have more than 1048576 lines in all"},
      {{{"f0.map", "\ninclude \"long.map\""}, {"long.map", std::string(kMaxIncludedMapBytes + 1, ';')}},
       "f0.map:2: " + tooLong + "the included map files are larger than 64 MiB in all"},
  };
  for (const auto& c : cases) {
    FakeMapFiles files(c.files);
    ProgramMap map;
    const auto error = ReadMap("f0.map", files, map);
    // Only the number of files is printed, as the texts can be many megabytes long.
    EXPECT_EQ(error ? error->message : "", c.message) << c.files.size() << " files";
  }
}

// The bounds hold for all the maps read into one map, as a run reads its --map files.
TEST(ReadMap, TheBoundsCountEveryMapOfARun) {
  // f0.map includes f1.map 600 times: under the limit of 1024 once, over it when the same is read
  // twice.
  auto files = FanOut(2, 600);
  // A second starting file with the same 600 includes. Its own name makes the expected error show
  // which of the two reads failed.
  files["g.map"] = files["f0.map"];
  FakeMapFiles fake(files);
  ProgramMap map;
  ASSERT_FALSE(ReadMap("f0.map", fake, map));
  // Only included files count; f0.map, which was asked for directly, does not.
  EXPECT_EQ(map.included.files, 600u);
  const auto error = ReadMap("g.map", fake, map);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "g.map:425: include \"f1.map\": more than 1024 map files included in all");
}

// A reader may turn a file down for a reason of its own, without an errno. Where the file was
// included, the message gives the include's location, the include and the reason; where it was
// asked for directly, there is no line to name, so it is the path and the reason.
TEST(ReadMap, ARefusedFileIsAnErrorAtItsInclude) {
  class Refusing final : public MapFiles {
   public:
    // An empty result means the text was read. A result with a reason means it was refused, and
    // text is left untouched.
    MapFileRead Read(const std::string& path, std::string& text) override {
      if (path == "top.map") {
        text = "Here: equ 1\ninclude \"fifo.map\"\n";
        return {};
      }
      // The 0 says that no system error stands behind the refusal, and it reaches the caller as
      // errorNumber.
      return {0, "a FIFO is not read as a map"};
    }
  } files;
  ProgramMap map;
  auto error = ReadMap("top.map", files, map);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "top.map:2: include \"fifo.map\": a FIFO is not read as a map");
  error = ReadMap("fifo.map", files, map);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "fifo.map: a FIFO is not read as a map");
  EXPECT_EQ(error->errorNumber, 0);
}

// Several maps read into one act like one map: Loop and the entry at 0x10, which both files give
// alike, are kept once, with the location in one.map. Blocks are sorted by address over both
// files, so Code from two.map comes before Tab from one.map.
TEST(ReadMap, FilesCombineAndClashAcrossThem) {
  FakeMapFiles files({
      {"one.map", "Tab: start 0x20 end 0x30 bytedata\nLoop: equ 0x10\nentry 0x10"},
      {"two.map",
       "Code: unlabeled start 0x10 end 0x20 code\nLoop: equ 0x10\nentry 0x10\nentry 0x12"},
      {"clash.map", "\nTab: equ 0x21"},
      {"overlap.map", "Over: start 0x2f end 0x31 text"},
  });
  ProgramMap map;
  ASSERT_FALSE(ReadMap("one.map", files, map));
  ASSERT_FALSE(ReadMap("two.map", files, map));
  EXPECT_EQ(Describe(map),
            "name Loop 0x0010 @one.map:2\n"
            "block Code 0x0010-0x0020 code unlabeled @two.map:1\n"
            "block Tab 0x0020-0x0030 bytedata @one.map:1\n"
            "entry 0x0010 @one.map:3\n"
            "entry 0x0012 @two.map:4\n");
  // Starts again with one.map alone, so that the clashes below can only be with its lines. That
  // file also has a name and an entry, so Tab labels address 0x20 itself, and "Tab: equ 0x21"
  // contradicts it.
  ProgramMap fresh;
  ASSERT_FALSE(ReadMap("one.map", files, fresh));
  auto error = ReadMap("clash.map", files, fresh);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "clash.map:2: Tab: name already at 0x0020 (one.map:1)");
  // Over covers 0x2f and 0x30, while Tab ends with 0x2f: they share one byte and neither holds the
  // other. The map still knows Tab after the failed read of clash.map.
  error = ReadMap("overlap.map", files, fresh);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "overlap.map:1: block Over overlaps block Tab (one.map:1)");
}

// The program runs from 0x28 up to, but not including, 0x1a4, so 0x1a3 is its last byte. Entries
// and comments must lie inside. A name or block may lie wholly outside, as long as it ends by
// 0xffff: size 2 at 0xfffe just fits, size 3 does not. A block that is partly inside is an error,
// at its start if it begins too early and at its end or last byte if it runs on too far. The
// address 0x1a4 is still fine as a block's end.
TEST(CheckMapAddresses, EveryAddressLiesInTheProgram) {
  const struct {
    std::string text;
    std::string message;  // empty: fits
  } cases[] = {
      {"First: equ 0x28\nLast: equ 0x1a3\nentry 0x100\ncomment 0x28 \"x\"", ""},
      {"Tab: start 0x28 end 0x1a4 bytedata", ""},
      {"Tab: start 0x28 last 0x1a3 bytedata", ""},
      // z80dasm's end label of a block that ends with the program
      {"Tab: start 0x28 end 0x1a4 bytedata\nTab_end: equ 0x1a4\nentry 0x28", ""},
      // Names and blocks outside the program name RAM, ROM and numbers.
      {"High: equ 0x9000\nLow: equ 0x27\nAt: equ 0x1a4 size 2\nTop: equ 0xfffe size 2", ""},
      {"Buffer: start 0x8000 end 0x8010 bytedata\nLow: start 0 end 0x28 bytedata", ""},
      {"\nInside: equ 0x30 size 2",
       "names.map:2: size is given only to a name outside the program"},
      {"Top: equ 0xfffe size 3", "names.map:1: a name outside the program ends past 0xffff"},
      {"Far: equ 0x10000", "names.map:1: 0x10000 is outside the program (0x0028-0x01a3)"},
      {"Far: start 0xfff0 end 0x10001 bytedata",
       "names.map:1: a name outside the program ends past 0xffff"},
      {"Tab: start 0x20 end 0x30 bytedata",
       "names.map:1: 0x0020 is outside the program (0x0028-0x01a3)"},
      {"Tab: start 0x100 end 0x1a5 bytedata",
       "names.map:1: end 0x01a5 is past the end of the program (0x01a4)"},
      {"Tab: start 0x100 last 0x1a4 bytedata",
       "names.map:1: 0x01a4 is outside the program (0x0028-0x01a3)"},
      {"entry 0x10", "names.map:1: 0x0010 is outside the program (0x0028-0x01a3)"},
      {"comment 0xffffffff \"x\"",
       "names.map:1: 0xffffffff is outside the program (0x0028-0x01a3)"},
  };
  for (const auto& c : cases) {
    FakeMapFiles files({{"names.map", c.text}});
    ProgramMap map;
    // Every text here is well formed, and even 0xffffffff reads without error. A failure at this
    // point would mean that the case never reached the check of addresses.
    ASSERT_FALSE(ReadMap("names.map", files, map)) << c.text;
    const auto error = CheckMapAddresses(map, 0x28, 0x1a4);
    EXPECT_EQ(error ? error->message : "", c.message) << c.text;
  }
}

// Start and end are equal, so the range is empty and even its own start address lies outside. The
// message says so in words, as there is no last byte to print a range with.
TEST(CheckMapAddresses, AProgramWithoutBytesHoldsNoAddress) {
  // With the text as a std::string, the inner braces cannot be taken for two char pointers, which
  // a map's constructor from a range of iterators would accept too.
  FakeMapFiles files({{"names.map", std::string("entry 0x28")}});
  ProgramMap map;
  ASSERT_FALSE(ReadMap("names.map", files, map));
  const auto error = CheckMapAddresses(map, 0x28, 0x28);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "names.map:1: 0x0028 is outside the program (which has no bytes)");
}

// These are the words a map file uses for the types. Sprite is not among them, because a sprite
// block is kept as bytedata with a width.
TEST(BlockTypeName, NamesEveryType) {
  EXPECT_EQ(BlockTypeName(BlockType::kCode), "code");
  EXPECT_EQ(BlockTypeName(BlockType::kByteData), "bytedata");
  EXPECT_EQ(BlockTypeName(BlockType::kWordData), "worddata");
  EXPECT_EQ(BlockTypeName(BlockType::kPointers), "pointers");
  EXPECT_EQ(BlockTypeName(BlockType::kText), "text");
  EXPECT_EQ(BlockTypeName(BlockType::kZeroString), "zstring");
  EXPECT_EQ(BlockTypeName(BlockType::kLengthString), "lstring");
}

}  // namespace
}  // namespace velkor::test
