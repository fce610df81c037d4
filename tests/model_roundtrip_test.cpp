// The map a run writes, read back, gives the same listing and the same map
// again, on every example, traced and linear; and the listing with the
// map, its names as written or all renamed, assembles back to the program.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>

#include "gnu_as.hpp"
#include "map_support.hpp"
#include "reassembly.hpp"
#include "support.hpp"
#include "velkor/knowledge/program_map.hpp"

namespace velkor::test {
namespace {


// The bytes GNU as makes of a listing (and the include file it names).
std::optional<Bytes> Assemble(const std::string& listing, const std::string& include) {
  MapSettings settings;
  settings.platformInclude = VELKOR_SOURCE_DIR "/tools/ti-85.inc";
  settings.readInclude = [&include](std::string_view name) -> std::optional<std::string> {
    if (name == "OUT.INC") return include;
    return std::nullopt;
  };
  const tools::AssemblyResult result = tools::Assemble(MapListing(listing, "OUT.ASM", settings));
  if (!result.ok) {
    ADD_FAILURE() << result.messages << listing;
    return std::nullopt;
  }
  return result.image;
}

struct Output {
  RunResult result;
  std::string listing;
  std::string include;
  std::string map;
};

Output DisassembleWithMap(const Bytes& file, bool trace, const ProgramMap* map, bool zshell = true,
                          bool allInstructions = false, bool listingColumns = false) {
  Options options;
  options.addressColumn = listingColumns;
  options.trace = trace;
  options.allInstructions = allInstructions;
  options.skipDescription = !zshell;
  const Disassembled run = MemoryRun(file)
                               .WithOptions(options)
                               .ZShell(zshell)
                               .BaseName("OUT")
                               .ProgramName("GAME.85S")
                               .WithMap(map)
                               .WithViews({View::kMap})
                               .Run();
  return {run.result, run.listing, run.include, run.view(View::kMap)};
}

// The smallest map of the user's, which asks for the listing of the
// linear model: the program's own entry, at its first byte.
ProgramMap EntryMap(int64_t start) {
  ProgramMap map;
  map.entries.push_back({start, {"entry.map", 1}});
  return map;
}

// A ZShell program's first byte is behind its description and the zero.
int64_t ProgramStart(const Bytes& image) {
  return static_cast<int64_t>(std::find(image.begin(), image.end(), uint8_t{0}) - image.begin()) + 1;
}

ProgramMap Read(const std::string& text) {
  FakeMapFiles files({{"GAME.map", text}});
  ProgramMap map;
  const auto error = ReadMap("GAME.map", files, map);
  EXPECT_FALSE(error) << error->message << "\n" << text;
  return map;
}

// Every name the map gives (the word before ": ") gets a prefix.
std::string RenameAll(const std::string& text) {
  std::istringstream in(text);
  std::string renamed;
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && line[0] != ';') line = "my_" + line;
    renamed += line + "\n";
  }
  return renamed;
}

using ExampleCase = std::tuple<const char*, bool>;  // source, --trace

class ExampleMap : public testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleMap, ReadBackGivesTheSameListingAndAssemblesBack) {
  VELKOR_REQUIRE_GNU_AS();
  const auto [source, trace] = GetParam();
  const auto image = Assemble(ReadFile(std::string(VELKOR_SOURCE_DIR "/examples/") + source), "");
  ASSERT_TRUE(image);
  const Bytes file = WrapZShell(*image, "GAME");

  // Without --trace, the listing of a map is the linear model's.
  const ProgramMap entry = EntryMap(ProgramStart(*image));
  const Output first = DisassembleWithMap(file, trace, trace ? nullptr : &entry);
  ASSERT_EQ(first.result.status, RunStatus::kCompleted);
  ASSERT_FALSE(first.map.empty());
  const ProgramMap map = Read(first.map);
  const Output again = DisassembleWithMap(file, trace, &map);
  ASSERT_EQ(again.result.status, RunStatus::kCompleted) << again.result.message;
  EXPECT_EQ(again.listing, first.listing);
  EXPECT_EQ(again.map, first.map);
  EXPECT_EQ(Assemble(again.listing, again.include), image);

  const ProgramMap renamed = Read(RenameAll(first.map));
  // In the layout with the address and byte columns.
  const Output edited = DisassembleWithMap(file, trace, &renamed, true, false, true);
  ASSERT_EQ(edited.result.status, RunStatus::kCompleted) << edited.result.message;
  EXPECT_NE(edited.listing.find("my_Label0"), std::string::npos) << edited.listing;
  EXPECT_EQ(Assemble(edited.listing, edited.include), image);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleMap,
                         testing::Combine(testing::ValuesIn(kExampleSources), testing::Bool()),
                         [](const testing::TestParamInfo<ExampleCase>& info) {
                           std::string name = std::get<0>(info.param);
                           name = name.substr(0, name.find('.'));
                           return name + (std::get<1>(info.param) ? "_trace" : "_linear");
                         });

// Names at every fifth address, as a symbol file of another disassembler
// would have them (inside instructions too): the listing with them
// assembles back, traced and linear, in the plain and the listing layout.
TEST(ExampleMap, NamesAnywhereAssembleBack) {
  VELKOR_REQUIRE_GNU_AS();
  const auto image = Assemble(ReadFile(VELKOR_SOURCE_DIR "/examples/lander.asm"), "");
  ASSERT_TRUE(image);
  const Bytes file = WrapZShell(*image, "GAME");
  std::string text;
  for (size_t address = 0x0b; address < image->size(); address += 5) {
    text += "n" + std::to_string(address) + ": equ " + std::to_string(address) + "\n";
  }
  const ProgramMap map = Read(text);
  for (const bool trace : {true, false}) {
    for (const bool listingColumns : {false, true}) {
      const Output run = DisassembleWithMap(file, trace, &map, true, false, listingColumns);
      ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
      EXPECT_NE(run.listing.find("n16 = $+1"), std::string::npos) << run.listing;
      EXPECT_EQ(Assemble(run.listing, run.include), image) << run.listing;
      // The written map keeps every name.
      const ProgramMap written = Read(run.map);
      for (const MapName& name : map.names) {
        const std::string* kept = NameAt(written, name.address);
        EXPECT_TRUE(kept != nullptr && *kept == name.name) << name.name << "\n" << run.map;
      }
    }
  }
}

// z80dasm's own files for a program of ours: the block file that it reads
// and the symbol file that it writes with it (-l adds the jump targets),
// given as they are. Traced and linear, every name of the symbol file that
// lies in the program is a label line or an equate, calls and jumps use
// the names that z80dasm's listing uses, the pointers block keeps its two
// words, the listing assembles back and its map reads back to it.
TEST(Z80dasmFiles, TheBlockFileAndTheSymbolFileItWrites) {
  VELKOR_REQUIRE_TOOL(z80dasm, "z80dasm");
  // LD HL,$000e / CALL $000a / JP $0006 / NOP; at $0a LD A,1 / RET / NOP;
  // at $0e the words $0011 (into the second word) and $000a; at $12 "Hi",0
  const Bytes program = {0x21, 0x0E, 0x00, 0xCD, 0x0A, 0x00, 0xC3, 0x06, 0x00, 0x00, 0x3E,
                         0x01, 0xC9, 0x00, 0x11, 0x00, 0x0A, 0x00, 'H',  'i',  0x00};
  const std::string blocks =
      "; the blocks of the test program\n"
      "start: start 0x0000 end 0x000a type code\n"
      "sub: start 0x000a end 0x0012 type code\n"
      "ptrs: start 0x000e end 0x0012 type pointers  ; inside sub\n"
      "msg: start 0x0012 end 0x0015 type bytedata\n";
  TempDir dir;
  WriteFile(dir / "prog.bin", program);
  WriteFile(dir / "blocks", blocks);
  const ProgramRun run = RunProgram(
      *z80dasm, {"-b", "blocks", "-s", "syms", "-g", "0", "-l", "-o", "out.asm", "prog.bin"},
      dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string symbols = ReadFile(dir / "syms");
  const std::string theirs = ReadFile(dir / "out.asm");
  FakeMapFiles files({{"blocks", blocks}, {"syms", symbols}});
  ProgramMap map;
  for (const char* file : {"blocks", "syms"}) {
    const auto error = ReadMap(file, files, map);
    ASSERT_FALSE(error) << error->message << "\n" << symbols;
  }
  for (const bool trace : {true, false}) {
    const Output out = DisassembleWithMap(program, trace, &map, false);
    ASSERT_EQ(out.result.status, RunStatus::kCompleted) << out.result.message;
    const std::string& listing = out.listing;
    const std::regex symbol(R"(^(\w+):\tequ 0x([0-9a-f]{4})$)");
    const std::regex branch(R"(^\t(call|jp) (\w+)$)");
    std::smatch m;
    int names = 0;
    std::istringstream symbolLines(symbols);
    for (std::string line; std::getline(symbolLines, line);) {
      if (!std::regex_match(line, m, symbol)) continue;
      if (std::stoi(m[2], nullptr, 16) >= static_cast<int>(program.size())) continue;
      ++names;
      const bool labeled = listing.find("\r\n" + m[1].str() + ":") != std::string::npos ||
                           listing.find("\r\n" + m[1].str() + " = $+") != std::string::npos;
      EXPECT_TRUE(labeled) << m[1] << "\n" << listing;
    }
    EXPECT_GE(names, 8) << symbols;
    int branches = 0;
    std::istringstream in(theirs);
    for (std::string line; std::getline(in, line);) {
      if (!std::regex_match(line, m, branch)) continue;
      ++branches;
      std::string statement = m[1] == "call" ? "    CALL    " : "    JP      ";
      EXPECT_NE(listing.find(statement + m[2].str() + "\r\n"), std::string::npos) << line << listing;
    }
    EXPECT_EQ(branches, 2) << theirs;
    EXPECT_NE(listing.find("\r\nptrs_start:\r\n    .dw     Data0\r\nData0 = $+1\r\n"
                           "    .dw     start_end\r\n"),
              std::string::npos)
        << listing;
    if (HaveGnuAs()) {
      EXPECT_EQ(Assemble(listing, out.include), program) << listing;
    }
    const ProgramMap written = Read(out.map);
    const Output again = DisassembleWithMap(program, trace, &written, false);
    EXPECT_EQ(again.listing, listing) << out.map;
    EXPECT_EQ(again.map, out.map);
  }
}

// The lines of a map that are not comments.
std::string Directives(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != ';') kept += line + "\n";
  }
  return kept;
}

// The map of README's walk-through fits the example it was made of: its
// names are in the listing, the listing assembles back, and the map the
// run writes says what it says.
TEST(ExampleMap, TheWalkThroughsMapFitsLander) {
  VELKOR_REQUIRE_GNU_AS();
  const auto image = Assemble(ReadFile(VELKOR_SOURCE_DIR "/examples/lander.asm"), "");
  ASSERT_TRUE(image);
  const std::string text = ReadFile(VELKOR_SOURCE_DIR "/examples/lander.map");
  const ProgramMap map = Read(text);
  const Output run = DisassembleWithMap(WrapZShell(*image, "GAME"), true, &map);
  ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
  for (const char* line : {"\r\nAbsoluteDE: ; from Start, Fall, ShowHelp\r\n", "CALL_(Menu)",
                           "LD      DE,Title", "\r\nHandlers: ; from Menu\r\n    .dw     Restart\r\n"}) {
    EXPECT_NE(run.listing.find(line), std::string::npos) << line << "\n" << run.listing;
  }
  EXPECT_EQ(Assemble(run.listing, run.include), image);
  EXPECT_EQ(Directives(run.map), Directives(text));

  // Its graph: the menu reaches its two handlers through the table, and
  // the routine that nothing reaches holds a call of its own.
  Options options;
  options.trace = true;
  const Disassembled graphed = MemoryRun(WrapZShell(*image, "GAME"))
                                   .WithOptions(options)
                                   .ZShell()
                                   .BaseName("OUT")
                                   .ProgramName("LANDER.85S")
                                   .WithMap(&map)
                                   .WithViews({View::kGraph})
                                   .Run();
  ASSERT_EQ(graphed.result.status, RunStatus::kCompleted);
  for (const char* edge : {"\"Menu\" -> \"Restart\" [style=dashed, label=\"table\"];",
                           "\"Menu\" -> \"ShowHelp\" [style=dashed, label=\"table\"];",
                           "\"ShowFuel\" -> \"ROM_CALL(D_HL_DECI)\";",
                           "\"Start\" -> \"AbsoluteDE\" [label=\"2 calls\"];"}) {
    EXPECT_NE(graphed.view(View::kGraph).find(edge), std::string::npos)
        << edge << "\n" << graphed.view(View::kGraph);
  }
}

// A relative jump across $FFFF/$0000 in a full 64 KiB image reaches its
// target for the processor, not for an assembler that does not wrap: the
// traced listing writes the distance, and assembles back, backward and
// forward, with the target labeled or not.
TEST(WrappingJump, TheTracedListingOfAFullImageAssemblesBack) {
  VELKOR_REQUIRE_GNU_AS();
  struct Case {
    std::vector<std::pair<size_t, Bytes>> code;  // at an address, bytes
    const char* statement;
  };
  const Case cases[] = {
      // JR $FFF0 / RET, and at $FFF0 JR $0002: both targets are labels.
      {{{0x0000, {0x18, 0xEE, 0xC9}}, {0xFFF0, {0x18, 0x10}}}, "    JR      $-16\r\n"},
      {{{0x0000, {0x18, 0xEE, 0xC9}}, {0xFFF0, {0x18, 0x10}}}, "    JR      $+18\r\n"},
      // DJNZ at $FFFE to $0000, the entry's own label.
      {{{0x0000, {0x18, 0xFC}}, {0xFFFE, {0x10, 0x00}}}, "    DJNZ    $+2\r\n"},
  };
  for (const Case& c : cases) {
    Bytes image(0x10000, 0x00);
    for (const auto& [address, bytes] : c.code) std::copy(bytes.begin(), bytes.end(), image.begin() + address);
    for (const bool columns : {false, true}) {
      const Output run = DisassembleWithMap(image, true, nullptr, false, false, columns);
      ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
      EXPECT_NE(run.listing.find(c.statement), std::string::npos) << c.statement;
      for (const char* labeled : {"JR      Label", "DJNZ    Label"}) {
        EXPECT_EQ(run.listing.find(labeled), std::string::npos) << labeled;
      }
      EXPECT_EQ(Assemble(run.listing, run.include), image);
    }
  }
}

// Random programs: bytes with strings, length-prefixed strings and words
// that point into the program among them, so that every kind of data
// statement comes up.
Bytes RandomProgram(std::mt19937& random) {
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const size_t size = 16 + below(600);
  Bytes bytes;
  while (bytes.size() < size) {
    switch (below(8)) {
      case 0: {
        const uint32_t length = 1 + below(60);
        if (below(2) == 0) bytes.push_back(static_cast<uint8_t>(length));
        for (uint32_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(32 + below(95)));
        if (below(2) == 0) bytes.push_back(0);
        break;
      }
      case 1: {
        const uint32_t target = below(static_cast<uint32_t>(size));
        bytes.push_back(static_cast<uint8_t>(target));
        bytes.push_back(static_cast<uint8_t>(target >> 8));
        break;
      }
      default: bytes.push_back(static_cast<uint8_t>(random())); break;
    }
  }
  return bytes;
}

// A map of a few names, blocks of every type, an entry and a comment at
// random places in [first, end).
std::string RandomMapText(std::mt19937& random, int64_t first, int64_t end) {
  static constexpr const char* kTypes[] = {"code", "bytedata", "worddata", "pointers",
                                           "text", "zstring",  "lstring"};
  const auto at = [&] { return first + static_cast<int64_t>(random() % static_cast<uint32_t>(end - first)); };
  std::string text;
  int64_t from = first;
  for (int i = 0; i < 4 && from < end; ++i) {
    const int64_t start = from + static_cast<int64_t>(random() % 40);
    const int64_t stop = std::min(end, start + 1 + static_cast<int64_t>(random() % 60));
    if (start >= stop) break;
    text += (random() % 2 == 0 ? "b" + std::to_string(i) + ": start " : "b" + std::to_string(i) + ": unlabeled start ") +
            std::to_string(start) + " end " + std::to_string(stop) + " type " + kTypes[random() % 7] + "\n";
    from = stop;
  }
  for (int i = 0; i < 3; ++i) text += "n" + std::to_string(i) + ": equ " + std::to_string(at()) + "\n";
  text += "entry " + std::to_string(at()) + "\n";
  text += "comment " + std::to_string(at()) + " \"here\"\n";
  return text;
}

TEST(RandomMap, ReadBackGivesTheSameListingAndMap) {
  std::mt19937 random(20261222);
  int misfits = 0;
  for (int i = 0; i < 1000; ++i) {
    Bytes program = RandomProgram(random);
    const bool zshell = i % 2 == 0;
    const bool trace = i % 4 < 2;
    const bool allInstructions = i % 8 >= 4;
    if (zshell) program.insert(program.begin(), {'T', 0});  // the description
    const Bytes file = zshell ? WrapZShell(program, "GAME") : program;
    // Every other program comes with a map of the user's.
    const int64_t start = zshell ? 2 : 0;
    const int64_t end = static_cast<int64_t>(program.size());
    ProgramMap given;
    if (i % 16 >= 8) {
      FakeMapFiles files({{"given.map", RandomMapText(random, start, end)}});
      if (ReadMap("given.map", files, given)) continue;  // a map that cannot be used
    }
    if (!trace && given.empty()) given = EntryMap(start);  // the linear model's listing
    const Output first = DisassembleWithMap(file, trace, &given, zshell, allInstructions);
    if (first.result.status == RunStatus::kMapError) {
      ++misfits;  // a name inside an instruction, most likely
      continue;
    }
    ASSERT_EQ(first.result.status, RunStatus::kCompleted);
    const ProgramMap map = Read(first.map);
    const Output again = DisassembleWithMap(file, trace, &map, zshell, allInstructions);
    ASSERT_EQ(again.result.status, RunStatus::kCompleted) << again.result.message << "\n" << first.map;
    ASSERT_EQ(again.listing, first.listing) << "case " << i << "\n" << first.map;
    ASSERT_EQ(again.map, first.map) << "case " << i;
  }
  EXPECT_LT(misfits, 400);
}

}  // namespace
}  // namespace velkor::test

namespace velkor::test {
namespace {

// The listing and include file of a run, with or without every view.
std::pair<std::string, std::string> ListingWithViews(MemoryRun run, bool views) {
  run.BaseName("OUT");
  if (views) {
    run.WithViews({View::kMap, View::kGraph, View::kHtml});
  } else {
    run.WithViews({});
  }
  const Disassembled out = run.Run();
  EXPECT_EQ(out.result.status, RunStatus::kCompleted);
  if (views) {
    EXPECT_FALSE(out.view(View::kHtml).empty());
  }
  return {out.listing, out.include};
}

// Asking for a view never changes the listing: the default listing, the
// traced one and the linear model's of a map, in every layout, of every
// example and of a random image larger than the model's 64 KiB.
TEST(Views, NeverChangeTheListing) {
  VELKOR_REQUIRE_GNU_AS();
  struct Input {
    Bytes file;
    bool zshell;
    int64_t start;  // the program's first byte
  };
  std::vector<Input> inputs;
  for (const char* source : kExampleSources) {
    const auto image = Assemble(ReadFile(std::string(VELKOR_SOURCE_DIR "/examples/") + source), "");
    ASSERT_TRUE(image) << source;
    inputs.push_back({WrapZShell(*image, "GAME"), true, ProgramStart(*image)});
  }
  std::mt19937 random(2026);
  Bytes image(70000);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
  inputs.push_back({image, false, 0});
  for (const auto& [file, zshell, start] : inputs) {
    const ProgramMap entry = EntryMap(start);
    for (int mode = 0; mode < 3; ++mode) {
      for (const Layout layout : {Layout::kPlain, Layout::kListing, Layout::kOpcode}) {
        Options options;
        options.skipDescription = !zshell;
        options.trace = mode == 1;
        options.allInstructions = !zshell;
        options.addressColumn = layout == Layout::kListing;
        options.opcodeColumn = layout == Layout::kOpcode;
        const MemoryRun run = MemoryRun(file).WithOptions(options).ZShell(zshell).WithMap(
            mode == 2 ? &entry : nullptr);
        EXPECT_EQ(ListingWithViews(run, true), ListingWithViews(run, false))
            << "mode " << mode << ", layout " << static_cast<int>(layout);
      }
    }
  }
}

}  // namespace
}  // namespace velkor::test
