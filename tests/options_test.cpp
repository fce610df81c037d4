#include "velkor/core/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkor {
namespace {

// Drops the warnings, for tests that look only at the values. The vector copies the views and not
// their characters, so the texts passed in must live until the call returns.
Options Parse(std::initializer_list<std::string_view> parameters) {
  const std::vector<std::string_view> v(parameters);
  return ParseOptionsWithWarnings(v).options;
}

// Puts the fields into one line, so that a single EXPECT_EQ compares them together and a failure
// shows each by name. Flags print as 0 or 1. A new field that a letter can set must be added here,
// or the tables will not notice it. trace, allInstructions and origin are not in the line; their
// tests read them directly.
std::string Describe(const Options& o) {
  return "addressColumn=" + std::to_string(o.addressColumn) +
         " opcodeColumn=" + std::to_string(o.opcodeColumn) +
         " skipDescription=" + std::to_string(o.skipDescription) +
         " dataLabels=" + std::to_string(o.dataLabels) +
         " constants=" + std::to_string(o.constants) +
         " startOffset=" + std::to_string(o.startOffset) +
         " endOffset=" + std::to_string(o.endOffset) +
         " constantThreshold=" + std::to_string(o.constantThreshold);
}

// Builds the expected options from the defaults with a few changes.
struct Expect {
  Options o;
  // The assignment binds tighter than the comma, so each setter changes o first and then returns
  // the object for the next call. A case ends in .o, which copies the Options out while the
  // temporary Expect still exists.
  Expect& AddressColumn() { return o.addressColumn = true, *this; }
  Expect& OpcodeColumn() { return o.opcodeColumn = true, *this; }
  Expect& SkipDescription() { return o.skipDescription = true, *this; }
  Expect& Data() { return o.dataLabels = true, *this; }
  Expect& NoConstants() { return o.constants = false, *this; }
  // Meant for offsets other than 0: /S0 leaves the description on, so its row expects a plain
  // Expect().
  Expect& Start(int32_t v) {
    return o.startOffset = v, o.skipDescription = true, *this;
  }  // S implies D
  Expect& End(int32_t v) { return o.endOffset = v, *this; }
  // Takes the threshold as stored, not the number typed: the row for /C3 expects Threshold(4).
  Expect& Threshold(uint16_t v) { return o.constantThreshold = v, *this; }
};

struct OptionCase {
  std::vector<std::string_view> parameters;
  Options expected;
};

// S and E values are signed 32-bit numbers, so 0xFFFFFFFF becomes -1, which still counts as a
// start offset. In 0x381G the digits go in pairs: 38 is kept, while 1G is invalid as a whole and
// counts 0, so the 1 is lost too and 0x3800 remains. Whether S implies D depends on the offset
// left after the last parameter, not on an S having been seen.
TEST(ParseOptionsWithWarnings, Table) {
  // C is the one value where wrapping matters: 65534 + 1 just fits as 65535, 65535 + 1 wraps to 0,
  // and 65536 + 1 wraps to 1. Negative values follow the same sum, so -2 gives 65535 and -1 gives
  // 0.
  const OptionCase cases[] = {
      // the letters without a value, with or without one prefix character
      {{"/L"}, Expect().AddressColumn().o},
      {{"-l"}, Expect().AddressColumn().o},
      {{"L"}, Expect().AddressColumn().o},
      {{"LIST"}, Expect().AddressColumn().o},
      {{"//L"}, Expect().o},
      {{"--L"}, Expect().o},
      {{"-/L"}, Expect().o},
      {{"/"}, Expect().o},
      {{"-"}, Expect().o},
      {{""}, Expect().o},
      {{"/X"}, Expect().o},
      {{"/O"}, Expect().OpcodeColumn().o},
      {{"/D"}, Expect().SkipDescription().o},
      {{"/r"}, Expect().Data().o},
      {{"/N"}, Expect().NoConstants().o},
      {{"NOPE"}, Expect().NoConstants().o},
      // L wins over O whichever comes first
      {{"/O", "/L"}, Expect().AddressColumn().o},
      {{"/L", "/O"}, Expect().AddressColumn().o},
      // start and end offsets: 0X hex, $ hex or decimal; 0 and bad text are no option
      {{"/S0x38"}, Expect().Start(56).o},
      {{"/S0X38"}, Expect().Start(56).o},
      {{"/S$38"}, Expect().Start(56).o},
      {{"/S56"}, Expect().Start(56).o},
      {{"/s0x381G"}, Expect().Start(0x3800).o},  // an invalid byte counts 0
      {{"/Sxyz"}, Expect().o},
      {{"/S0"}, Expect().o},
      {{"/S"}, Expect().o},
      {{"/S 56"}, Expect().Start(56).o},
      {{"/S56 "}, Expect().o},
      {{"/S0x"}, Expect().o},
      {{"/S-1"}, Expect().Start(-1).o},  // a negative S is an S
      {{"/S0xFFFFFFFF"}, Expect().Start(-1).o},
      {{"/E0x100"}, Expect().End(256).o},
      {{"/E-$10"}, Expect().End(-16).o},
      {{"/S0x38", "/E0x100", "/D", "/N"}, Expect().Start(0x38).End(0x100).NoConstants().o},
      // later parameters override earlier ones
      {{"/S10", "/S20"}, Expect().Start(20).o},
      {{"/S10", "/S0"}, Expect().o},  // no S left, so no D either
      {{"/E10", "/E0"}, Expect().o},
      {{"/C9", "/C2"}, Expect().Threshold(3).o},
      // the use threshold: the value plus one, cut to 16 bits
      {{"/C0"}, Expect().Threshold(1).o},
      {{"/C"}, Expect().Threshold(1).o},
      {{"/Cxyz"}, Expect().Threshold(1).o},
      {{"/C3"}, Expect().Threshold(4).o},
      {{"/C254"}, Expect().Threshold(255).o},
      {{"C65534"}, Expect().Threshold(65535).o},
      {{"C-2"}, Expect().Threshold(65535).o},
      {{"C65535"}, Expect().Threshold(0).o},
      {{"C-1"}, Expect().Threshold(0).o},
      {{"C65536"}, Expect().Threshold(1).o},
      {{"/C0x10"}, Expect().Threshold(17).o},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The joined parameters name the failing row, since several rows expect the same options.
    for (const auto p : c.parameters) shown += std::string(p) + ' ';
    const Options parsed = ParseOptionsWithWarnings(c.parameters).options;
    EXPECT_EQ(Describe(parsed), Describe(c.expected)) << shown;
  }
}

// What a parameter makes the parse ignore or read as another value than
// typed; the documented forms say nothing.
TEST(ParseOptionsWithWarnings, OneLinePerIgnoredParameter) {
  // Decimal and hex differ at the 32-bit limit: 2147483648 is one above the largest signed value
  // and is read as 0 with a warning, while 0xFFFFFFFF wraps to -1 silently. Of 0x123456789 the
  // first eight digits count, 0x12345678 or 305419896, and the lost 9 causes the warning. A
  // missing value is reported for S and E but not for C. The ending about no offset belongs to S
  // and E values taken as 0; C has none.
  const struct {
    std::string_view parameter;
    std::string_view warning;  // empty: none
  } cases[] = {
      {"/L", ""},
      {"-l", ""},
      {"LIST", ""},  // the rest of a letter without a value is ignored by design
      {"NOPE", ""},
      {"/S0", ""},  // the same as no S
      {"/S-1", ""},
      {"/S 56", ""},
      {"/S0xFFFFFFFF", ""},
      {"/E-$10", ""},
      {"/C", ""},  // documented: the threshold of C0
      {"/C65536", ""},
      {"/Q", "option \"/Q\": Q is not an option letter, ignored"},
      {"x", "option \"x\": x is not an option letter, ignored"},
      {"85", "option \"85\": 8 is not an option letter, ignored"},
      {"//L", "option \"//L\": only one \"/\" or \"-\" may come before the letter, ignored"},
      {"-/l", "option \"-/l\": only one \"/\" or \"-\" may come before the letter, ignored"},
      {"/", "option \"/\": no option letter, ignored"},
      {"-", "option \"-\": no option letter, ignored"},
      {"", "option \"\": no option letter, ignored"},
      {"/Sxyz", "option \"/Sxyz\": \"xyz\" is not a number, taken as 0 (no start offset)"},
      {"/S", "option \"/S\": no value, taken as 0 (no start offset)"},
      {"/S56 ", "option \"/S56 \": \"56 \" is not a number, taken as 0 (no start offset)"},
      {"/S2147483648",
       "option \"/S2147483648\": \"2147483648\" is not a number, taken as 0 (no start offset)"},
      {"/S0x", "option \"/S0x\": \"0x\" is not a number, taken as 0 (no start offset)"},
      // hex after 0x is read in groups of four digits, at most eight of them
      {"/s0x381G", "option \"/s0x381G\": \"0x381G\" is not a number, taken as 14336"},
      {"/S0x123456789",
       "option \"/S0x123456789\": \"0x123456789\" is not a number, taken as 305419896"},
      {"/E0xZZ", "option \"/E0xZZ\": \"0xZZ\" is not a number, taken as 0 (no end offset)"},
      {"-e", "option \"-e\": no value, taken as 0 (no end offset)"},
      {"/Cxyz", "option \"/Cxyz\": \"xyz\" is not a number, taken as 0"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> parameters = {c.parameter};
    const ParsedOptions parsed = ParseOptionsWithWarnings(parameters);
    // Comparing whole vectors also catches a second warning for the same parameter, not just a
    // wrong text.
    std::vector<std::string> expected;
    if (!c.warning.empty()) expected.emplace_back(c.warning);
    EXPECT_EQ(parsed.warnings, expected) << c.parameter;
  }
}

// /L and /D are accepted and leave no entry, so the three warnings stand next to each other. The
// bad value in /Sx is read as 0 and implies nothing: the skipped description comes from /D. //N is
// ignored as a whole, so constants stay on.
TEST(ParseOptionsWithWarnings, InTheOrderOfTheParameters) {
  const std::vector<std::string_view> parameters = {"/Q", "/L", "/Sx", "/D", "//N"};
  const ParsedOptions parsed = ParseOptionsWithWarnings(parameters);
  // An assertion and not an expectation, because the lines below index the vector and must not run
  // on a shorter one.
  ASSERT_EQ(parsed.warnings.size(), 3u);
  EXPECT_TRUE(parsed.warnings[0].starts_with("option \"/Q\""));
  EXPECT_TRUE(parsed.warnings[1].starts_with("option \"/Sx\""));
  EXPECT_TRUE(parsed.warnings[2].starts_with("option \"//N\""));
  EXPECT_EQ(Describe(parsed.options), Describe(Expect().AddressColumn().SkipDescription().o));
}

// States the defaults outright. Expect starts from a default Options as well, so a changed default
// would move both sides of the tables and could pass there. The threshold of 4 is what /C3 would
// set.
TEST(ParseOptionsWithWarnings, DefaultsWithoutParameters) {
  const Options o = Parse({});
  EXPECT_FALSE(o.addressColumn);
  EXPECT_FALSE(o.opcodeColumn);
  EXPECT_FALSE(o.skipDescription);
  EXPECT_FALSE(o.dataLabels);
  EXPECT_TRUE(o.constants);
  EXPECT_EQ(o.startOffset, 0);
  EXPECT_EQ(o.endOffset, 0);
  EXPECT_EQ(o.constantThreshold, 4);
}

// A parameter is a text of at most 255 characters: what lies beyond is cut
// before the value is read.
TEST(ParseOptionsWithWarnings, ParameterCutTo255Characters) {
  // The two characters of /S, 251 zeros and two digits fill the limit exactly. Leading zeros add
  // length without changing a decimal value, so one zero more pushes out the last digit and
  // nothing else.
  const std::string zeros(251, '0');
  const std::string fits = "/S" + zeros + "56";  // 255 characters
  EXPECT_EQ(Parse({fits}).startOffset, 56);
  const std::string beyond = "/S" + zeros + "056";  // the final 6 is cut
  EXPECT_EQ(Parse({beyond}).startOffset, 5);
}

// A leading 0 without X stays decimal, not octal. Unreadable text gives 0, so the result alone
// does not tell it from a typed 0.
TEST(GetValue, HexAfter0XElseStrToInt) {
  EXPECT_EQ(GetValue("0X38"), 56);
  EXPECT_EQ(GetValue("$38"), 56);
  EXPECT_EQ(GetValue("56"), 56);
  EXPECT_EQ(GetValue("0X123456789"), 0x12345678);  // eight digits count
  EXPECT_EQ(GetValue("0XFFFFFFFF"), -1);
  EXPECT_EQ(GetValue("0X"), 0);
  EXPECT_EQ(GetValue("X38"), 0);
  EXPECT_EQ(GetValue("038"), 38);
}

// The known options and one that takes a value, as a later one may.
constexpr LongOption kTestOptions[] = {{"trace", false}, {"all-instructions", false}, {"name", true}};

struct SplitCase {
  std::vector<std::string_view> arguments;
  std::vector<std::string_view> parameters;
  std::vector<std::string> longOptions;  // "name" or "name=value"
  std::string error;
};

// An option that takes a value takes the next argument whatever it looks like, so --name --trace
// yields the value "--trace" and no trace option. Only the first "=" splits, which leaves X=Y
// whole. Names are matched by case: --TRACE is an error with a suggestion, not a use of --trace.
TEST(SplitCommandLine, Table) {
  const SplitCase cases[] = {
      {{"IN", "OUT", "/L"}, {"IN", "OUT", "/L"}, {}, ""},
      // anywhere after the program name, combined with the letters
      {{"IN", "OUT", "--trace", "/L"}, {"IN", "OUT", "/L"}, {"trace"}, ""},
      {{"--all-instructions", "IN", "--trace", "OUT"}, {"IN", "OUT"}, {"all-instructions", "trace"}, ""},
      // a value after "=" or in the next parameter; an empty one is a value
      {{"--name", "X", "IN", "OUT"}, {"IN", "OUT"}, {"name=X"}, ""},
      {{"IN", "--name=X=Y", "OUT"}, {"IN", "OUT"}, {"name=X=Y"}, ""},
      {{"--name=X", "IN"}, {"IN"}, {"name=X"}, ""},
      {{"--name", "--trace"}, {}, {"name=--trace"}, ""},
      // a single dash or a slash keeps a letter option
      {{"IN", "OUT", "-trace", "/-L", "-/L"}, {"IN", "OUT", "-trace", "/-L", "-/L"}, {}, ""},
      // usage errors
      {{"IN", "OUT", "--foo"}, {}, {}, "unknown option --foo"},
      {{"IN", "OUT", "--foo=1"}, {}, {}, "unknown option --foo"},
      {{"IN", "OUT", "--L"}, {}, {}, "unknown option --L"},
      {{"IN", "OUT", "--TRACE"}, {}, {}, "unknown option --TRACE (did you mean --trace?)"},
      {{"IN", "OUT", "--trac"}, {}, {}, "unknown option --trac (did you mean --trace?)"},
      {{"IN", "OUT", "--name="}, {}, {}, "option --name has an empty value"},
      {{"IN", "OUT", "--name", ""}, {}, {}, "option --name has an empty value"},
      {{"--"}, {}, {}, "unknown option --"},
      {{"IN", "OUT", "--name"}, {}, {}, "option --name needs a value"},
      {{"IN", "OUT", "--trace=1"}, {}, {}, "option --trace takes no value"},
  };
  for (const SplitCase& c : cases) {
    // The second argument takes the place of the program's own table, which the calls with one
    // argument use.
    const CommandLine line = SplitCommandLine(c.arguments, kTestOptions);
    std::string context;
    for (const std::string_view a : c.arguments) context += std::string(a) + " ";
    EXPECT_EQ(line.error, c.error) << context;
    // What the split holds beside an error is not checked, so the error rows leave their other
    // columns empty.
    if (!c.error.empty()) continue;
    EXPECT_EQ(line.parameters, c.parameters) << context;
    std::vector<std::string> uses;
    for (const LongOptionUse& use : line.longOptions) {
      std::string text(use.name);
      // A flag is listed by its bare name, and its value is not compared.
      if (use.name == "name") text.append("=").append(use.value);
      uses.push_back(text);
    }
    EXPECT_EQ(uses, c.longOptions) << context;
  }
}

// Uses the program's own table, so a name dropped from it fails here, which the rows with
// kTestOptions would not show.
TEST(SplitCommandLine, KnowsVersionTraceAndAllInstructions) {
  const std::vector<std::string_view> arguments = {"--version", "--trace", "--all-instructions"};
  const CommandLine line = SplitCommandLine(arguments);
  EXPECT_EQ(line.error, "");
  EXPECT_TRUE(line.Has("version") && line.Has("trace") && line.Has("all-instructions"));
  EXPECT_TRUE(SplitCommandLine(std::vector<std::string_view>{"--help"}).Has("help"));
}

// Every --map counts, in order; of a view given twice the later file counts.
TEST(SplitCommandLine, MapsInOrderAndTheLastOfAView) {
  const std::vector<std::string_view> arguments = {
      "--map", "a.map", "IN", "--graph=1.dot", "--map=b.map", "OUT", "--graph", "2.dot", "--html", "p"};
  const CommandLine line = SplitCommandLine(arguments);
  ASSERT_EQ(line.error, "");
  // a.map, 2.dot and p were taken as values by the options before them, so they must not turn up
  // among the parameters.
  EXPECT_EQ(line.parameters, (std::vector<std::string_view>{"IN", "OUT"}));
  EXPECT_EQ(line.Values("map"), (std::vector<std::string_view>{"a.map", "b.map"}));
  EXPECT_EQ(line.LastValue("graph"), "2.dot");
  EXPECT_EQ(line.LastValue("html"), "p");
  // An option that was not given is nullopt here and an empty list from Values. It cannot be mixed
  // up with an empty value, since the split refuses those as an error.
  EXPECT_EQ(line.LastValue("write-map"), std::nullopt);
  EXPECT_TRUE(line.Values("write-map").empty());
  // The option has to stand last to lack a value; with anything behind it, that argument would
  // become the value.
  for (const std::string_view option : {"--map", "--write-map", "--graph", "--html"}) {
    const std::vector<std::string_view> alone = {"IN", "OUT", option};
    EXPECT_EQ(SplitCommandLine(alone).error, "option " + std::string(option) + " needs a value");
  }
}

TEST(ApplyLongOptions, TraceImpliesTheCompleteSet) {
  // Each call starts from a fresh Options, so no case sees what an earlier one set.
  const auto apply = [](std::vector<std::string_view> arguments) {
    Options o;
    ApplyLongOptions(SplitCommandLine(arguments), o);
    return std::pair(o.trace, o.allInstructions);
  };
  EXPECT_EQ(apply({"IN", "OUT"}), std::pair(false, false));
  // The implication runs one way: the complete set alone does not turn on trace.
  EXPECT_EQ(apply({"--all-instructions"}), std::pair(false, true));
  EXPECT_EQ(apply({"--trace"}), std::pair(true, true));
}

// A long option mistyped: the nearest known one, when it is near enough.
TEST(NearestLongOption, Table) {
  // Names are typed without their dashes, and an empty result means no suggestion. Case does not
  // count against a name. A unique beginning is accepted however much is missing: "all" lacks 13
  // characters of all-instructions. Two letters are enough for that, as "ma" shows, but one is
  // not. "tracing" does not begin a known name and is three edits away from trace, which is too
  // far.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"trac", "trace"},        {"tarce", "trace"},  // a letter missing, two swapped
      {"TRACE", "trace"},       {"grpah", "graph"},  {"orign", "origin"},
      {"writemap", "write-map"}, {"htm", "html"},    {"verison", "version"},
      {"all", "all-instructions"},  // a unique beginning
      {"ma", "map"},
      {"foo", ""},              {"L", ""},           {"", ""},
      {"m", ""},  // too short to begin a name
      {"tracing", ""},
  };
  for (const auto& [typed, nearest] : cases) EXPECT_EQ(NearestLongOption(typed), nearest) << typed;
}

TEST(ReadAddress, Table) {
  const std::pair<std::string_view, std::optional<uint16_t>> cases[] = {
      {"0x9000", 0x9000}, {"0X4000", 0x4000}, {"$9000", 0x9000}, {"$ffff", 0xFFFF},
      {"36864", 0x9000},  {"0", 0},           {"65536", std::nullopt}, {"0x10000", std::nullopt},
      {"-1", std::nullopt}, {"9000h", std::nullopt}, {"x", std::nullopt}, {"0x", std::nullopt},
      {"$", std::nullopt},
      // As a map reads its numbers: a leading 0 is octal, no sign, any zeros in front.
      {"010", 8}, {"0177777", 0xFFFF}, {"0200000", std::nullopt}, {"09", std::nullopt},
      {"+5", std::nullopt}, {" 5", std::nullopt}, {"0x0000000000009000", 0x9000},
      {"$000000000000ffff", 0xFFFF}, {"0000000000000000000000", 0}, {"0000000000000000000077", 63},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(ReadAddress(text), address) << text;
}

// The known options' values: the program's own table.
TEST(SplitCommandLine, ValuesOfTheProgramsOptions) {
  // The address is already checked in the split, so a bad --origin shows up as an error before
  // ApplyLongOptions is called. An unknown name is reported as such even when a good address
  // follows it.
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"IN", "OUT", "--map="}, "option --map has an empty value"},
      {{"IN", "OUT", "--html", ""}, "option --html has an empty value"},
      {{"IN", "OUT", "--origin="}, "option --origin has an empty value"},
      {{"IN", "OUT", "--origin", "0x10000"},
       "option --origin: \"0x10000\" is not an address from 0 to $FFFF"},
      {{"IN", "OUT", "--origin=here"}, "option --origin: \"here\" is not an address from 0 to $FFFF"},
      {{"IN", "OUT", "--orign", "0x9000"}, "unknown option --orign (did you mean --origin?)"},
      {{"IN", "OUT", "--origin", "$9000"}, ""},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(SplitCommandLine(arguments).error, error) << arguments.back();
  }
  // Giving --origin twice is no error, and the forms with "=" and with a separate value may be
  // mixed.
  Options o;
  ApplyLongOptions(SplitCommandLine(std::vector<std::string_view>{"--origin=$4000", "--origin", "0x9000"}), o);
  EXPECT_EQ(o.origin, 0x9000);  // the last one counts
}

// A long option typed with one dash: said, and a letter keeps its meaning.
TEST(ParseOptionsWithWarnings, LongOptionWithOneDash) {
  // A single dash leads to the letter options, so the first letter decides: -origin still turns on
  // O and the warning says so, while t is no letter and -trace does nothing. For -map=names.map
  // only the part before "=" is compared with the long names. -t is too short for a suggestion,
  // and /trace gets none because of its slash.
  const struct {
    std::string_view parameter;
    std::string warning;
    bool opcodeColumn;
  } cases[] = {
      {"-trace", "option \"-trace\": ignored; did you mean --trace?", false},
      {"-TRACE", "option \"-TRACE\": ignored; did you mean --trace?", false},
      {"-map=names.map", "option \"-map=names.map\": ignored; did you mean --map?", false},
      {"-origin", "option \"-origin\": read as option O; did you mean --origin?", true},
      {"-t", "option \"-t\": t is not an option letter, ignored", false},
      {"/trace", "option \"/trace\": t is not an option letter, ignored", false},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> parameters = {c.parameter};
    const ParsedOptions parsed = ParseOptionsWithWarnings(parameters);
    EXPECT_EQ(parsed.warnings, std::vector<std::string>{c.warning}) << c.parameter;
    EXPECT_EQ(parsed.options.opcodeColumn, c.opcodeColumn) << c.parameter;
  }
}

// --help's lines: every long option, one line each, its value named.
TEST(LongOptionsUsage, OneLineForEveryLongOption) {
  const std::string usage = LongOptionsUsage();
  // The count catches an extra line or a help text that wraps, and also requires a line end after
  // the last option; the loop below catches an option that is absent.
  EXPECT_EQ(static_cast<size_t>(std::count(usage.begin(), usage.end(), '\n')), kLongOptions.size());
  for (const LongOption& option : kLongOptions) {
    std::string start("  --");
    start.append(option.name);
    if (option.takesValue) start.append(" ").append(option.value);
    // The blank added at the end closes the name, or the name of its value, so a longer word with
    // the same beginning does not count as a match.
    EXPECT_NE(usage.find(start + " "), std::string::npos) << option.name;
    // The search above would also succeed for a line that has nothing after the name, so the help
    // text is checked by itself.
    EXPECT_FALSE(option.help.empty()) << option.name;
  }
}

}  // namespace
}  // namespace velkor
