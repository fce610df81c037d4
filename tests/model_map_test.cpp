// The program's model with what the user tells it: names in place of the
// generated labels, blocks written by their type and overriding the trace,
// entry points, comments, the errors of a map that does not fit the
// program, and what the run found (the index the views are made from).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_support.hpp"
#include "support.hpp"
#include "velkor/analysis/listing_index.hpp"
#include "velkor/knowledge/program_map.hpp"
#include "velkor/analysis/trace.hpp"
#include "velkor/output/views/html_page.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

MapOrigin Line(int line) { return {"names.map", line}; }

MapName Name(std::string name, int64_t address, int line = 1) {
  return {std::move(name), address, Line(line)};
}

MapBlock Block(int64_t first, int64_t end, BlockType type, std::string name = {}) {
  MapBlock block;
  block.name = std::move(name);
  block.first = first;
  block.end = end;
  block.type = type;
  block.labeled = !block.name.empty();
  block.origin = Line(1);
  return block;
}

struct ModelRun {
  RunResult result;
  std::string listing;
};

// A raw image (no description) or a ZShell program behind the description
// "T",0 (so that its bytes start at address 2).
ModelRun RunModel(const Bytes& program, bool zshell, bool trace, const ProgramMap& map,
                  Layout layout = Layout::kPlain) {
  Options options;
  options.addressColumn = layout == Layout::kListing;
  options.opcodeColumn = layout == Layout::kOpcode;
  options.constants = false;
  options.trace = trace;
  options.skipDescription = !zshell;
  const Disassembled run = MemoryRun(zshell ? ZShellFile("T", program, 0) : program)
                               .WithOptions(options)
                               .ZShell(zshell)
                               .WithMap(&map)
                               .Run();
  return {run.result, run.listing};
}

bool Has(const std::string& listing, const std::string& text) {
  return listing.find(text) != std::string::npos;
}

// At 2: LD HL,(PROGRAM_ADDR) / LD DE,$0014 / ADD HL,DE / ROM_CALL(D_ZT_STR)
// / CALL_($0017) / RET; at $14 "Hi",0; at $17 JR NZ,$1a / RET / RET.
const Bytes kGreeter = {0x2A, 0x3C, 0x8C, 0x11, 0x14, 0x00, 0x19, 0xCD, 0x09, 0x8C, 0x0B, 0xCD,
                        0x0F, 0x8C, 0x17, 0x00, 0xC9, 0xFF, 'H',  'i',  0x00, 0x20, 0x01, 0xC9, 0xC9};

TEST(ModelMap, NamesReplaceTheLabelsEverywhere) {
  ProgramMap map;
  map.names = {Name("Greeting", 0x14), Name("Show", 0x17), Name("Done", 0x1A), Name("Main", 0x02)};
  for (const bool trace : {true, false}) {
    const ModelRun run = RunModel(kGreeter, true, trace, map);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted);
    const std::string& listing = run.listing;
    EXPECT_TRUE(Has(listing, "\r\nMain: ; entry\r\n")) << listing;
    EXPECT_TRUE(Has(listing, "    LD      DE,Greeting\r\n")) << listing;
    EXPECT_TRUE(Has(listing, "    CALL_(Show)\r\n")) << listing;
    EXPECT_TRUE(Has(listing, "\r\nShow: ; from Main\r\n")) << listing;
    EXPECT_TRUE(Has(listing, "    JR      NZ,Done\r\n")) << listing;
    EXPECT_FALSE(Has(listing, "Label")) << listing;
    if (trace) {
      EXPECT_TRUE(Has(listing, "\r\nGreeting: ; from Main\r\n    .db     \"Hi\",0\r\n")) << listing;
    }
  }
}

TEST(ModelMap, NamesInEveryLayout) {
  ProgramMap map;
  map.names = {Name("Show", 0x17), Name("Done", 0x1A), Name("Main", 0x02)};
  const struct {
    Layout layout;
    const char* label;
    const char* jump;
  } cases[] = {
      {Layout::kListing, "0017 ------ Show: ; from Main\r\n", "0017 20 01          JR      NZ,Done\r\n"},
      {Layout::kOpcode, "\r\nShow: ; from Main\r\n", "    JR      NZ,Done                    ; 0017 20 01 "},
  };
  for (const auto& c : cases) {
    const ModelRun run = RunModel(kGreeter, true, true, map, c.layout);
    EXPECT_TRUE(Has(run.listing, c.label)) << run.listing;
    EXPECT_TRUE(Has(run.listing, c.jump)) << run.listing;
  }
}

// A name where the model has no label makes one, and takes no number from
// the labels the model found; a named label keeps its number.
TEST(ModelMap, ANameMakesALabelAndRenumbersNothing) {
  ProgramMap map;
  map.names = {Name("Pad", 0x13), Name("Show", 0x17)};
  const ModelRun run = RunModel(kGreeter, true, true, map);
  ASSERT_EQ(run.result.status, RunStatus::kCompleted);
  EXPECT_TRUE(Has(run.listing, "\r\nPad:\r\n    .db     $ff\r\n")) << run.listing;
  EXPECT_TRUE(Has(run.listing, "    JR      NZ,Label2\r\n")) << run.listing;
  EXPECT_TRUE(Has(run.listing, "    LD      DE,Data0\r\n")) << run.listing;
}

// A raw image's word tables and absolute jumps are named too.
TEST(ModelMap, NamesInWordsOfARawImage) {
  // JP $0006 / .dw $0006 / RET at 6
  const Bytes image = {0xC3, 0x06, 0x00, 0x06, 0x00, 0x00, 0xC9};
  ProgramMap map;
  map.names = {Name("Finish", 0x06)};
  map.blocks = {Block(3, 5, BlockType::kPointers, "Table")};
  const ModelRun run = RunModel(image, false, true, map);
  ASSERT_EQ(run.result.status, RunStatus::kCompleted);
  EXPECT_TRUE(Has(run.listing, "    JP      Finish\r\n")) << run.listing;
  EXPECT_TRUE(Has(run.listing, "\r\nTable:\r\n    .dw     Finish\r\n    .db     $00\r\n")) << run.listing;
  // The table's word is not a routine that refers to Finish.
  EXPECT_TRUE(Has(run.listing, "\r\nFinish: ; from Label0\r\n")) << run.listing;
}

TEST(ModelMap, BlocksAreWrittenByTheirType) {
  const struct {
    BlockType type;
    Bytes bytes;
    std::vector<std::string> statements;
  } cases[] = {
      {BlockType::kByteData,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {".db     $01,$02,$03,$04,$05,$06,$07,$08", ".db     $09,$0a"}},
      {BlockType::kWordData, {1, 2, 3, 4, 5}, {".dw     $0201", ".dw     $0403", ".db     $05"}},
      {BlockType::kPointers, {0, 0, 0x34, 0x12}, {".dw     Label0", ".dw     $1234"}},
      {BlockType::kText, {'A', 'B', 10, 'C', '"'}, {".db     \"AB\",10,\"C\",34"}},
      {BlockType::kZeroString, {'H', 'i', 0, 'Y', 'o'}, {".db     \"Hi\",0", ".db     \"Yo\""}},
      {BlockType::kLengthString, {2, 'H', 'i', 9, 'x'}, {".db     2,\"Hi\"", ".db     9,\"x\""}},
      {BlockType::kLengthString, {0, 1, 'A'}, {".db     0", ".db     1,\"A\""}},
  };
  for (const auto& c : cases) {
    Bytes image = {0xC9};  // RET, then the block
    image.insert(image.end(), c.bytes.begin(), c.bytes.end());
    ProgramMap map;
    map.blocks = {Block(1, static_cast<int64_t>(image.size()), c.type)};
    std::string expected = "    RET     \r\n";
    for (const std::string& statement : c.statements) expected += "    " + statement + "\r\n";
    expected += "    .end\r\n";
    for (const bool trace : {true, false}) {
      const ModelRun run = RunModel(image, false, trace, map);
      ASSERT_EQ(run.result.status, RunStatus::kCompleted);
      EXPECT_TRUE(run.listing.ends_with(expected)) << BlockTypeName(c.type) << "\n" << run.listing;
    }
  }
}

TEST(ModelMap, LongStringsAreContinuedOnTextLines) {
  Bytes image = {0xC9, 60};
  for (int i = 0; i < 60; ++i) image.push_back('a');
  image.insert(image.end(), {'b', 'c', 0});
  ProgramMap map;
  map.blocks = {Block(1, 62, BlockType::kLengthString), Block(62, 65, BlockType::kZeroString)};
  const ModelRun run = RunModel(image, false, true, map);
  const std::string a48(48, 'a');
  const std::string a12(12, 'a');
  EXPECT_TRUE(Has(run.listing, "    .db     60,\"" + a48 + "\"\r\n    .db     \"" + a12 +
                                   "\"\r\n    .db     \"bc\",0\r\n"))
      << run.listing;
}

// A label inside a block starts a statement of its own.
TEST(ModelMap, ALabelInsideABlockBreaksItsRows) {
  const Bytes image = {0xC9, 1, 2, 3, 4};
  ProgramMap map;
  map.blocks = {Block(1, 5, BlockType::kByteData)};
  map.names = {Name("Half", 3)};
  const ModelRun run = RunModel(image, false, true, map);
  EXPECT_TRUE(Has(run.listing, "    .db     $01,$02\r\n\r\nHalf:\r\n    .db     $03,$04\r\n"))
      << run.listing;
}

// Blocks override the trace: a code block is code where the trace sees
// data (and the trace follows its jumps), a data block is data where the
// trace or the linear model sees code.
TEST(ModelMap, BlocksOverrideTheModel) {
  // RET / JR +1 / $00 / RET: nothing reaches the JR.
  const Bytes jumps = {0xC9, 0x18, 0x01, 0x00, 0xC9};
  ProgramMap code;
  code.blocks = {Block(1, 3, BlockType::kCode)};
  const ModelRun traced = RunModel(jumps, false, true, code);
  EXPECT_TRUE(Has(traced.listing, "    JR      Label1\r\n    .db     $00\r\n\r\nLabel1:")) << traced.listing;
  EXPECT_TRUE(Has(traced.listing, "\r\n    RET     \r\n    .end")) << traced.listing;

  // LD A,1 / LD A,2 / RET, the second load a block of data.
  const Bytes loads = {0x3E, 0x01, 0x3E, 0x02, 0xC9};
  ProgramMap data;
  data.blocks = {Block(2, 4, BlockType::kByteData)};
  for (const bool trace : {true, false}) {
    const ModelRun run = RunModel(loads, false, trace, data);
    EXPECT_TRUE(Has(run.listing, "    LD      A,$01\r\n    .db     $3e,$02\r\n")) << run.listing;
  }
  // An instruction that would run into a block is data.
  ProgramMap late;
  late.blocks = {Block(3, 4, BlockType::kByteData)};
  const ModelRun linear = RunModel(loads, false, false, late);
  EXPECT_TRUE(Has(linear.listing, "    LD      A,$01\r\n    .db     $3e\r\n    .db     $02\r\n    RET"))
      << linear.listing;
}

TEST(ModelMap, EntriesAreFollowed) {
  const Bytes image = {0xC9, 0x3E, 0x05, 0xC9};
  ProgramMap map;
  map.entries = {{1, Line(1)}};
  const ModelRun run = RunModel(image, false, true, map);
  EXPECT_TRUE(Has(run.listing, "\r\nLabel1: ; entry\r\n    LD      A,$05\r\n    RET     \r\n"))
      << run.listing;
}

TEST(ModelMap, CommentsGoBeforeTheStatementThatHoldsTheirAddress) {
  const Bytes image = {0xC9, 0x3E, 0x05, 0xC9, 'A', 'B', 'C', 'D'};
  ProgramMap map;
  map.entries = {{1, Line(1)}};
  map.comments = {{2, "loads five", Line(2)}, {6, "the \"letters\"", Line(3)}, {2, "and more", Line(4)}};
  const ModelRun run = RunModel(image, false, true, map);
  // Between the blank line in front of the label and the label line.
  EXPECT_TRUE(Has(run.listing, "    RET     \r\n\r\n; loads five\r\n; and more\r\nLabel1: ; entry\r\n"))
      << run.listing;
  map.blocks = {Block(4, 8, BlockType::kWordData)};
  const ModelRun words = RunModel(image, false, true, map);
  EXPECT_TRUE(Has(words.listing, "    .dw     $4241\r\n; the \"letters\"\r\n    .dw     $4443\r\n"))
      << words.listing;
}

// A name for a byte inside an instruction (an operand, or code that the
// map's maker decoded otherwise) is defined by an equate in front of the
// instruction, and names what refers to that byte.
TEST(ModelMap, ANameInsideAnInstructionIsAnEquate) {
  // LD A,$18 / JR $-1 (back into the operand of LD A,$18).
  const Bytes image = {0x3E, 0x18, 0x18, 0xFD};
  ProgramMap map;
  map.names = {Name("Operand", 1)};
  for (const bool trace : {true, false}) {
    for (const Layout layout : {Layout::kPlain, Layout::kListing, Layout::kOpcode}) {
      const ModelRun run = RunModel(image, false, trace, map, layout);
      ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
      EXPECT_TRUE(Has(run.listing, "JR      Operand")) << run.listing;
      const size_t equate = run.listing.find("\r\nOperand = $+1\r\n");
      EXPECT_NE(equate, std::string::npos) << run.listing;
      EXPECT_LT(equate, run.listing.find("LD      A,$18")) << run.listing;
    }
  }
}

// A block of words stays whole words: a label at the second byte of a word
// (a pointer's target, a name of the map's) is an equate before the word,
// one at its first byte a label line as anywhere.
TEST(ModelMap, AWordOfABlockStaysWhole) {
  // LD HL,$0006 / CALL $000a / two words at 6, the first $0009 / RET at $0a
  const Bytes image = {0x21, 0x06, 0x00, 0xCD, 0x0A, 0x00, 0x09, 0x00, 0x00, 0x00, 0xC9};
  const struct {
    BlockType type;
    std::vector<MapName> names;
    const char* words;
  } cases[] = {
      {BlockType::kPointers, {},
       "\r\nPtrs:\r\n    .dw     Data0\r\nData0 = $+1\r\n    .dw     Label0\r\n"},
      {BlockType::kPointers, {Name("Mid", 9), Name("Also", 9)},
       "\r\nPtrs:\r\n    .dw     Mid\r\nMid = $+1\r\nAlso = $+1\r\n    .dw     Label0\r\n"},
      {BlockType::kWordData, {Name("Mid", 9)},
       "\r\nPtrs:\r\n    .dw     $0009\r\nMid = $+1\r\n    .dw     $0000\r\n"},
      {BlockType::kPointers, {Name("Second", 8)},
       "\r\nPtrs:\r\n    .dw     Data0\r\n\r\nSecond:\r\nData0 = $+1\r\n    .dw     Label0\r\n"},
  };
  for (const auto& c : cases) {
    ProgramMap map;
    map.blocks = {Block(6, 0xA, c.type, "Ptrs")};
    map.names = c.names;
    for (const bool trace : {true, false}) {
      const ModelRun run = RunModel(image, false, trace, map);
      ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
      EXPECT_TRUE(Has(run.listing, c.words)) << run.listing;
    }
  }
}

// Several names at one address: a label line each, in the map's order, the
// first in the operands; inside an instruction an equate each.
TEST(ModelMap, SeveralNamesAtOneAddress) {
  // LD A,$18 / JR NZ,$-1 (back into the operand of LD A,$18) / JP 0
  const Bytes image = {0x3E, 0x18, 0x20, 0xFD, 0xC3, 0x00, 0x00};
  ProgramMap map;
  map.names = {Name("Start", 0, 1), Name("Begin", 0, 2), Name("Operand", 1, 3),
               Name("Value", 1, 4)};
  map.names[1].sequence = 1;
  map.names[2].sequence = 2;
  map.names[3].sequence = 3;
  for (const bool trace : {true, false}) {
    const ModelRun run = RunModel(image, false, trace, map);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
    EXPECT_TRUE(Has(run.listing, "\r\nStart: ; from Start\r\nBegin:\r\nOperand = $+1\r\n"
                                 "Value = $+1\r\n    LD      A,$18\r\n"))
        << run.listing;
    EXPECT_TRUE(Has(run.listing, "    JR      NZ,Operand\r\n")) << run.listing;
    EXPECT_TRUE(Has(run.listing, "    JP      Start\r\n")) << run.listing;
  }
}

// Of nested blocks the innermost decides: a pointers block inside a code
// block is words, the code block's bytes around it code.
TEST(ModelMap, TheInnermostBlockDecides) {
  // RET / .dw 0 / RET / RET
  const Bytes image = {0xC9, 0x00, 0x00, 0xC9, 0xC9};
  ProgramMap map;
  map.blocks = {Block(0, 5, BlockType::kCode, "Code"), Block(1, 3, BlockType::kPointers)};
  for (const bool trace : {true, false}) {
    const ModelRun run = RunModel(image, false, trace, map);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
    EXPECT_TRUE(Has(run.listing, "Code: ; entry\r\n    RET     \r\n    .dw     Code\r\n"
                                 "    RET     \r\n    RET     \r\n"))
        << run.listing;
  }
}

TEST(ModelMap, NamesThatDoNotFitTheProgram) {
  // JR $+2 / LD A,5 / RET: labels at 0 and 2 (Label0, Label1).
  const Bytes image = {0x18, 0x00, 0x3E, 0x05, 0xC9};
  const struct {
    std::vector<MapName> names;
    std::vector<MapEntry> entries;
    const char* message;  // empty: the map fits
  } cases[] = {
      {{}, {{1, Line(2)}}, "names.map:2: 0x0001 lies inside the instruction at 0x0000"},
      {{Name("Five", 3, 4)}, {}, ""},
      {{Name("Label1", 0, 3)}, {}, ""},
      {{Name("Data0", 4, 5)}, {}, ""},
      {{Name("Label1", 0, 3), Name("Label0", 2, 4)}, {}, ""},
  };
  for (const auto& c : cases) {
    ProgramMap map;
    map.names = c.names;
    map.entries = c.entries;
    for (const bool trace : {true, false}) {
      const ModelRun run = RunModel(image, false, trace, map);
      if (*c.message == '\0') {
        EXPECT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
      } else {
        EXPECT_EQ(run.result.status, RunStatus::kMapError) << c.message;
        EXPECT_EQ(run.result.message, c.message);
      }
    }
  }
}

// A map that names labels as a listing numbers them (the map written from
// a default listing) keeps its names; the model's own numbers pass them by.
TEST(ModelMap, GivenLabelNumbersArePassedBy) {
  // JR $+2 / LD A,5 / JR $-4: labels at 0 and 2.
  const Bytes image = {0x18, 0x00, 0x3E, 0x05, 0x18, 0xFA};
  ProgramMap map;
  map.names = {Name("Label1", 0, 3)};
  for (const bool trace : {true, false}) {
    const ModelRun run = RunModel(image, false, trace, map);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
    EXPECT_TRUE(Has(run.listing, "\r\nLabel1: ; from Label2\r\n")) << run.listing;
    EXPECT_TRUE(Has(run.listing, "\r\nLabel2: ; from Label1\r\n")) << run.listing;
    EXPECT_TRUE(Has(run.listing, "JR      Label2")) << run.listing;
    EXPECT_TRUE(Has(run.listing, "JR      Label1")) << run.listing;
  }
}

// The description's bytes are not the program's.
TEST(ModelMap, AddressesOutsideTheProgram) {
  ProgramMap beyond;
  beyond.entries = {{0x100, Line(2)}};
  const ModelRun raw = RunModel({0xC9}, false, false, beyond);
  EXPECT_EQ(raw.result.status, RunStatus::kMapError);
  EXPECT_TRUE(raw.result.message.starts_with("names.map:2: 0x0100 is outside the program"))
      << raw.result.message;
  ProgramMap description;
  description.entries = {{0, Line(3)}};
  const ModelRun zshell = RunModel(kGreeter, true, true, description);
  EXPECT_EQ(zshell.result.status, RunStatus::kMapError);
  EXPECT_TRUE(zshell.result.message.starts_with("names.map:3: 0x0000 is outside the program"))
      << zshell.result.message;
  // The model covers the first 64 KiB; the bytes behind are rows of data.
  ProgramMap pastModel;
  pastModel.names = {Name("Late", 0x10010, 4)};
  const ModelRun large = RunModel(Bytes(0x10100, 0), false, false, pastModel);
  EXPECT_EQ(large.result.status, RunStatus::kMapError);
  EXPECT_TRUE(large.result.message.starts_with("names.map:4: 0x10010 is outside the program"))
      << large.result.message;
}

// Past 1 MiB into a raw image, the map's errors write every digit.
TEST(ModelMap, LargeAddressesInTheErrors) {
  constexpr int32_t kStart = 0x123450;
  Bytes image(kStart, 0);
  image.insert(image.end(), {0x18, 0x00, 0x3E, 0x05, 0xC9});  // JR $+2 / LD A,5 / RET
  Options options;
  options.constants = false;
  options.startOffset = kStart;
  options.skipDescription = true;
  ProgramMap map;
  map.entries = {{kStart + 3, Line(4)}};
  const RunResult result = MemoryRun(image).WithOptions(options).WithMap(&map).Run().result;
  EXPECT_EQ(result.status, RunStatus::kMapError);
  EXPECT_EQ(result.message, "names.map:4: 0x123453 lies inside the instruction at 0x123452");
}

// An empty map changes nothing in the traced listing.
TEST(ModelMap, AnEmptyMapLeavesTheTraceAlone) {
  const ProgramMap empty;
  Options options;
  options.trace = true;
  MemoryRun traced = MemoryRun(ZShellFile("T", kGreeter, 0)).WithOptions(options).ZShell();
  std::string listings[2];
  for (int i = 0; i < 2; ++i) {
    const Disassembled run = traced.WithMap(i == 0 ? nullptr : &empty).Run();
    ASSERT_EQ(run.result.status, RunStatus::kCompleted);
    listings[i] = run.listing;
  }
  EXPECT_EQ(listings[0], listings[1]);
}

// A million lines of one kind: names at one address, all of them written
// in the order given; entries, read in whole before the first outside the
// program is the error. (Reading and applying them costs N log N: the
// test's time limit is what would catch a cost of N squared.)
TEST(MapAtScale, AMillionLinesOfAKind) {
  constexpr int kLines = 1'000'000;
  std::string names;
  std::string entries;
  for (int i = 0; i < kLines; ++i) {
    const std::string number = std::to_string(i);
    names.append("N").append(number).append(": equ 0x10\n");
    entries.append("entry ").append(number).append("\n");
  }
  FakeMapFiles files({{"names.map", names}, {"entries.map", entries}});
  ProgramMap named;
  ASSERT_FALSE(ReadMap("names.map", files, named));
  ASSERT_EQ(named.names.size(), size_t{kLines});
  for (const bool trace : {true, false}) {
    const ModelRun run = RunModel(Bytes(0x20, 0xC9), false, trace, named);
    ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
    const size_t first = run.listing.find("\r\nN0:\r\nN1:\r\n");
    const size_t last = run.listing.find("\r\nN999998:\r\nN999999:\r\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
  }
  // LD (IX+5),A over and over, and a million fields lines over them.
  Bytes indexed;
  for (int i = 0; i < 2048; ++i) indexed.insert(indexed.end(), {0xDD, 0x77, 0x05});
  std::string fields = "Offset: const 5\nOther: const 5\n";
  for (int i = 0; i < kLines; ++i) {
    const int first = 3 * (i % 1000);
    fields.append("fields ").append(std::to_string(first)).append(" ");
    fields.append(std::to_string(first + 3 * (1 + i / 1000))).append(i % 2 ? " ix Other\n" : " ix Offset\n");
  }
  FakeMapFiles fieldFiles({{"fields.map", fields}});
  ProgramMap fielded;
  ASSERT_FALSE(ReadMap("fields.map", fieldFiles, fielded));
  const ModelRun fieldRun = RunModel(indexed, false, true, fielded);
  ASSERT_EQ(fieldRun.result.status, RunStatus::kCompleted) << fieldRun.result.message;
  // The last line over an instruction names it: the thousand last lines
  // (Offset and Other in turn, 3000 bytes each from $0000, $0003, ...)
  // decide up to $176d, and nothing past it.
  const auto count = [&](const std::string& statement) {
    size_t n = 0;
    for (size_t at = 0; (at = fieldRun.listing.find(statement, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count("    LD      (IX+Offset),A\r\n"), 500u);
  EXPECT_EQ(count("    LD      (IX+Other),A\r\n"), 1499u);
  EXPECT_EQ(count("    LD      (IX+$05),A\r\n"), 49u);
  EXPECT_TRUE(Has(fieldRun.listing, "    LD      (IX+Offset),A\r\n    LD      (IX+Other),A\r\n"));
  ProgramMap entered;
  ASSERT_FALSE(ReadMap("entries.map", files, entered));
  ASSERT_EQ(entered.entries.size(), size_t{kLines});
  const ModelRun run = RunModel(Bytes(0x20, 0xC9), false, true, entered);
  EXPECT_EQ(run.result.status, RunStatus::kMapError);
  EXPECT_EQ(run.result.message, "entries.map:33: 0x0020 is outside the program (0x0000-0x001f)");
}

// A run of the model over a program in memory (a ZShell program behind
// the description "T",0 at base 2, or a raw image at 0), asking for a
// view, so that its index is kept.
struct Indexed {
  ListingIndex index;
  std::string listing;
};

Indexed IndexOf(const Bytes& program, int64_t base, bool zshell, bool linear, const ProgramMap& map,
                Layout layout = Layout::kPlain) {
  Options options;
  options.constants = true;
  options.constantThreshold = 0;
  options.addressColumn = layout == Layout::kListing;
  options.opcodeColumn = layout == Layout::kOpcode;
  options.trace = !linear;
  options.skipDescription = !zshell;
  EXPECT_EQ(base, zshell ? 2 : 0);
  const Disassembled run = MemoryRun(zshell ? ZShellFile("T", program, 0) : program)
                               .WithOptions(options)
                               .ZShell(zshell)
                               .WithMap(&map)
                               .WithViews({View::kMap})
                               .Run();
  EXPECT_EQ(run.result.status, RunStatus::kCompleted);
  return {run.index, run.listing};
}

// At 2: ROM_CALL(D_ZT_STR) / CALL GET_KEY / CALL $1234 / CALL_($0015) /
// LD HL,$4000 / RET; at $15 RET, at $16 "Hi",0 and $ff.
const Bytes kCaller = {0xCD, 0x09, 0x8C, 0x0B, 0xCD, 0xBE, 0x01, 0xCD, 0x34, 0x12, 0xCD,
                       0x0F, 0x8C, 0x15, 0x00, 0x21, 0x00, 0x40, 0xC9, 0xC9, 'H',  'i',
                       0x00, 0xFF};

TEST(ModelIndex, LabelsCallsDataAndConstants) {
  ProgramMap map;
  map.names = {Name("Greeting", 0x16)};
  map.comments = {{0x15, "the routine", Line(2)}};
  const Indexed run = IndexOf(kCaller, 2, true, false, map);
  const ListingIndex& index = run.index;
  EXPECT_TRUE(index.traced);
  ASSERT_EQ(index.labels.size(), 3u) << run.listing;
  EXPECT_EQ(index.labels[0].address, 2);
  EXPECT_EQ(index.labels[0].name, "Label0");
  EXPECT_TRUE(index.labels[0].routine && index.labels[0].code && !index.labels[0].given);
  EXPECT_EQ(index.labels[1].name, "Label1");
  EXPECT_TRUE(index.labels[1].routine);
  EXPECT_EQ(index.labels[1].referrers, std::vector<int64_t>{12});
  EXPECT_EQ(index.labels[2].name, "Greeting");
  EXPECT_TRUE(index.labels[2].given && !index.labels[2].code && !index.labels[2].routine);

  ASSERT_EQ(index.calls.size(), 4u);
  const struct {
    int64_t from;
    CallKind kind;
    const char* name;
  } calls[] = {{2, CallKind::kRomCall, "D_ZT_STR"},
               {6, CallKind::kRomRoutine, "GET_KEY"},
               {9, CallKind::kOther, "$1234"},
               {12, CallKind::kProgram, "Label1"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(index.calls[i].from, calls[i].from) << i;
    EXPECT_EQ(index.calls[i].kind, calls[i].kind) << i;
    EXPECT_EQ(index.calls[i].targetName, calls[i].name) << i;
  }
  EXPECT_EQ(index.calls[3].target, 0x15);

  ASSERT_EQ(index.dataBlocks.size(), 2u) << run.listing;
  EXPECT_EQ(index.dataBlocks[0].first, 0x16);
  EXPECT_EQ(index.dataBlocks[0].end, 0x19);
  EXPECT_EQ(index.dataBlocks[0].type, BlockType::kZeroString);
  EXPECT_EQ(index.dataBlocks[1].first, 0x19);
  EXPECT_EQ(index.dataBlocks[1].type, BlockType::kByteData);
  EXPECT_FALSE(index.dataBlocks[1].given);

  ASSERT_EQ(index.constants.size(), 1u);
  EXPECT_EQ(index.constants[0].name, "Const0");
  EXPECT_EQ(index.constants[0].value, 0x4000);
}

// Code that nothing reaches starts a routine of its own: the graph draws
// its calls from it, not from the routine in front of it.
TEST(ModelIndex, UnreachedCodeIsARoutine) {
  // At 2: RET; at 3: LD HL,$0000 / LD (CURSOR_ROW),HL / ROM_CALL(CLEARLCD) / RET.
  const Bytes program = {0xC9, 0x21, 0x00, 0x00, 0x22, 0x0C, 0x80, 0xCD, 0x09, 0x8C, 0x08, 0xC9};
  const Indexed run = IndexOf(program, 2, true, false, ProgramMap{});
  ASSERT_EQ(run.index.labels.size(), 2u) << run.listing;
  EXPECT_EQ(run.index.labels[1].address, 3);
  EXPECT_TRUE(run.index.labels[1].routine) << run.listing;
}

TEST(ModelIndex, TheMapsBlocksAsGivenAndFoundRunsBesideThem) {
  // RET, 4 bytes in a block of the map's, then LD A,1 and a byte that
  // starts no instruction in a code block, and a byte behind it.
  const Bytes image = {0xC9, 1, 2, 3, 4, 0x3E, 0x01, 0x3E, 0xFF};
  ProgramMap map;
  MapBlock words = Block(1, 5, BlockType::kWordData, "Words");
  words.lastGiven = true;
  map.blocks = {words, Block(5, 8, BlockType::kCode)};
  const Indexed run = IndexOf(image, 0, false, false, map);
  ASSERT_EQ(run.index.dataBlocks.size(), 3u) << run.listing;
  const IndexedBlock& given = run.index.dataBlocks[0];
  EXPECT_TRUE(given.given && given.labeled && given.lastGiven);
  EXPECT_EQ(given.name, "Words");
  EXPECT_EQ(run.index.dataBlocks[1].type, BlockType::kCode);
  // The byte of the code block that starts no instruction is the block's.
  EXPECT_EQ(run.index.dataBlocks[2].first, 8);
  EXPECT_FALSE(run.index.dataBlocks[2].given);
}

}  // namespace
}  // namespace velkor::test
