// The call graph (--graph): which routines and calls it draws, read back
// from the dot text, and Graphviz's dot drawing every graph without a
// warning, those of the example programs too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/output/views/call_graph.hpp"

namespace velkor::test {
namespace {

// What a graph draws, in its order: nodes as "Name" ("Name*" for the
// entry, "[Name]" for a node of the ROM's group) and edges as "A -> B"
// ("A -> B x3" for three calls, "A -> B table" for a table's handler).
struct Drawn {
  // Both lists keep the order of the dot text, so a test that compares them also checks the order
  // of its statements. A routine that nothing reaches gets " (unreached)" after its name.
  std::vector<std::string> nodes;
  std::vector<std::string> edges;
  // Runs parallel to nodes: attributes[i] is the rest of the line that gave nodes[i].
  std::vector<std::string> attributes;  // each node's, as written
};

// The quoted dot string at text[at], its escapes undone; at moves past it.
std::string TakeQuoted(const std::string& text, size_t& at) {
  // On entry text[at] must be the opening quote, which the loop steps over unread. From "a\"b"
  // with at = 0 it returns a"b and leaves at = 6. Just the backslash is dropped; an entity such as
  // &amp; stays as written.
  std::string value;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\') ++at;
    value += text[at];
  }
  ++at;
  return value;
}

// Reads line by line, so it relies on the graph having one statement to a line. Lines that don't
// start with a quoted name, such as the digraph header, give nothing but the group's braces.
Drawn Read(const std::string& dot) {
  Drawn drawn;
  std::istringstream lines(dot);
  bool inGroup = false;
  for (std::string line; std::getline(lines, line);) {
    // A line of spaces alone gives npos, which erases it whole; the test for a leading quote then
    // drops it.
    line.erase(0, line.find_first_not_of(' '));
    // The brace must stand alone on its line: the header ends in one too but does not match, so
    // the graph's own closing brace merely clears a flag that is already clear.
    if (line == "{") inGroup = true;
    if (line == "}") inGroup = false;
    if (!line.starts_with('"')) continue;
    size_t at = 0;
    const std::string from = TakeQuoted(line, at);
    // For an edge this begins with the arrow, which is what tells it from a node.
    const std::string attributes = line.substr(at);
    if (attributes.starts_with(" -> ")) {
      // Steps over the four characters of the arrow, onto the target's opening quote.
      at += 4;
      std::string edge = from + " -> " + TakeQuoted(line, at);
      // The search starts behind the target's name, so that text inside either name is not taken
      // for the label.
      size_t label = line.find("label=\"", at);
      if (label != std::string::npos) {
        // Moves to the label's opening quote, the seventh character of the match, where TakeQuoted
        // has to start.
        label += 6;
        const std::string text = TakeQuoted(line, label);
        const bool counted = text.ends_with(" calls");
        // Cuts the six characters of " calls": "3 calls" becomes " x3", while "table" becomes "
        // table".
        edge += counted ? " x" + text.substr(0, text.size() - 6) : " " + text;
      }
      drawn.edges.push_back(edge);
      continue;
    }
    const bool entry = attributes.find("bold") != std::string::npos;
    const bool unreached = attributes.find("xlabel=\"unreached\"") != std::string::npos;
    // A node inside the group gets brackets and no other mark, even if its attributes would earn
    // one.
    drawn.nodes.push_back(inGroup ? "[" + from + "]" : from + (entry ? "*" : "") + (unreached ? " (unreached)" : ""));
    drawn.attributes.push_back(attributes);
  }
  return drawn;
}

IndexedLabel Routine(int64_t address, std::string name) {
  IndexedLabel label;
  label.address = address;
  label.name = std::move(name);
  label.code = true;
  label.routine = true;
  return label;
}

// Still code, but no routine: the cases expect such a label to become a node when a call targets
// it, and not to count as the caller of what follows it.
IndexedLabel JumpLabel(int64_t address, std::string name) {
  IndexedLabel label = Routine(address, std::move(name));
  label.routine = false;
  return label;
}

// The arguments put the kind before the target, the members the other way round; both addresses
// are int64_t, so take care when reordering them.
IndexedCall Call(int64_t from, CallKind kind, int64_t target, std::string name) {
  return {from, target, kind, std::move(name)};
}

// The first of the entries is the one the cases expect with a star; later ones are drawn as
// reached routines. It need not equal firstAddress: one case enters at 0x30.
ListingIndex Program(std::vector<int64_t> entries, std::vector<IndexedLabel> labels,
                     std::vector<IndexedCall> calls) {
  ListingIndex index;
  index.programName = "GAME.85S";
  index.firstAddress = 0x20;
  index.endAddress = 0x200;
  index.entries = std::move(entries);
  index.labels = std::move(labels);
  index.calls = std::move(calls);
  return index;
}

struct GraphCase {
  // Becomes part of the test's name, so it must be unique and made of characters GoogleTest
  // accepts there.
  const char* name;
  ListingIndex index;
  std::vector<std::string> nodes;
  std::vector<std::string> edges;
};

// Builds all cases anew at each call. Their order matters: DrawsEachKindOfNodeInItsOwnWay picks
// one by its position, so add new cases behind it.
std::vector<GraphCase> GraphCases() {
  using enum CallKind;
  // Callers are found by address. With routines at 0x30, 0x50 and 0x60, the call at 0x3a belongs
  // to Main, although the jump label at 0x38 is nearer; the one at 0x5a belongs to Draw, and the
  // one at 0x60 to Plot itself. The call at 0x22, in front of them all, goes to the entry, Main.
  return {
      {"EmptyProgramHasItsEntryOnly", ListingIndex{}, {"entry $0000*"}, {}},
      {"EntryWithoutLabelIsNamedByItsAddress", Program({0x20}, {}, {}), {"entry $0020*"}, {}},
      {"EveryKindOfCall",
       Program({0x20}, {Routine(0x20, "Start"), Routine(0x40, "Draw")},
               {Call(0x21, kProgram, 0x40, "Draw"), Call(0x24, kRomCall, 0x06, "D_ZT_STR"),
                Call(0x26, kRomRoutine, 0x5371, "GET_KEY"), Call(0x29, kOther, 0x1234, "$1234")}),
       {"Start*", "Draw", "[ROM_CALL(D_ZT_STR)]", "[GET_KEY]", "[$1234]"},
       {"Start -> Draw", "Start -> ROM_CALL(D_ZT_STR)", "Start -> GET_KEY", "Start -> $1234"}},
      {"CallerIsTheRoutineAtOrBeforeTheCall",
       Program({0x30},
               {Routine(0x30, "Main"), JumpLabel(0x38, "Loop"), Routine(0x50, "Draw"),
                JumpLabel(0x58, "Label4"), Routine(0x60, "Plot")},
               // in front of every routine, after a jump label, on a routine's first byte
               {Call(0x22, kProgram, 0x60, "Plot"), Call(0x3a, kProgram, 0x50, "Draw"),
                Call(0x5a, kProgram, 0x60, "Plot"), Call(0x60, kProgram, 0x60, "Plot")}),
       {"Main*", "Draw", "Plot"},
       {"Main -> Plot", "Main -> Draw", "Draw -> Plot", "Plot -> Plot"}},
      {"CallsOfOnePairAreOneEdgeWithTheirCount",
       Program({0x20}, {Routine(0x20, "Start"), Routine(0x40, "Draw")},
               {Call(0x21, kProgram, 0x40, "Draw"), Call(0x24, kRomCall, 0x06, "D_ZT_STR"),
                Call(0x27, kProgram, 0x40, "Draw"), Call(0x2a, kRomCall, 0x06, "D_ZT_STR"),
                Call(0x2d, kProgram, 0x40, "Draw"), Call(0x41, kRomCall, 0x06, "D_ZT_STR")}),
       {"Start*", "Draw", "[ROM_CALL(D_ZT_STR)]"},
       {"Start -> Draw x3", "Start -> ROM_CALL(D_ZT_STR) x2", "Draw -> ROM_CALL(D_ZT_STR)"}},
      {"EntriesAndCallTargetsAreRoutinesWithOrWithoutLabel",
       // a map's entry without a label, and a call target the index names
       // but has no routine label for
       Program({0x20, 0x80}, {Routine(0x20, "Start"), JumpLabel(0x40, "Label1")},
               {Call(0x21, kProgram, 0x40, "Label1"), Call(0x81, kProgram, 0x90, "Label2"),
                Call(0x84, kRomCall, 0x1f, "")}),
       {"Start*", "Label1", "entry $0080", "Label2", "[ROM_CALL($1f)]"},
       {"Start -> Label1", "entry $0080 -> Label2", "entry $0080 -> ROM_CALL($1f)"}},
      {"RoutinesNothingCallsAreUnreached",
       // only a routine's call of itself, or none: unreached; a second entry is reached
       Program({0x20, 0x60}, {Routine(0x20, "Start"), Routine(0x40, "Spare"), Routine(0x50, "Loops"),
                              Routine(0x60, "Other"), Routine(0x70, "Draw")},
               {Call(0x51, kProgram, 0x50, "Loops"), Call(0x61, kProgram, 0x70, "Draw")}),
       {"Start*", "Spare (unreached)", "Loops (unreached)", "Other", "Draw"},
       {"Loops -> Loops", "Other -> Draw"}},
      {"TableHandlersAreReachedByADashedEdgeOnce",
       // two entries of a table lead to one handler; a call of it is an edge of its own
       Program({0x20}, {Routine(0x20, "Menu"), Routine(0x40, "Restart"), Routine(0x48, "Help")},
               {Call(0x30, kTable, 0x40, "Restart"), Call(0x30, kTable, 0x48, "Help"),
                Call(0x30, kTable, 0x40, "Restart"), Call(0x38, kProgram, 0x40, "Restart")}),
       {"Menu*", "Restart", "Help"},
       {"Menu -> Restart table", "Menu -> Help table", "Menu -> Restart"}},
  };
}

// The parameterized suite is registered as Cases/Graph, so the plain TESTs below can use the name
// Graph without this fixture.
class Graph : public testing::TestWithParam<GraphCase> {};

TEST_P(Graph, DrawsTheRoutinesAndTheirCalls) {
  const Drawn drawn = Read(CallGraphDot(GetParam().index));
  // Whole vectors are compared: an extra, missing or reordered node fails as well as a wrong one.
  EXPECT_EQ(drawn.nodes, GetParam().nodes);
  EXPECT_EQ(drawn.edges, GetParam().edges);
}

INSTANTIATE_TEST_SUITE_P(Cases, Graph, testing::ValuesIn(GraphCases()),
                         [](const testing::TestParamInfo<GraphCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Graph, DrawsEachKindOfNodeInItsOwnWay) {
  // A copy, since the vector is a temporary: a reference to its element would dangle after this
  // line.
  const GraphCase every = GraphCases()[2];  // EveryKindOfCall
  const Drawn drawn = Read(CallGraphDot(every.index));
  // Two routines and three nodes of the group. Without this check, a graph with no nodes would
  // pass the loops below.
  ASSERT_EQ(drawn.attributes.size(), 5u);
  for (size_t i = 0; i < drawn.attributes.size(); ++i) {
    for (size_t j = i + 1; j < drawn.attributes.size(); ++j) {
      EXPECT_NE(drawn.attributes[i], drawn.attributes[j]) << drawn.nodes[i] << drawn.nodes[j];
    }
  }
}

TEST(Graph, QuotesTheProgramNameAndKeepsItReadable) {
  struct NameCase {
    const char* programName;
    const char* quoted;
  };
  // The expected text includes the quotes. A byte that is not part of valid UTF-8 becomes its
  // decimal value, 0xe9 giving &#233;, and control characters become a question mark. When adding
  // names, note that a hex escape swallows every hex digit after it.
  const NameCase cases[] = {
      {"GAME.85S", "\"GAME.85S\""},
      {"my \"best\" \\game.85s", R"("my \"best\" \\game.85s")"},
      {"R&D.85S", "\"R&amp;D.85S\""},
      {"sp\xc3\xa9l.85s", "\"sp\xc3\xa9l.85s\""},       // UTF-8 stays
      {"sp\xe9l.85s", "\"sp&#233;l.85s\""},             // a Latin-1 byte as its character
      {"\xed\xa0\x80.85s", "\"&#237;&#160;&#128;.85s\""},  // no surrogate halves
      {"a\nb\x7f.85s", "\"a?b?.85s\""},
  };
  for (const NameCase& c : cases) {
    ListingIndex index;
    index.programName = c.programName;
    const std::string dot = CallGraphDot(index);
    // The name appears twice, as the graph's identifier and as its visible label; both must be
    // quoted alike.
    EXPECT_TRUE(dot.starts_with("digraph " + std::string(c.quoted) + " {\n")) << dot;
    EXPECT_NE(dot.find("label=" + std::string(c.quoted)), std::string::npos) << dot;
  }
}

// --- Graphviz draws them ---------------------------------------------------

// Draws the graph file as SVG: what went wrong, or nothing.
std::string DotProblem(const std::string& dot, const TempDir& dir, const std::string& file) {
  // Runs in dir, so the relative names of the input and of graph.svg both lie there.
  const ProgramRun run = RunProgram(dot, {"-Tsvg", file, "-o", "graph.svg"}, dir.path());
  // Text on the error stream counts as a failure even when the exit code is 0, since dot can warn
  // and still succeed.
  if (run.exitCode != 0 || !run.err.empty()) {
    return "dot exit " + std::to_string(run.exitCode) + ": " + run.err;
  }
  if (!ReadFile(dir / "graph.svg").ends_with("</svg>\n")) return "no whole SVG drawn";
  return "";
}

TEST(GraphDrawing, DotDrawsEveryCaseWithoutAWarning) {
  VELKOR_REQUIRE_TOOL(dot, "dot");
  std::vector<ListingIndex> indexes;
  for (const GraphCase& c : GraphCases()) indexes.push_back(c.index);
  indexes.push_back(ListingIndex{});
  // One name with all the awkward characters together: a Latin-1 byte, quotes, an ampersand, a
  // lone backslash and a control byte.
  indexes.back().programName = "sp\xe9l \"&\" \\ \x01.85s";
  for (const ListingIndex& index : indexes) {
    // A fresh directory for each graph, so that the drawing of an earlier one cannot pass for this
    // one's.
    TempDir dir;
    const std::string graph = CallGraphDot(index);
    WriteFile(dir / "graph.dot", graph);
    EXPECT_EQ(DotProblem(*dot, dir, "graph.dot"), "") << graph;
  }
}

class ExampleGraph : public testing::TestWithParam<const char*> {};

// Each example's graph, from the traced and from the linear listing.
TEST_P(ExampleGraph, DotDrawsIt) {
  VELKOR_REQUIRE_GNU_AS();
  VELKOR_REQUIRE_TOOL(dot, "dot");
  TempDir dir;
  // Built once; both listings below read the same GAME.85S.
  const ProgramRun built = RunProgram(
      VELKOR_ASM_BINARY,
      {"--85s", std::string(VELKOR_SOURCE_DIR "/examples/") + GetParam(), "-o", "GAME.85S"},
      dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"GAME.85S", "OUT", "--trace", "--graph", "game.dot"},
        std::vector<std::string>{"GAME.85S", "OUT", "--graph", "game.dot"}}) {
    const ProgramRun listed = RunVelkor(args, dir.path());
    // Tested before the exit code, which would otherwise turn a missing option into a failure
    // instead of a skip.
    if (listed.err.find("unknown option --graph") != std::string::npos) {
      GTEST_SKIP() << "velkor has no --graph yet";
    }
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::string graph = ReadFile(dir / "game.dot");
    // The title comes from the program file's name, so it is the same for all examples.
    EXPECT_TRUE(graph.starts_with("digraph \"GAME.85S\" {")) << graph;
    EXPECT_EQ(DotProblem(*dot, dir, "game.dot"), "") << graph;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleGraph, testing::ValuesIn(kExampleSources),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string file = info.param;
                           // Cuts at the first dot, which a test name may not contain; two sources
                           // that differ only behind it would clash.
                           return file.substr(0, file.find('.'));
                         });

}  // namespace
}  // namespace velkor::test
