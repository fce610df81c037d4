// What the map says decides first: over what the trace would write, among
// names outside the program, at the ZShell description, and over the labels
// a z80dasm block file makes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_support.hpp"
#include "support.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

// Behind the description "T",0 (at 0 and 1), from 2:
//   LD HL,$0000 / LD BC,$80df / LD L,A / LD DE,$0017 / ADD HL,DE /
//   LD DE,(PROGRAM_ADDR) / ADD HL,DE / LD A,(HL) / RET / .db "abc",0 (at $14) /
//   .db 1,2,3 (at $18)
// The DE operand, to which an index is added, points at the zero that ends
// "abc": the trace labels the data behind it and writes Data0-1.
const Bytes kProgram = {0x21, 0x00, 0x00, 0x01, 0xDF, 0x80, 0x6F, 0x11, 0x17, 0x00, 0x19, 0xED, 0x5B,
                        0x3C, 0x8C, 0x19, 0x7E, 0xC9, 0x61, 0x62, 0x63, 0x00, 0x01, 0x02, 0x03};

struct MapRunResult {
  RunResult result;
  std::string listing;
  std::string include;
  std::string writtenMap;
};

MapRunResult RunWith(const std::map<std::string, std::string>& files,
                     const std::vector<std::string>& maps, bool trace) {
  FakeMapFiles reader(files);
  ProgramMap map;
  for (const std::string& path : maps) {
    const auto error = ReadMap(path, reader, map);
    EXPECT_FALSE(error) << error->message;
  }
  RunConfig config;
  config.options.trace = trace;
  config.zshell = true;
  config.map = &map;
  config.writeMap = true;
  const Bytes input = ZShellFile("T", kProgram, 0);
  MemorySource source(input);
  StringOutputFiles outputs;
  Console console;
  MapRunResult run;
  run.result = velkor::Run(config, source, outputs, console);
  // The listing's lines end in CR LF; compared here without the CR.
  for (const char c : outputs.listing()) {
    if (c != '\r') run.listing += c;
  }
  run.include = outputs.include();
  run.writtenMap = outputs.view(View::kMap);
  return run;
}

struct DecidesCase {
  const char* what;
  std::string map;
  std::vector<std::string> shown;   // in the listing
  std::vector<std::string> absent;  // not in the listing
};

TEST(MapDecides, OverWhatTheRunWouldWrite) {
  const DecidesCase cases[] = {
      {"without a map: the data behind, less one", "", {"LD      DE,Data0-1\n"}, {}},
      {"a name at the zero that ends the string names it", "tune: equ 0x0017\n",
       {"LD      DE,tune\n", "\ntune:"}, {"Data0-1"}},
      {"of two names outside the program at one address, the first",
       "first: equ 0x80df\nsecond: equ 0x80df\n", {"LD      BC,first\n"}, {"LD      BC,second"}},
      {"the same of a name and a block", "ram: start 0x80df end 0x80e1 type bytedata\nother: equ 0x80df\n",
       {"LD      BC,ram\n"}, {}},
      {"a comment at the description stands before its line",
       "comment 0x0000 \"written by me\"\ncomment 0x0001 \"its zero\"\n",
       {"    .org    0\n; written by me\n; its zero\n    .db     \"T\",0\n"}, {}},
      {"a name at the description labels it and renames no value", "start: equ 0x0000\nzero: equ 1\n",
       {"    .org    0\nstart:\nzero = $+1\n    .db     \"T\",0\n", "LD      HL,$0000\n"},
       {"LD      HL,start"}},
      {"the same of a block's label there", "desc: start 0 end 2 type text\nentry 2\n",
       {"    .org    0\ndesc:\n    .db     \"T\",0\n", "LD      HL,$0000\n"}, {"LD      HL,desc"}},
  };
  for (const bool trace : {true, false}) {
    for (const DecidesCase& c : cases) {
      if (!trace && c.map.empty()) continue;  // the linear model finds no Data0-1
      const MapRunResult run = RunWith({{"m.map", c.map}}, {"m.map"}, trace);
      ASSERT_EQ(run.result.status, RunStatus::kCompleted) << c.what << ": " << run.result.message;
      for (const std::string& line : c.shown) {
        EXPECT_NE(run.listing.find(line), std::string::npos) << c.what << "\n" << run.listing;
      }
      for (const std::string& line : c.absent) {
        EXPECT_EQ(run.listing.find(line), std::string::npos) << c.what << "\n" << run.listing;
      }
    }
  }
}

// What stands at the description is written back, and read back gives the
// same listing; its name is defined by the listing, not the include file.
TEST(MapDecides, TheDescriptionsNamesAndCommentsComeBack) {
  const std::string map = "start: equ 0x0000\ncomment 0x0000 \"mine\"\n";
  const MapRunResult first = RunWith({{"m.map", map}}, {"m.map"}, true);
  EXPECT_NE(first.writtenMap.find("start: equ 0x0000\n"), std::string::npos) << first.writtenMap;
  EXPECT_NE(first.writtenMap.find("comment 0x0000 \"mine\"\n"), std::string::npos);
  EXPECT_EQ(first.include.find("start"), std::string::npos) << first.include;
  const MapRunResult again = RunWith({{"w.map", first.writtenMap}}, {"w.map"}, true);
  EXPECT_EQ(again.listing, first.listing);
}

// A comment before the description's bytes, or past the program, is still
// refused.
TEST(MapDecides, ACommentOutsideTheFileIsRefused) {
  const MapRunResult run = RunWith({{"m.map", "comment 0x0100 \"far\"\n"}}, {"m.map"}, true);
  EXPECT_EQ(run.result.status, RunStatus::kMapError);
  EXPECT_EQ(run.result.message.rfind("m.map:1: 0x0100 is outside the program", 0), 0u)
      << run.result.message;
}

// A block outside the program from a z80dasm block file names the operands
// by its name, and the written map says so: read back, it names them again.
TEST(MapDecides, AZ80dasmBlockOutsideTheProgramComesBackNamed) {
  const std::map<std::string, std::string> files = {
      {"blocks", "player: start 0x80df end 0x80e5 type bytedata\n"}};
  const MapRunResult first = RunWith(files, {"blocks"}, true);
  EXPECT_NE(first.listing.find("LD      BC,player\n"), std::string::npos) << first.listing;
  EXPECT_NE(first.writtenMap.find("\nplayer: start 0x80df end 0x80e5 type bytedata\n"),
            std::string::npos)
      << first.writtenMap;
  const MapRunResult again = RunWith({{"w.map", first.writtenMap}}, {"w.map"}, true);
  EXPECT_EQ(again.listing, first.listing);
}

// z80dasm's symbol file places a block's label elsewhere: it decides, in
// either order of the files.
TEST(MapDecides, AZ80dasmSymbolFileMovesABlocksLabel) {
  const std::map<std::string, std::string> files = {
      {"blocks", "block0: start 0x0002 end 0x0011 type code\n"},
      {"syms", "block0_start: equ 0x0005\n"}};
  for (const auto& order : {std::vector<std::string>{"blocks", "syms"},
                            std::vector<std::string>{"syms", "blocks"}}) {
    const MapRunResult run = RunWith(files, order, true);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
    EXPECT_NE(run.listing.find("\nblock0_start:\n    LD      BC,"), std::string::npos) << run.listing;
    EXPECT_NE(run.listing.find("\nblock0_end:"), std::string::npos) << run.listing;
  }
}

}  // namespace
}  // namespace velkor::test
