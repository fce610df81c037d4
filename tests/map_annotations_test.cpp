// What a map says about single statements: constants, operand lines (by
// expression or base), notes and fields; the expressions' syntax and
// values, the lines' errors, the listing they make, its reassembly and the
// map written back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gnu_as.hpp"
#include "map_support.hpp"
#include "reassembly.hpp"
#include "support.hpp"
#include "velkor/knowledge/operand_expression.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

// One row of the syntax table. Whether value is set decides how written is read: with a value it
// is the text kept for the listing, without one it is the parser's error message.
struct ExpressionCase {
  const char* text;
  std::optional<int64_t> value;  // nothing: an error
  const char* written;           // the listing's text, or the error
};

TEST(OperandExpression, ReadsAsGnuAsDoes) {
  // The mixed rows fix the grouping where it differs from C. "6|1&3" is (6|1)&3 = 7&3 = 3, as &
  // and | share a level and group from the left; C would give 7. "4&1+1" is (4&1)+1 = 1, and
  // "1<<2*3" is (1<<2)*3 = 12.
  const ExpressionCase cases[] = {
      {"$1f", 31, "$1f"},
      {"0x1F", 31, "0x1F"},
      {"%1011", 11, "%1011"},
      {"'o'", 'o', "'o'"},
      {"31", 31, "31"},
      {"017", 15, "$0f"},  // the map's octal; GNU as would read 017 as decimal
      {"rowsize + 2", 0x18, "rowsize+2"},
      {"k_up-1", 3, "k_up-1"},
      {"-1", -1, "-1"},
      {"--1", 1, "--1"},
      {"-2*-3", 6, "-2*-3"},
      {"7-2-1", 4, "7-2-1"},
      {"16/2/2", 4, "16/2/2"},
      {"-7/2", -3, "-7/2"},
      {"(1+2)*3", 9, "(1+2)*3"},
      // Shifts bind as tightly as products, & and | less, + and - least.
      {"1+2<<3", 17, "1+2<<3"},
      {"1<<2*3", 12, "1<<2*3"},
      {"4&1+1", 1, "4&1+1"},
      {"6|1&3", 3, "6|1&3"},
      {"$100>>4|1", 17, "$100>>4|1"},
      {"", std::nullopt, "the expression is empty"},
      {"1+", std::nullopt, "the expression ends where a value is expected"},
      {"(1", std::nullopt, "a ( without its )"},
      {"1)", std::nullopt, "unexpected )"},
      {"1 2", std::nullopt, "unexpected 2"},
      {"*2", std::nullopt, "unexpected * where a value is expected"},
      {"1<2", std::nullopt, "unexpected < (a shift is <<)"},
      {"1%2", std::nullopt, "bad number %2"},
      {"$", std::nullopt, "bad number $"},
      {"12ab", std::nullopt, "bad number 12ab"},
      {"'ab'", std::nullopt, "a character is one in single quotes, as 'o'"},
      {"'''", std::nullopt, "a character in single quotes is printable ASCII other than ' and \\"},
      {"1^2", std::nullopt, "unexpected ^"},
      {"$100000000", std::nullopt, "number $100000000 is past 32 bits"},
  };
  // Values for the two names the table uses: rowsize+2 is 0x16+2 = 0x18 and k_up-1 is 3. Any other
  // name gives nothing, which the evaluator would report as unknown.
  const ExpressionNames names = [](std::string_view name) -> std::optional<int64_t> {
    if (name == "rowsize") return 0x16;
    if (name == "k_up") return 4;
    return std::nullopt;
  };
  for (const ExpressionCase& c : cases) {
    const ExpressionParse parse = ParseOperandExpression(c.text);
    // The error rows fail while parsing, so there is no expression to evaluate and the row ends
    // here.
    if (!c.value) {
      EXPECT_FALSE(parse.expression) << c.text;
      EXPECT_EQ(parse.error, c.written) << c.text;
      continue;
    }
    ASSERT_TRUE(parse.expression) << c.text << ": " << parse.error;
    // The kept text is normalised, not copied: "rowsize + 2" loses its blanks, and the octal 017
    // becomes $0f so that an assembler reads the same value, 15.
    EXPECT_EQ(parse.expression->text, c.written) << c.text;
    const ExpressionValue value = EvaluateOperandExpression(*parse.expression, names);
    EXPECT_EQ(value.value, c.value) << c.text << ": " << value.error;
  }
}

// These expressions parse, and fail when they are evaluated. Names are looked up at that point
// too, so an expression can be read before the constants it uses are known. In "$ffffffff*2" each
// number fits 32 bits; it is the product that does not.
TEST(OperandExpression, ValueErrors) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"width*2", "unknown name width"},
      {"1/(2-2)", "division by zero"},
      {"1<<32", "a shift by 32"},
      {"$ffffffff*2", "a value past 32 bits"},
  };
  for (const auto& c : cases) {
    const ExpressionParse parse = ParseOperandExpression(c.text);
    ASSERT_TRUE(parse.expression) << c.text;
    // This lookup knows no name at all, which is what makes width an unknown name; the other rows
    // use numbers alone.
    const ExpressionValue value =
        EvaluateOperandExpression(*parse.expression, [](std::string_view) { return std::nullopt; });
    EXPECT_FALSE(value.value) << c.text;
    EXPECT_EQ(value.error, c.error) << c.text;
  }
}

// Reads a map from memory under the name m.map, which is why the expected messages start with
// "m.map:" and a line number. The error is overwritten on each call and is empty after success, so
// one variable can serve several reads; the map is returned in either case.
ProgramMap ReadText(const std::string& text, std::optional<MapError>& error) {
  FakeMapFiles files({{"m.map", text}});
  ProgramMap map;
  error = ReadMap("m.map", files, map);
  return map;
}

TEST(MapAnnotations, ReadsEachLine) {
  std::optional<MapError> error;
  const ProgramMap map = ReadText(
      "health: const 4 ; a field\n"
      "operand 0x0006 \"health\" \"10\"\n"
      "operand $10 char\n"
      "note 0x0010 \"the \\\"o\\\"\"\n"
      "fields 0x0002 0x0010 ix health\n",
      error);
  ASSERT_FALSE(error) << error->message;
  const MapAnnotations& a = map.annotations;
  ASSERT_EQ(a.constants.size(), 1u);
  EXPECT_EQ(a.constants[0].value, 4);
  ASSERT_EQ(a.operands.size(), 2u);
  // The quoted texts stay separate items in the order given, so the second one here is the "10".
  EXPECT_EQ(a.operands[0].items.size(), 2u);
  EXPECT_EQ(a.operands[0].items[1].expression.text, "10");
  EXPECT_EQ(a.operands[1].items[0].base, OperandBase::kCharacter);
  ASSERT_EQ(a.notes.size(), 1u);
  // The backslashes before the inner quotes are gone from the stored text; AnnotationLines puts
  // them back below.
  EXPECT_EQ(a.notes[0].text, "the \"o\"");
  ASSERT_EQ(a.fields.size(), 1u);
  EXPECT_EQ(a.fields[0].names, std::vector<std::string>{"health"});
  EXPECT_EQ(a.fields[0].origin.line, 5);
  // The lines as --write-map writes them back.
  EXPECT_EQ(AnnotationLines(a),
            "health: const 0x0004\n"
            "fields 0x0002 0x0010 ix health\n"
            "operand 0x0006 \"health\" \"10\"\n"
            "operand 0x0010 char\n"
            "note 0x0010 \"the \\\"o\\\"\"\n");
  // A file of constants is no z80dasm block file.
  const ProgramMap blocks = ReadText("one: const 1\nbytes: start 0x10 end 0x12 type bytedata\n", error);
  ASSERT_FALSE(error) << error->message;
  ASSERT_EQ(blocks.blocks.size(), 1u);
  EXPECT_FALSE(blocks.blocks[0].z80dasmLabels);
}

// Errors found while reading, before any program is known. A clash of names is reported at the
// later line and names the earlier one, whichever of const and equ came first.
TEST(MapAnnotations, BadLinesAreErrorsAtTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"x: const\n", "m.map:1: const needs a value"},
      {"x: const 0x10000\n", "m.map:1: a constant's value is at most 0xffff"},
      {"HL: const 1\n", "m.map:1: name HL is a register"},
      {"x: const 1\nx: equ 2\n", "m.map:2: x: name already a constant (m.map:1)"},
      {"x: equ 2\nx: const 1\n", "m.map:2: x: name already at 0x0002 (m.map:1)"},
      {"x: const 1\nx: const 2\n", "m.map:2: x: constant already 0x0001 (m.map:1)"},
      {"\noperand 0x10 \"1+\"\n",
       "m.map:2: operand \"1+\": the expression ends where a value is expected"},
      {"operand 0x10 oct\n", "m.map:1: unknown operand base oct (the bases: char, bin, dec, hex)"},
      {"operand 0x10\n",
       "m.map:1: operand needs an address and an expression in double quotes (or char, bin, dec, hex)"},
      {"operand 0x10 \"1\" \"2\" \"3\"\n", "m.map:1: an operand line gives at most two operands"},
      {"note 0x10\n", "m.map:1: note needs an address and a text in double quotes"},
      {"note 0x10 \"a\" b\n", "m.map:1: unexpected text after the note"},
      {"fields 0x10 0x08 ix a\n", "m.map:1: fields end before they start"},
      {"fields 0x10 0x20 hl a\n",
       "m.map:1: fields needs a first address, an end address, ix or iy and the constants' names"},
  };
  for (const auto& c : cases) {
    std::optional<MapError> error;
    ReadText(c.text, error);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->message, c.message) << c.text;
  }
}

// At 2: LD IX,$8100 / LD (IX+4),$0a / LD A,(IX+5) / LD BC,$0018 /
// LD A,$6f / LD A,$b0 / CP $03 / LD HL,$0000 / LD DE,$001d / RET; at $1d
// three words, at $23 "Hello",0, at $29 six bytes.
const Bytes kRecords = {0xDD, 0x21, 0x00, 0x81, 0xDD, 0x36, 0x04, 0x0A, 0xDD, 0x7E, 0x05,
                        0x01, 0x18, 0x00, 0x3E, 0x6F, 0x3E, 0xB0, 0xFE, 0x03, 0x21, 0x00,
                        0x00, 0x11, 0x1D, 0x00, 0xC9, 0x06, 0x01, 0x27, 0x01, 0x49, 0x01,
                        'H',  'e',  'l',  'l',  'o',  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// Expressions here must equal the bytes in kRecords. "$0100+rowsize*2-5" is 0x100+0x2c-5 = 0x127,
// the word 27 01 at 0x1f, and "$0300+2" is the word 02 03 at 0x2a. Health and k_up are both 4, so
// the value alone could not tell which name belongs in a statement. Changing a constant, an
// address or a byte of kRecords means working these out again.
const char* const kRecordsMap =
    "health: const 4\n"
    "speed: const 0x05\n"
    "rowsize: const 0x16\n"
    "k_up: const 4\n"
    "start: equ 0x0000\n"
    "Table: start 0x001d end 0x0023 type worddata\n"
    "fields 0x0002 0x000d ix health speed\n"
    "operand 0x0006 \"health\" \"10\"\n"
    "operand 0x000d \"rowsize + 2\"\n"
    "operand 0x0010 \"'o'\"\n"
    "operand 0x0012 bin\n"
    "operand 0x0014 \"k_up-1\"\n"
    "operand 0x0019 \"Table\"\n"
    "note 0x0010 \"the letter\"\n"
    "operand 0x001f \"$0100+rowsize*2-5\"\n"
    "operand 0x0026 \"'l'\"\n"
    "operand 0x002a \"$0300+2\"\n"
    "note 0x002c \"fourth\"\n"
    "comment 0x002e \"sixth\"\n";

// Holds copies of the texts, because the StringOutputFiles they come from ends with the call that
// fills this.
struct Output {
  RunResult result;
  std::string listing;
  std::string include;
  std::string map;
};

// Runs kRecords under a map with tracing on. The config keeps a pointer to the map, so it must
// live until Run returns. The written map is requested every time, though just the round-trip test
// reads it; with constants set, the constants' definitions go to the include file.
Output Disassemble(const ProgramMap& map, bool constants = false) {
  RunConfig config;
  config.options.trace = true;
  config.options.constants = constants;
  config.zshell = true;
  config.baseName = "OUT";
  config.map = &map;
  config.writeMap = true;
  // The program's first byte lands at address 2, after the title "T" and its zero, so a map
  // address is the index in kRecords plus 2: the LD BC at index 11 is at 0x000d.
  const Bytes input = ZShellFile("T", kRecords, 0);
  MemorySource source(input);
  StringOutputFiles files;
  Console console;
  Output out;
  out.result = velkor::Run(config, source, files, console);
  out.listing = files.listing();
  out.include = files.include();
  out.map = files.view(View::kMap);
  return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MapAnnotations, TheListingWritesWhatTheMapSays) {
  std::optional<MapError> error;
  const ProgramMap map = ReadText(kRecordsMap, error);
  ASSERT_FALSE(error) << error->message;
  const Output out = Disassemble(map);
  ASSERT_EQ(out.result.status, RunStatus::kCompleted) << out.result.message;
  // Each text carries its line ends, so a match covers the line's end and, where several lines
  // stand in one text, that they follow each other directly. The operand at 0x0026 thus has to cut
  // "Hello" at its second l, into "Hel", 'l' and "o",0.
  for (const char* line : {
           "\r\nhealth = $0004\r\n", "\r\nrowsize = $0016\r\n",
           "    LD      (IX+health),10\r\n", "    LD      A,(IX+speed)\r\n",
           "    LD      BC,rowsize+2\r\n", "    LD      A,'o' ; the letter\r\n",
           "    LD      A,%10110000\r\n", "    CP      k_up-1\r\n",
           // A small value is a number: the map's name for it renames nothing.
           "    LD      HL,$0000\r\n", "    LD      DE,Table\r\n",
           "    .dw     $0106\r\n    .dw     $0100+rowsize*2-5\r\n    .dw     $0149\r\n",
           // Each operand line, note and comment in data starts a row.
           "    .db     \"Hel\"\r\n    .db     'l'\r\n    .db     \"o\",0\r\n",
           // A value too wide for the byte there is the word that starts there.
           "    .db     $01\r\n    .dw     $0300+2\r\n    .db     $04,$05 ; fourth\r\n; sixth\r\n"
           "    .db     $06\r\n",
       }) {
    EXPECT_TRUE(Has(out.listing, line)) << line << "\n" << out.listing;
  }
  // With an include file the constants are defined there.
  const Output included = Disassemble(map, true);
  // The two checks belong together: the constant has to be in the include file and gone from the
  // listing, or an assembler would meet it twice or not at all.
  EXPECT_TRUE(Has(included.include, "speed = $0005")) << included.include;
  EXPECT_FALSE(Has(included.listing, "speed = ")) << included.listing;
}

// Takes the map that the first run wrote, reads it as input and runs again. Comparing the second
// map with the first as well as the listings shows that writing has settled: another round would
// change nothing.
TEST(MapAnnotations, WrittenBackTheMapGivesTheSameListing) {
  std::optional<MapError> error;
  const ProgramMap map = ReadText(kRecordsMap, error);
  ASSERT_FALSE(error);
  const Output first = Disassemble(map);
  ASSERT_EQ(first.result.status, RunStatus::kCompleted);
  const ProgramMap written = ReadText(first.map, error);
  ASSERT_FALSE(error) << error->message << "\n" << first.map;
  const Output again = Disassemble(written);
  EXPECT_EQ(again.listing, first.listing);
  EXPECT_EQ(again.map, first.map);
  // A map given twice gives each of these lines once.
  FakeMapFiles files({{"m.map", std::string(kRecordsMap)}});
  // ReadMap adds to the map it is given, so both reads go into the same one. A line that repeats
  // an earlier one exactly is neither an error nor a second entry.
  ProgramMap twice;
  ASSERT_FALSE(ReadMap("m.map", files, twice));
  ASSERT_FALSE(ReadMap("m.map", files, twice));
  EXPECT_EQ(AnnotationLines(twice.annotations), AnnotationLines(map.annotations));
}

TEST(MapAnnotations, TheListingAssemblesBack) {
  VELKOR_REQUIRE_GNU_AS();
  std::optional<MapError> error;
  const ProgramMap map = ReadText(kRecordsMap, error);
  ASSERT_FALSE(error);
  // Both settings are assembled because the definitions come from different places: the listing
  // itself, or OUT.INC.
  for (const bool constants : {false, true}) {
    const Output out = Disassemble(map, constants);
    MapSettings settings;
    settings.platformInclude = VELKOR_SOURCE_DIR "/tools/ti-85.inc";
    // Serves OUT.INC from the run's own result, so nothing has to be written to disk; the name
    // follows from the base name "OUT" set in Disassemble. The lambda refers to out, which lives
    // until the end of this loop pass.
    settings.readInclude = [&out](std::string_view name) -> std::optional<std::string> {
      if (name == "OUT.INC") return out.include;
      return std::nullopt;
    };
    const tools::AssemblyResult result = tools::Assemble(MapListing(out.listing, "OUT.ASM", settings));
    ASSERT_TRUE(result.ok) << result.messages << out.listing;
    // The expected image starts with the title and its zero, the two bytes that put kRecords at
    // address 2.
    Bytes program = {'T', 0};
    program.insert(program.end(), kRecords.begin(), kRecords.end());
    EXPECT_EQ(result.image, program);
  }
}

// These maps read without error and are refused once they are held against the program, so the
// failure comes from the run's status and message. An operand has to match in full: "$103" is
// refused for the byte $03 although its low byte agrees. Repeated operand lines clash by their
// text, so "24" and "$18" conflict although both are 0x18. The range in the messages includes the
// last byte, 0x002e.
TEST(MapAnnotations, LinesThatDoNotFitTheProgramAreErrors) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"rowsize: const 0x15\noperand 0x000d \"rowsize+2\"\n",
       "m.map:2: operand at $000d: rowsize+2 is $0017, the operand is $0018"},
      {"operand 0x0014 \"-1\"\n", "m.map:1: operand at $0014: -1 is -$01, the operand is $03"},
      {"operand 0x0014 \"$103\"\n", "m.map:1: operand at $0014: $103 is $0103, the operand is $03"},
      {"operand 0x000d \"nosuch+1\"\n", "m.map:1: operand at $000d: nosuch+1: unknown name nosuch"},
      {"operand 0x001c hex\n", "m.map:1: operand at $001c: the statement there has no numeric operand"},
      {"operand 0x0003 \"1\"\n", "m.map:1: operand at $0003: inside the instruction at $0002"},
      {"operand 0x000d \"1\" \"2\"\n", "m.map:1: operand at $000d: 2 operands given, the statement has one"},
      {"operand 0x0014 char\n",
       "m.map:1: operand at $0014: $03 is no printable character (other than ' and \\)"},
      {"operand 0x0100 \"1\"\n", "m.map:1: operand at $0100: 0x0100 is outside the program (0x0002-0x002e)"},
      {"operand 0x0029 \"1\" \"2\"\n", "m.map:1: operand at $0029: a data item takes one operand"},
      {"operand 0x000d \"24\"\noperand 0x000d \"$18\"\noperand 0x000d \"24\"\n",
       "m.map:2: operand at $000d: already given (m.map:1)"},
      {"note 0x0100 \"x\"\n", "m.map:1: 0x0100 is outside the program (0x0002-0x002e)"},
      {"one: const 1\nfields 0x000d 0x0016 ix one\n",
       "m.map:2: fields 0x000d-0x0016: no instruction there uses (IX+d)"},
      {"fields 0x0002 0x000d iy one\n", "m.map:1: fields 0x0002-0x000d: one is no constant of the map's"},
      {"big: const 0x100\nfields 0x0002 0x000d ix big\n",
       "m.map:2: fields 0x0002-0x000d: field big is $0100, past a displacement"},
  };
  for (const auto& c : cases) {
    std::optional<MapError> error;
    const ProgramMap map = ReadText(c.text, error);
    // A read error here would mean that the row belongs in the table of bad lines above.
    ASSERT_FALSE(error) << c.text << error->message;
    const Output out = Disassemble(map);
    EXPECT_EQ(out.result.status, RunStatus::kMapError) << c.text;
    EXPECT_EQ(out.result.message, c.message) << c.text;
  }
}

// BIT, SET and RES: the bit number is the first number, before a
// displacement. A relative target takes an expression or hex.
TEST(MapAnnotations, BitNumbersAndTargets) {
  // At 2: BIT 3,E / SET 1,(IX+5) / SET 3,(IY+5) / JR $+2 / RET.
  const Bytes program = {0xCB, 0x5B, 0xDD, 0xCB, 0x05, 0xCE, 0xFD, 0xCB, 0x05, 0xDE, 0x18, 0x00, 0xC9};
  // A null error means the run completes and the listing holds every text in lines; otherwise the
  // message must match and lines is empty. In the first row the lone "soundbit" at 0x0008 goes to
  // the bit number, and the displacement keeps the name textFlags. The jump at 0x000c has
  // displacement 0, so its target is 0x000c+2 = $000e, the RET.
  const struct {
    const char* map;
    std::vector<std::string> lines;
    const char* error;
  } cases[] = {
      {"soundbit: const 3\none: const 1\nspeed: const 5\n"
       "operand 0x0002 \"soundbit\"\noperand 0x0004 \"one\" \"speed\"\noperand 0x0008 \"soundbit\"\n",
       {"    BIT     soundbit,E\r\n", "    SET     one,(IX+speed)\r\n",
        "    SET     soundbit,(IY+textFlags)\r\n"},
       nullptr},
      // One number for two writes the bit; a base writes it too.
      {"operand 0x0004 bin\n", {"    SET     %00000001,(IX+$05)\r\n"}, nullptr},
      {"operand 0x0002 \"2\"\n", {}, "m.map:1: operand at $0002: 2 is $02, the operand is $03"},
      // A relative target is written in hex alone.
      {"operand 0x000c hex\n", {"    JR      $000e\r\n"}, nullptr},
      {"operand 0x000c \"Label1\"\n", {"    JR      Label1\r\n"}, nullptr},
      {"operand 0x000c dec\n", {},
       "m.map:1: operand at $000c: a relative jump's or call's target takes no base but hex"},
  };
  for (const auto& c : cases) {
    std::optional<MapError> error;
    const ProgramMap map = ReadText(c.map, error);
    ASSERT_FALSE(error) << error->message;
    // Set up by hand because Disassemble above always runs kRecords. No base name is set and no
    // map is requested, as just the listing and the message are checked.
    RunConfig config;
    config.options.trace = true;
    config.zshell = true;
    config.map = &map;
    const Bytes input = ZShellFile("T", program, 0);
    MemorySource source(input);
    StringOutputFiles files;
    Console console;
    const RunResult result = velkor::Run(config, source, files, console);
    // On an error row the message is the whole check, so the listing is left alone.
    if (c.error != nullptr) {
      EXPECT_EQ(result.message, c.error);
      continue;
    }
    ASSERT_EQ(result.status, RunStatus::kCompleted) << result.message;
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(files.listing(), line)) << line << files.listing();
  }
}

// "size 1" spans the one byte a name in the program labels.
TEST(MapAnnotations, SmallNamesAndSizeOne) {
  // Address 0x0010 is the first byte of the two-byte LD A,$6f, so the size given is smaller than
  // the instruction there. Such a line must not stop the run, and completion is all that is
  // checked.
  std::optional<MapError> error;
  const ProgramMap map = ReadText("width: equ 0x0010 size 1\n", error);
  ASSERT_FALSE(error);
  const Output out = Disassemble(map);
  EXPECT_EQ(out.result.status, RunStatus::kCompleted) << out.result.message;
}

}  // namespace
}  // namespace velkor::test
