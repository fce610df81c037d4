// --write-map into a map that was read: the user's lines stay as written,
// what the run adds goes into the one section at the end, replaced at each
// write-back, and the map read back gives the same listing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_support.hpp"
#include "support.hpp"
#include "velkor/knowledge/kept_map.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

struct MapRun {
  std::string listing;
  std::string writtenMap;
};

// A raw image at address 0 traced with the maps given in order; `back` is
// the one --write-map writes into.
MapRun RunWithMaps(const Bytes& image, const std::map<std::string, std::string>& files,
                   const std::vector<std::string>& maps, const std::string& back) {
  FakeMapFiles reader(files);
  ProgramMap map;
  for (const std::string& path : maps) {
    const auto error = ReadMap(path, reader, map, path == back);
    EXPECT_FALSE(error) << error->message;
  }
  RunConfig config;
  config.options.trace = true;
  config.options.skipDescription = true;
  config.map = &map;
  config.writeMap = true;
  MemorySource source(image);
  StringOutputFiles outputs;
  Console console;
  const RunResult result = velkor::Run(config, source, outputs, console);
  EXPECT_EQ(result.status, RunStatus::kCompleted) << result.message;
  return {outputs.listing(), outputs.view(View::kMap)};
}

// `count` routines of 7 bytes from 0, each LD HL,(var) / CALL next / RET, the
// variables at 0x8000 + 2i; the last one's call goes to a RET.
Bytes ChainOfRoutines(int count) {
  Bytes image;
  for (int i = 0; i < count; ++i) {
    const int variable = 0x8000 + 2 * i;
    const int next = 7 * (i + 1);
    image.insert(image.end(), {0x2A, static_cast<uint8_t>(variable), static_cast<uint8_t>(variable >> 8),
                               0xCD, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), 0xC9});
  }
  image.push_back(0xC9);
  return image;
}

std::string Hex(int value) { return MapAddress(value); }

// A map as a person keeps one: a header, blank lines, whole-line and
// end-of-line comments, odd spacing, tabs, a CR LF line, an include; names
// for every other routine (the rest the run adds), names outside the
// program, comments and entries.
std::string UsersMap(int routines) {
  std::string text = "; the chain, as far as I understand it\n;\n;   (names by hand)\n\n";
  text += "include \"ram.map\"   ; the shared variables\n";
  for (int i = 0; i < routines; ++i) {
    const int address = 7 * i;
    if (i % 3 == 0) text += "\n";
    text += "; routine " + std::to_string(i) + ": loads its variable\n";
    text += ";     and calls the next one\n";
    if (i % 2 == 0) {
      text += (i % 4 == 0 ? "Step" : "  step") + std::to_string(i) + ":\tequ " + Hex(address);
      text += i % 8 == 0 ? "   ; a step\n" : "\n";
    }
    if (i % 5 == 0) text += "value" + std::to_string(i) + ": equ $" + Hex(0x8000 + 2 * i).substr(2) + " size 2\r\n";
    if (i % 4 == 1) text += "comment " + Hex(address) + " \"step " + std::to_string(i) + "; \\\"it\\\"\"  ; says why\n";
    if (i % 25 == 0) text += "entry " + Hex(address) + "\n";
  }
  return text + "; the end of my lines, without a line end";
}

std::string RamMap(int routines) {
  std::string text = "; RAM\n";
  for (int i = 1; i < routines; i += 5) text += "shared" + std::to_string(i) + ": equ " + Hex(0x8000 + 2 * i) + "\n";
  return text;
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Ten write-backs over a map of 2,000 lines: the user's lines are kept
// byte for byte, the section says what the run added and nothing the
// user's lines (or the included file) give, and the listing stays the one
// the user's map gives.
TEST(MapWriteBack, TenRoundsKeepEveryUserLine) {
  constexpr int kRoutines = 650;
  const Bytes image = ChainOfRoutines(kRoutines);
  const std::string users = UsersMap(kRoutines);
  ASSERT_GE(Lines(users), 2000);
  std::map<std::string, std::string> files = {{"ram.map", RamMap(kRoutines)}, {"m.map", users}};
  const MapRun first = RunWithMaps(image, files, {"m.map"}, "m.map");
  std::string written = first.writtenMap;
  for (int round = 0; round < 10; ++round) {
    files["m.map"] = written;
    const MapRun again = RunWithMaps(image, files, {"m.map"}, "m.map");
    ASSERT_EQ(again.listing, first.listing) << "round " << round;
    ASSERT_EQ(again.writtenMap, written) << "round " << round;
  }
  ASSERT_TRUE(written.starts_with(users + "\n" + std::string(kAddedSectionMarker) + "\n"));
  const std::string section = written.substr(users.size() + 1);
  EXPECT_EQ(section.find("Step"), std::string::npos) << "a user's name again";
  EXPECT_EQ(section.find("step"), std::string::npos) << "a user's name or comment again";
  EXPECT_EQ(section.find("shared"), std::string::npos) << "an included name copied in";
  EXPECT_EQ(section.find("value"), std::string::npos) << "a user's name outside the program again";
  EXPECT_EQ(section.find("\nentry 0x0000\n"), std::string::npos) << "a user's entry again";
  EXPECT_NE(section.find("\nLabel1: equ 0x0007\n"), std::string::npos) << section.substr(0, 400);
  EXPECT_NE(first.listing.find("CALL    step2"), std::string::npos);
  EXPECT_EQ(std::count(written.begin(), written.end(), ';') - std::count(users.begin(), users.end(), ';'), 1);
}

// What a map gives and a run adds, and what the next write-back does with it.
struct WriteBackCase {
  const char* what;
  std::string users;     // m.map as the user wrote it
  std::string expected;  // m.map written back
};

TEST(MapWriteBack, Cases) {
  // JP $0003 / RET: the entry at 0 and a label at the RET.
  const Bytes jump = {0xC3, 0x03, 0x00, 0xC9};
  const std::string marker = std::string(kAddedSectionMarker) + "\n";
  const WriteBackCase cases[] = {
      {"the run adds what the map lacks", "Finish: equ 3 ; the end\n",
       "Finish: equ 3 ; the end\n" + marker + "entry 0x0000\nLabel0: equ 0x0000\n"},
      {"a map that gives everything gets no section", "entry 0\r\nStart: equ 0\r\n\r\nFinish: equ 3",
       "entry 0\r\nStart: equ 0\r\n\r\nFinish: equ 3"},
      {"an earlier section is replaced, a name renamed in it kept",
       "Start: equ 0\n" + marker + "Label9: equ 0x0003 ; a comment here goes\nentry 0x0000\n",
       "Start: equ 0\n" + marker + "entry 0x0000\nLabel9: equ 0x0003\n"},
      {"a comment given is not repeated", "comment 0 \"go\"\n",
       "comment 0 \"go\"\n" + marker + "entry 0x0000\nLabel0: equ 0x0000\nLabel1: equ 0x0003\n"},
      {"a name outside the program given is not repeated", "ram: equ 0x8000 size 2\nentry 0\n",
       "ram: equ 0x8000 size 2\nentry 0\n" + marker + "Label0: equ 0x0000\nLabel1: equ 0x0003\n"},
  };
  for (const WriteBackCase& c : cases) {
    const MapRun run = RunWithMaps(jump, {{"m.map", c.users}}, {"m.map"}, "m.map");
    EXPECT_EQ(run.writtenMap, c.expected) << c.what;
  }
}

// Given twice, the map's lines are written back once, its comments too.
TEST(MapWriteBack, AMapGivenTwice) {
  const Bytes jump = {0xC3, 0x03, 0x00, 0xC9};
  const std::string users = "; mine\ncomment 3 \"the end\"\nFinish: equ 3\nentry 0\nStart: equ 0\n";
  std::map<std::string, std::string> files = {{"m.map", users}};
  const MapRun run = RunWithMaps(jump, files, {"m.map", "m.map"}, "m.map");
  EXPECT_EQ(run.writtenMap, users);
  // Written whole, from the same map given twice, a comment stands once.
  const MapRun whole = RunWithMaps(jump, files, {"m.map", "m.map"}, "other.map");
  EXPECT_EQ(std::count(whole.writtenMap.begin(), whole.writtenMap.end(), '"'), 2) << whole.writtenMap;
}

TEST(KeptMap, UserLinesEndAtTheMarker) {
  const std::string marker(kAddedSectionMarker);
  EXPECT_EQ(UserLinesOf("a\nb\n"), "a\nb\n");
  EXPECT_EQ(UserLinesOf("a\n" + marker + "\nx\n"), "a\n");
  EXPECT_EQ(UserLinesOf("a\r\n" + marker + "\r\nx\r\n"), "a\r\n");
  EXPECT_EQ(UserLinesOf(marker), "");
  EXPECT_EQ(UserLinesOf("a\n " + marker + "\n"), "a\n " + marker + "\n") << "only the line itself";
  EXPECT_EQ(WrittenBack({true, "a"}, "b\n"), "a\n" + marker + "\nb\n");
  EXPECT_EQ(WrittenBack({true, ""}, "b\n"), marker + "\nb\n");
  EXPECT_EQ(WrittenBack({true, "a"}, ""), "a");
}

}  // namespace
}  // namespace velkor::test
