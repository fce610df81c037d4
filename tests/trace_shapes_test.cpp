// How the traced listing reads beside a source: strings of any length,
// centred text, bytes that only look like text, the description's control
// bytes, and the program-relative offsets that reach their data through
// join points, tables indexed by a register and a label's neighbour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/analysis/trace.hpp"

namespace velkor::test {
namespace {

// The traced listing of a ZShell program with the description "T" (so the
// program starts at address 2).
std::string TracedListing(const Bytes& program, std::string_view description = "T",
                          bool trace = true) {
  Options options;
  options.constants = false;
  options.trace = trace;
  return MemoryRun(ZShellFile(description, program, 0)).WithOptions(options).ZShell().Run().listing;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// LD HL,(PROGRAM_ADDR) / LD DE,14 / ADD HL,DE, then ROM_CALL(D_ZT_STR) /
// RET, or RET and two bytes: the data at 14 is shown as text, or only
// referred to.
const Bytes kShown = {0x2A, 0x3C, 0x8C, 0x11, 0x0E, 0x00, 0x19, 0xCD, 0x09, 0x8C, 0x0B, 0xC9};
const Bytes kReferred = {0x2A, 0x3C, 0x8C, 0x11, 0x0E, 0x00, 0x19, 0xC9, 0xFF, 0xFF, 0xFF, 0xFF};
// RET and a byte of data before what the case is about: nothing refers to it.
const Bytes kUnreferred = {0xC9, 0xFF};

struct ShapeCase {
  const char* what;
  Bytes program;
  std::vector<std::string> lines;  // statements the listing must have, in order
};

TEST(TracedStrings, AreWrittenAsTheSourceWroteThem) {
  const std::string sixty(60, 'x');
  const std::string centred = "      Thank you!      Please come again.";
  const ShapeCase cases[] = {
      {"a string of 60 characters goes on over two lines",
       Joined({kShown, Text("Press a key to read on, or EXIT to leave the board once more"), {0}}),
       {"    .db     \"Press a key to read on, or EXIT to leave the boa\"\r\n",
        "    .db     \"rd once more\",0\r\n"}},
      {"a 48-character string and its zero stay on one line", Joined({kShown, Text(sixty.substr(0, 48)), {0}}),
       {"    .db     \"" + sixty.substr(0, 48) + "\",0\r\n"}},
      {"centred text starts with spaces, not with a length of 32",
       Joined({kReferred, Text(centred), {0}}),
       {"    .db     \"" + centred + "\",0\r\n"}},
      {"a length byte that the text behind it matches",
       Joined({kReferred, {5}, Text("Hello"), {0xFF}}), {"    .db     5,\"Hello\"\r\n"}},
      {"one character repeated is a level's row, not text",
       Joined({kUnreferred, Text("GGGG"), {0}}), {"    .db     $ff,$47,$47,$47,$47,$00\r\n"}},
      {"a bitmap whose rows happen to be printable",
       Joined({kUnreferred, {0x00, 0x3C, 0x66, 0x42, 0x42, 0x66, 0x3C, 0x00}}),
       {"    .db     $ff,$00,$3c,$66,$42,$42,$66,$3c\r\n"}},
      {"heights of 32 and more, with digits among them",
       Joined({kUnreferred, {52, 52, 51, 50, 48, 46, 44, 42, 41, 40, 40, 41, 42, 44, 46, 48, 0}}),
       {"    .db     $ff,$34,$34,$33,$32,$30,$2e,$2c\r\n"}},
      {"words that nothing refers to", Joined({kUnreferred, Text("Game over"), {0}}),
       {"    .db     $ff\r\n", "    .db     \"Game over\",0\r\n"}},
      {"a word of three letters", Joined({kUnreferred, {3, 0}, Text("ACE"), {0}}),
       {"    .db     $ff,$03,$00\r\n", "    .db     \"ACE\",0\r\n"}},
      {"letters without a zero up to the end, at a label", Joined({kReferred, Text("ABCDEFGH")}),
       {"    .db     \"ABCDEFGH\"\r\n"}},
      {"a single quote inside the quotes", Joined({kShown, Text("Who's there?"), {0}}),
       {"    .db     \"Who's there?\",0\r\n"}},
      {"a byte above 126 that marks the text behind it", Joined({kReferred, {0xB2}, Text("55"), {0}}),
       {"    .db     178,\"55\",0\r\n"}},
      {"length-prefixed strings one after another",
       Joined({kReferred, {6}, Text("Score:"), {5}, Text("Keys:")}),
       {"    .db     6,\"Score:\"\r\n", "    .db     5,\"Keys:\"\r\n"}},
      {"records of a name and a word",
       Joined({kReferred, Text("ANN"), {0x80, 2}, Text("BOB"), {0xA4, 1}, Text("CYD"), {0x2C, 1},
               Text("---"), {0, 0}}),
       {"    .db     \"ANN\",$80,$02\r\n", "    .db     \"CYD\",$2c,$01\r\n",
        "    .db     \"---\",$00,$00\r\n"}},
      {"records of a note's letter, eight at least",
       Joined({kReferred, Text("E"), {178, 82}, Text("F"), {169, 87}, Text("G"), {150, 98},
               Text("E"), {178, 82}, Text("D"), {200, 73}, Text("C"), {224, 65}, Text("D"), {200, 73},
               Text("E"), {178, 123}, {0}}),
       {"    .db     \"E\",$b2,$52\r\n", "    .db     \"E\",$b2,$7b\r\n", "    .db     $00\r\n"}},
      {"four records of one letter could be chance",
       Joined({kReferred, Text("E"), {178, 82}, Text("F"), {169, 87}, Text("G"), {150, 98},
               Text("E"), {178, 82}, {0}}),
       {"    .db     $45,$b2,$52,$46,$a9,$57,$47,$96\r\n"}},
  };
  for (const ShapeCase& c : cases) {
    const std::string listing = TracedListing(c.program);
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = listing.find(line, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": " << line << "\n" << listing;
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

// The description's bytes outside 32-126 are numbers in the traced
// listing, as in its other strings; the default listing keeps them as
// they are.
TEST(TracedStrings, TheDescriptionsControlBytesAreNumbers) {
  const Bytes program = {0xC9};
  EXPECT_NE(TracedListing(program, "Signs\x06 board").find("    .db     \"Signs\",6,\" board\",0\r\n"),
            std::string::npos);
  EXPECT_NE(TracedListing(program, "\x06\"").find("    .db     6,34,0\r\n"), std::string::npos);
  EXPECT_NE(TracedListing(program, "Signs\x06 board", false).find("    .db     \"Signs\x06 board\",0\r\n"),
            std::string::npos);
}

// The offsets that the trace finds, by the label at the data and the label
// the loading instruction's operand stands for.
struct OffsetCase {
  const char* what;
  Bytes program;  // at address 0
  std::vector<std::pair<int64_t, int64_t>> loads;  // LD rr,n address, label address
};

TEST(ProgramRelativeData, ReachesTheAddingCodeThroughJoins) {
  const OffsetCase cases[] = {
      {"LD DE,13 / JR Z,Add / LD DE,16 / Add: LD HL,(PROGRAM_ADDR) / ADD HL,DE",
       {0x11, 0x0D, 0x00, 0x28, 0x03, 0x11, 0x10, 0x00, 0x2A, 0x3C, 0x8C, 0x19, 0xC9,
        'H', 'i', 0x00, 'Y', 'o', 0x00},
       {{0, 13}, {5, 16}}},
      {"two callers of a routine that adds (PROGRAM_ADDR) after setting the cursor",
       {0x11, 0x1C, 0x00, 0xCD, 0x0F, 0x8C, 0x11, 0x00,  // LD DE,28 / CALL_(17)
        0x11, 0x1F, 0x00, 0xCD, 0x0F, 0x8C, 0x11, 0x00,  // LD DE,31 / CALL_(17)
        0xC9,                                            // RET
        0x21, 0x00, 0x00, 0x22, 0x0C, 0x80,              // 17: LD HL,0 / LD (CURSOR_ROW),HL
        0x2A, 0x3C, 0x8C, 0x19,                          // LD HL,(PROGRAM_ADDR) / ADD HL,DE
        0xC9, 'H', 'i', 0x00, 'Y', 'o', 0x00},
       {{0, 28}, {8, 31}}},
      {"offsets joined, pushed over a ROM call and popped for a routine that adds them",
       {0x21, 0x1C, 0x00, 0x28, 0x03,  // LD HL,28 / JR Z,8
        0x21, 0x1F, 0x00,              // LD HL,31
        0xE5, 0xF5,                    // 8: PUSH HL / PUSH AF
        0xCD, 0x09, 0x8C, 0x08,        // ROM_CALL(CLEARLCD)
        0xF1, 0xE1,                    // POP AF / POP HL
        0xCD, 0x0F, 0x8C, 0x16, 0x00,  // CALL_(22)
        0xC9,                          // RET
        0xED, 0x5B, 0x3C, 0x8C, 0x19,  // 22: LD DE,(PROGRAM_ADDR) / ADD HL,DE
        0xC9, 'H', 'i', 0x00, 'Y', 'o', 0x00},
       {{0, 28}, {5, 31}}},
      {"a table at n, indexed by L: LD DE,n / ADD HL,DE / LD DE,(PROGRAM_ADDR) / ADD HL,DE",
       {0x6F, 0x26, 0x00, 0x11, 0x0E, 0x00, 0x19, 0xED, 0x5B, 0x3C, 0x8C, 0x19, 0x7E, 0xC9,
        1, 2, 3, 4},
       {{3, 14}}},
      {"(PROGRAM_ADDR) plus an index, then n",
       {0x2A, 0x3C, 0x8C, 0x19, 0x11, 0x0A, 0x00, 0x19, 0x7E, 0xC9, 1, 2, 3, 4},
       {{4, 10}}},
      {"an index in HL, (PROGRAM_ADDR) added from DE, then n",
       {0x6F, 0x26, 0x00, 0xED, 0x5B, 0x3C, 0x8C, 0x19, 0x11, 0x0E, 0x00, 0x19, 0x7E, 0xC9,
        1, 2, 3, 4},
       {{8, 14}}},
      {"Letters-1: the offset one before a table, on the zero of a string",
       {0x6F, 0x26, 0x00, 0x11, 0x11, 0x00, 0x19, 0xED, 0x5B, 0x3C, 0x8C, 0x19, 0x7E, 0xC9,
        'H', 'e', 'y', 0x00, 'A', 'B', 'C', 'D'},
       {{3, 18}}},
  };
  for (const OffsetCase& c : cases) {
    const TraceMap map = TraceProgram(c.program, {0, true});
    for (const auto& [load, target] : c.loads) {
      const TraceLabel* label = map.LabelAt(target);
      ASSERT_NE(label, nullptr) << c.what << ": " << target;
      EXPECT_FALSE(label->code) << c.what;
      EXPECT_EQ(map.WordLabelOf(load), label) << c.what << ": " << load;
    }
  }
  // Letters-1 puts no label inside "Hey".
  EXPECT_EQ(TraceProgram(cases[5].program, {0, true}).LabelAt(17), nullptr);
}

TEST(ProgramRelativeData, TheRoutinesRomCallTypesWhatEveryCallerGives) {
  // LD DE,17 / JR Z,Show / LD DE,20 / Show: LD HL,(PROGRAM_ADDR) / ADD HL,DE /
  // ROM_CALL(D_ZT_STR) / RET: both strings are zero-terminated ones.
  const Bytes program = {0x11, 0x11, 0x00, 0x28, 0x03, 0x11, 0x14, 0x00, 0x2A, 0x3C, 0x8C, 0x19,
                         0xCD, 0x09, 0x8C, 0x0B, 0xC9, 'H', 'i', 0x00, 'Y', 'o', 0x00};
  const TraceMap map = TraceProgram(program, {0, true});
  for (const int64_t text : {17, 20}) {
    ASSERT_NE(map.LabelAt(text), nullptr) << text;
    EXPECT_EQ(map.LabelAt(text)->shape, DataShape::kZeroString) << text;
  }
}

// A pointer carried back along three jumps reaches the ROM call that
// shows it: each scan of the code carries it one jump further back, and
// the scans go on until one teaches nothing.
TEST(ProgramRelativeData, CarriesAPointerBackAlongAnyNumberOfJumps) {
  const Bytes program = {
      0x18, 0x09,                    // 00: JR Start
      0xCD, 0x09, 0x8C, 0x0B, 0xC9,  // 02: Show: ROM_CALL(D_ZT_STR) / RET
      0x18, 0xF9,                    // 07: JR Show
      0x18, 0xFC,                    // 09: JR 07
      0x21, 0x15, 0x00,              // 0b: Start: LD HL,Text
      0xED, 0x5B, 0x3C, 0x8C, 0x19,  // LD DE,(PROGRAM_ADDR) / ADD HL,DE
      0x18, 0xF4,                    // 13: JR 09
      'H', 'i', 0x00};               // 15: Text
  const TraceMap map = TraceProgram(program, {0, true});
  ASSERT_NE(map.LabelAt(0x15), nullptr);
  EXPECT_EQ(map.LabelAt(0x15)->shape, DataShape::kZeroString);
}

// The listing writes the neighbour's label with the difference.
TEST(ProgramRelativeData, ListingWritesTheLabelLessOne) {
  // Behind the description "T",0 the string "Hey" is at 16, the table at 20.
  const Bytes program = {0x6F, 0x26, 0x00, 0x11, 0x13, 0x00, 0x19, 0xED, 0x5B, 0x3C, 0x8C, 0x19,
                         0x7E, 0xC9, 'H', 'e', 'y', 0x00, 'A', 'B', 'C', 'D'};
  const std::string listing = TracedListing(program);
  EXPECT_NE(listing.find("    LD      DE,Data0-1\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Data0: ; from Label0\r\n    .db     \"ABCD\"\r\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("    .db     \"Hey\",0\r\n"), std::string::npos) << listing;
}

}  // namespace
}  // namespace velkor::test
