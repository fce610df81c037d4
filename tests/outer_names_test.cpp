// What the traced listing names outside the program: RAM variables, key
// codes after GET_KEY, the system flags through IY; and the map's names
// for addresses outside the program, in both model listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

struct NamedRun {
  RunResult result;
  std::string listing;
  std::string include;
  std::string map;
};

// A ZShell program behind the description "T",0: its bytes start at 2.
NamedRun RunNamed(const Bytes& program, bool trace, const ProgramMap* map = nullptr,
                  bool constants = true) {
  Options options;
  options.constants = constants;
  options.trace = trace;
  const Disassembled run = MemoryRun(ZShellFile("T", program, 0))
                               .WithOptions(options)
                               .ZShell()
                               .WithMap(map)
                               .WithViews({View::kMap})
                               .Run();
  return {run.result, run.listing, run.include, run.view(View::kMap)};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct TracedCase {
  const char* what;
  Bytes program;
  std::vector<std::string> shown;     // lines of the listing, without the indentation
  std::vector<std::string> included;  // lines of the include file
};

TEST(TracedNames, RamVariablesKeysAndFlags) {
  const TracedCase cases[] = {
      {"a memory operand is a variable", {0x3A, 0x90, 0x81, 0xC9}, {"LD      A,(Var8190)"},
       {"Var8190 = $8190"}},
      {"inside a RAM area, by its offset", {0x32, 0xE5, 0x80, 0xC9}, {"LD      (TEXT_MEM+6),A"}, {}},
      {"one name in every use",
       {0x21, 0x90, 0x81, 0x3A, 0x90, 0x81, 0x01, 0x90, 0x81, 0xC9},
       {"LD      HL,Var8190", "LD      A,(Var8190)", "LD      BC,Var8190"}, {"Var8190 = $8190"}},
      {"a word that then points at memory", {0x21, 0x00, 0x90, 0x77, 0xC9}, {"LD      HL,Var9000"}, {}},
      {"through PUSH and POP into IX",
       {0x21, 0x00, 0x90, 0xE5, 0xDD, 0xE1, 0xDD, 0x77, 0x01, 0xC9}, {"LD      HL,Var9000"}, {}},
      {"a count stays a number", {0x01, 0x00, 0x90, 0xC9}, {"LD      BC,$9000"}, {}},
      {"an offset added to a pointer stays a number",
       {0x21, 0xF8, 0xFF, 0x19, 0x77, 0xC9}, {"LD      HL,$fff8"}, {}},
      {"the graph buffer loaded into HL", {0x21, 0x51, 0x86, 0xC9}, {"LD      HL,GRAPH_MEM+16"}, {}},
      {"key codes after GET_KEY",
       {0xCD, 0xBE, 0x01, 0xFE, 0x37, 0xC8, 0xFE, 0x09, 0xC9},
       {"CP      K_EXIT", "CP      K_ENTER"}, {"K_ENTER = $0009", "K_EXIT = $0037"}},
      {"A holds no key", {0x78, 0xFE, 0x37, 0xC9}, {"CP      $37"}, {}},
      {"A no longer holds the key", {0xCD, 0xBE, 0x01, 0xE6, 0x0F, 0xFE, 0x09, 0xC9}, {"CP      $09"}, {}},
      // CALL_($000a) / CP $37 / RET; at $0a: CALL GET_KEY / OR A / JR Z,$0a / RET
      {"a routine that returns the key",
       {0xCD, 0x0F, 0x8C, 0x0A, 0x00, 0xFE, 0x37, 0xC9, 0xCD, 0xBE, 0x01, 0xB7, 0x28, 0xFA, 0xC9},
       {"CP      K_EXIT"}, {}},
      {"a key kept in a variable and read back",
       {0xCD, 0xBE, 0x01, 0x32, 0x90, 0x81, 0xAF, 0x3A, 0x90, 0x81, 0xFE, 0x37, 0xC9},
       {"CP      K_EXIT"}, {}},
      {"a key saved on the stack across a ROM call",
       {0xCD, 0xBE, 0x01, 0xF5, 0xCD, 0x09, 0x8C, 0x08, 0xF1, 0xFE, 0x09, 0xC9},
       {"CP      K_ENTER"}, {}},
      // CALL GET_KEY / CALL_($000b) / RET; at $0b: CP $04 / RET
      {"a key handed in A to the one routine that takes it",
       {0xCD, 0xBE, 0x01, 0xCD, 0x0F, 0x8C, 0x0B, 0x00, 0xC9, 0xFE, 0x04, 0xC9},
       {"CP      K_UP"}, {}},
      // ... and a second call with A = 5: the routine may be given other values
      {"a routine called from two places takes no key",
       {0xCD, 0xBE, 0x01, 0xCD, 0x0F, 0x8C, 0x12, 0x00, 0x3E, 0x05, 0xCD, 0x0F, 0x8C, 0x12, 0x00,
        0xC9, 0xFE, 0x04, 0xC9},
       {"CP      $04"}, {}},
      {"system flags through IY",
       {0xFD, 0xCB, 0x05, 0xDE, 0xFD, 0xCB, 0x0D, 0x96, 0xFD, 0xCB, 0x05, 0x7E, 0xC9},
       {"SET     textInverse,(IY+textFlags)", "RES     appAutoScroll,(IY+appFlags)",
        "BIT     7,(IY+textFlags)"},
       {"textFlags = $0005", "appFlags = $000d", "textInverse = $0003", "appAutoScroll = $0002"}},
      {"IY that the program loads", {0xFD, 0x21, 0x00, 0x90, 0xFD, 0xCB, 0x05, 0xDE, 0xC9},
       {"SET     3,(IY+$05)"}, {}},
  };
  for (const TracedCase& c : cases) {
    const NamedRun run = RunNamed(c.program, true);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted) << c.what;
    for (const std::string& line : c.shown) {
      EXPECT_TRUE(Has(run.listing, "    " + line + "\r\n")) << c.what << "\n" << run.listing;
    }
    for (const std::string& line : c.included) {
      EXPECT_TRUE(Has(run.include, line + "\r\n")) << c.what << "\n" << run.include;
    }
  }
}

// The same bytes without --trace: the linear model names none of it.
TEST(TracedNames, OnlyTheTraceNamesThem) {
  ProgramMap map;
  map.entries = {{2, {"names.map", 1}}};
  const NamedRun run = RunNamed({0x3A, 0x90, 0x81, 0xCD, 0xBE, 0x01, 0xFE, 0x37, 0xC9}, false, &map);
  ASSERT_EQ(run.result.status, RunStatus::kCompleted);
  EXPECT_TRUE(Has(run.listing, "LD      A,($8190)")) << run.listing;
  EXPECT_TRUE(Has(run.listing, "CP      $37")) << run.listing;
}

// Without an include file the listing defines its variables itself.
TEST(TracedNames, NoIncludeFileDefinesThemInTheListing) {
  const NamedRun run = RunNamed({0x3A, 0x90, 0x81, 0xC9}, true, nullptr, false);
  ASSERT_EQ(run.result.status, RunStatus::kCompleted);
  EXPECT_TRUE(Has(run.listing, "\r\nVar8190 = $8190\r\n")) << run.listing;
  EXPECT_TRUE(Has(run.listing, "LD      A,(Var8190)")) << run.listing;
}

// health: equ 0x8173 size 2, player: a block in RAM; LD A,($8173) /
// LD ($8174),A / LD HL,$80df / LD ($80e4),A / LD A,($8175) / RET.
TEST(OuterNames, TheMapNamesAddressesOutsideTheProgram) {
  ProgramMap map;
  map.names = {{"health", 0x8173, {"names.map", 1}, 2}};
  map.blocks = {{.name = "player", .first = 0x80DF, .end = 0x80E5, .type = BlockType::kByteData,
                 .origin = {"names.map", 2}}};
  const Bytes program = {0x3A, 0x73, 0x81, 0x32, 0x74, 0x81, 0x21, 0xDF, 0x80,
                         0x32, 0xE4, 0x80, 0x3A, 0x75, 0x81, 0xC9};
  for (const bool trace : {false, true}) {
    const NamedRun run = RunNamed(program, trace, &map);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
    for (const char* line : {"LD      A,(health)", "LD      (health+1),A", "LD      HL,player",
                             "LD      (player+5),A"}) {
      EXPECT_TRUE(Has(run.listing, line)) << line << "\n" << run.listing;
    }
    // Past the size: the trace's own name, or a number.
    EXPECT_TRUE(Has(run.listing, trace ? "LD      A,(TEXT_MEM+150)" : "LD      A,($8175)"))
        << run.listing;
    EXPECT_TRUE(Has(run.include, "player = $80df\r\n")) << run.include;
    EXPECT_TRUE(Has(run.include, "health = $8173\r\n")) << run.include;
    // The written map gives them back as they were given.
    EXPECT_TRUE(Has(run.map, "health: equ 0x8173 size 2\n")) << run.map;
    EXPECT_TRUE(Has(run.map, "player: start 0x80df end 0x80e5 type bytedata\n")) << run.map;
  }
}

TEST(OuterNames, NamesTargetsOutsideTheProgram) {
  ProgramMap map;
  map.names = {{"Beep", 0x1234, {"names.map", 1}}};
  const NamedRun run = RunNamed({0xCD, 0x34, 0x12, 0xC9}, true, &map);
  ASSERT_EQ(run.result.status, RunStatus::kCompleted);
  EXPECT_TRUE(Has(run.listing, "CALL    Beep")) << run.listing;
}

}  // namespace
}  // namespace velkor::test
