// The page's overview: the map's constants, fields and notes in the index
// and linked from the lines; the routines with their sizes and callers;
// the memory map drawn as a strip.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "html_links.hpp"
#include "index_support.hpp"
#include "map_support.hpp"
#include "page_support.hpp"
#include "support.hpp"
#include "velkor/output/views/html_page.hpp"

namespace velkor::test {
namespace {

struct Line {
  std::string_view text;
  int64_t address;
};

struct Page {
  PageKnowledge knowledge;
  ListingIndex index;
  std::string listing;
  std::vector<LineFacts> facts;

  std::string Written() const {
    return PageOf(knowledge, listing, facts, std::numeric_limits<size_t>::max(), &index);
  }
};

Page MakePage(std::initializer_list<Line> lines) {
  Page page;
  for (const Line& line : lines) {
    page.listing += line.text;
    page.listing += "\r\n";
    // a label line ("Start:") defines the name before its colon
    const size_t colon = line.text.find(':');
    const bool label = !line.text.empty() && line.text[0] != ' ' && colon != std::string_view::npos;
    page.facts.push_back(Facts(line.address, label ? static_cast<uint16_t>(colon) : uint16_t{0}));
  }
  return page;
}

std::string_view After(std::string_view page, std::string_view mark) {
  const size_t at = page.find(mark);
  return at == std::string_view::npos ? std::string_view() : page.substr(at);
}

// A record walked through IX: its fields and a row size are the map's
// constants. A constant named "index" gets no id of the page's own, and a
// label named like a constant stays the label.
Page RecordPage() {
  Page page = MakePage({
      {"Start:", 0x10},
      {"    LD      BC,rowsize+2", 0x10},
      {"    LD      A,(IX+health) ; the ship's & <life>", 0x13},
      {"    LD      (IX+index),A", 0x16},
      {"    CALL    speed", 0x19},
      {"    LD      HL,Const1", 0x1c},
      {"    RET     ", 0x1f},
      {"speed:", 0x20},
      {"    RET     ", 0x20},
  });
  page.knowledge.labels = {Label(0x10, "Start", {}), Label(0x20, "speed", {0x19})};
  page.knowledge.labels[0].routine = page.knowledge.labels[1].routine = true;
  page.knowledge.constantValues = {0x0001, 0x0002, 0x0003};
  page.knowledge.constants = {{"rowsize", 0x18}, {"health", 4}, {"index", 5}, {"speed", 6}};
  page.index.firstAddress = 0x10;
  page.index.endAddress = 0x21;
  page.index.labels = page.knowledge.labels;
  page.index.annotations.fields = {{0x13, 0x19, false, {"index", "health"}, {}}};
  page.index.annotations.notes = {{0x13, "the ship's & <life>", {}}};
  return page;
}

TEST(HtmlPageIndex, ConstantsLinkToTheirValuesInTheIndex) {
  const std::string page = RecordPage().Written();
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  for (const std::string_view part :
       {"BC,<a class=\"n\" href=\"#c-rowsize\" title=\"$0018\">rowsize</a>+2",
        "(IX+<a class=\"n\" href=\"#c-health\" title=\"$0004\">health</a>)",
        "(IX+<a class=\"n\" href=\"#c-index\" title=\"$0005\">index</a>)",
        "CALL    <a href=\"#speed\">speed</a>",
        "HL,<a class=\"n\" href=\"#c-Const1\" title=\"$0002\">Const1</a>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  const std::string_view constants = After(page, "<h3>Constants</h3>");
  for (const std::string_view part :
       {"<li id=\"c-rowsize\">rowsize = $0018 <span class=\"addr\">24</span></li>\n"
        "<li id=\"c-health\">health = $0004 <span class=\"addr\">4</span></li>\n"
        "<li id=\"c-index\">index = $0005 <span class=\"addr\">5</span></li>\n"
        "<li id=\"c-speed\">speed = $0006 <span class=\"addr\">6</span></li>\n"
        "<li id=\"c-Const1\">Const1 = $0002 <span class=\"addr\">2</span></li>\n</ul>"}) {
    EXPECT_NE(constants.find(part), std::string_view::npos) << constants;
  }
  // a ConstN that no line names is not listed
  EXPECT_EQ(constants.find("Const0"), std::string_view::npos);
}

TEST(HtmlPageIndex, FieldsAndNotesLinkToTheirLines) {
  const std::string page = RecordPage().Written();
  // the note stands on its statement's line, as the listing writes it
  EXPECT_NE(page.find("<span id=\"a0013\">    LD      A,(IX+<a class=\"n\" href=\"#c-health\" "
                      "title=\"$0004\">health</a>) <span class=\"c\">; the ship's &amp; &lt;life&gt;"),
            std::string::npos)
      << page;
  // the fields by their displacements, each with it
  EXPECT_NE(page.find("<h3>Fields</h3>\n<ul class=\"notes\">\n<li><a href=\"#a0013\">$0013-$0018</a> "
                      "IX: <a class=\"n\" href=\"#c-health\" title=\"$0004\">health</a> +4, "
                      "<a class=\"n\" href=\"#c-index\" title=\"$0005\">index</a> +5</li>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<h3>Notes</h3>\n<ul class=\"notes\">\n<li><a href=\"#a0013\">Start+3</a> "
                      "<span class=\"addr\">$0013</span> <span class=\"c\">; the ship's &amp; "
                      "&lt;life&gt;</span></li>"),
            std::string::npos)
      << page;
}

// Routines run up to the next routine or the end of their code; a call is
// counted by its caller's routine and by its statements, a jump through a
// table as a caller of its own.
TEST(HtmlPageIndex, RoutinesWithTheirSizesAndCallers) {
  Page page = MakePage({
      {"Main:", 0x10},
      {"    CALL    Draw", 0x10},
      {"    CALL    Draw", 0x13},
      {"    JP      (HL)", 0x16},
      {"Draw:", 0x17},
      {"    RET     ", 0x17},
      {"Tail:", 0x18},
      {"    CALL    Draw", 0x18},
      {"    RET     ", 0x1b},
      {"Table:", 0x1c},
      {"    .dw     Tail", 0x1c},
  });
  page.knowledge.labels = {Label(0x10, "Main", {}), Label(0x17, "Draw", {0x10, 0x13, 0x18}),
                           Label(0x18, "Tail", {0x1c}), Label(0x1c, "Table", {}, false)};
  for (size_t i = 0; i < 3; ++i) page.knowledge.labels[i].routine = true;
  page.index.firstAddress = 0x10;
  page.index.endAddress = 0x1e;
  page.index.labels = page.knowledge.labels;
  page.index.dataBlocks = {{0x1c, 0x1e, BlockType::kWordData, false, {}, false, false}};
  page.index.calls = {{0x10, 0x17, CallKind::kProgram, "Draw", 2},
                      {0x18, 0x17, CallKind::kProgram, "Draw", 1},
                      {0x16, 0x18, CallKind::kTable, "Tail", 1},
                      {0x12, 0x4a, CallKind::kRomCall, "CLEARLCD", 1}};
  const std::string page_ = page.Written();
  EXPECT_EQ(LinkProblems(page_), std::vector<std::string>{});
  const std::string_view table = After(page_, "<table class=\"routines\">");
  EXPECT_TRUE(table.starts_with(
      "<table class=\"routines\">\n<thead><tr><th>routine</th><th>address</th><th>bytes</th>"
      "<th>callers</th><th>calls</th></tr></thead>\n<tbody>\n"
      "<tr><td><a href=\"#Main\">Main</a></td><td class=\"addr\">$0010</td><td class=\"n\">7</td>"
      "<td class=\"n\">0</td><td class=\"n\">0</td></tr>\n"
      "<tr><td><a href=\"#Draw\">Draw</a></td><td class=\"addr\">$0017</td><td class=\"n\">1</td>"
      "<td class=\"n\">2</td><td class=\"n\">3</td></tr>\n"
      "<tr><td><a href=\"#Tail\">Tail</a></td><td class=\"addr\">$0018</td><td class=\"n\">4</td>"
      "<td class=\"n\">1</td><td class=\"n\">1</td></tr>\n</tbody>\n</table>\n"))
      << table;
  // the script that sorts them comes once, after the index, and loads nothing
  const std::string_view script = After(page_, "</nav>\n<script>\n");
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(page_.find("<script"), page_.rfind("<script"));
  EXPECT_EQ(script.substr(0, script.find("</script>")).find("src"), std::string_view::npos);
}

TEST(HtmlPageIndex, NoRoutinesNoScript) {
  Page page = MakePage({{"Data:", 0x10}, {"    .db     $01", 0x10}});
  page.knowledge.labels = {Label(0x10, "Data", {}, false)};
  page.index.firstAddress = 0x10;
  page.index.endAddress = 0x11;
  page.index.labels = page.knowledge.labels;
  page.index.dataBlocks = {{0x10, 0x11, BlockType::kByteData, false, {}, false, false}};
  EXPECT_EQ(page.Written().find("<script"), std::string::npos);
}

// The strip: every stretch as wide as its bytes, coloured by its kind and
// linked to its first line, or to the first line inside it, or to the last
// line before it.
TEST(HtmlPageIndex, MemoryMapStrip) {
  Page page = MakePage({
      {"Start:", 0x10},
      {"    JR      Start", 0x10},
      {"    .db     $00,$01,$02,$03", 0x12},
      {"    .db     \"Hi\",0", 0x16},
      {"Dead:", 0x19},
      {"    RET     ", 0x19},
  });
  page.knowledge.labels = {Label(0x10, "Start", {0x10}), Label(0x19, "Dead", {})};
  page.knowledge.labels[0].routine = true;
  page.knowledge.labels[1].unreached = true;
  page.index.firstAddress = 0x10;
  page.index.endAddress = 0x1a;
  page.index.labels = page.knowledge.labels;
  // blocks that start inside the row of bytes: the data's link goes back to
  // the row, the string's on to its line
  page.index.dataBlocks = {{0x13, 0x15, BlockType::kByteData, false, {}, false, false},
                           {0x15, 0x19, BlockType::kZeroString, false, {}, false, false}};
  const std::string written = page.Written();
  EXPECT_EQ(LinkProblems(written), std::vector<std::string>{});
  const std::string_view strip = After(written, "<div class=\"strip few\">\n");
  EXPECT_TRUE(strip.starts_with(
      "<div class=\"strip few\">\n"
      "<a href=\"#a0010\" class=\"code\" style=\"flex-grow:3\" title=\"code $0010-$0012, 3 bytes: "
      "Start\"></a>\n"
      "<a href=\"#a0012\" class=\"data\" style=\"flex-grow:2\" title=\"data $0013-$0014, 2 bytes\"></a>\n"
      "<a href=\"#a0016\" class=\"strings\" style=\"flex-grow:4\" title=\"strings $0015-$0018, 4 bytes\">"
      "</a>\n"))
      << strip;
  EXPECT_NE(strip.find("<a href=\"#a0019\" class=\"unreached\" style=\"flex-grow:1\" title=\"unreached "
                       "$0019-$0019, 1 byte: Dead\"></a>\n</div>\n<div class=\"scale\"><span>$0010</span>"
                       "<span>$0019</span></div>\n<ul class=\"legend\"><li><span class=\"code\"></span>code</li>"),
            std::string_view::npos)
      << strip;
}

// Past a few hundred stretches the smallest may be narrower than a pixel:
// they no longer keep a width of their own, so the strip fits the window.
TEST(HtmlPageIndex, ManyStretchesShareTheStrip) {
  for (const int64_t count : {256, 257}) {
    Page page = MakePage({{"    .db     $00", 0x10}});
    page.index.firstAddress = 0x10;
    page.index.endAddress = 0x10 + count;
    for (int64_t i = 0; i < count; ++i) {
      page.index.dataBlocks.push_back({0x10 + i, 0x11 + i, i % 2 == 0 ? BlockType::kByteData : BlockType::kText,
                                       false, {}, false, false});
    }
    const std::string written = page.Written();
    EXPECT_EQ(written.find("<div class=\"strip few\">") != std::string::npos, count == 256) << count;
    EXPECT_EQ(LinkProblems(written), std::vector<std::string>{});
  }
}

// A traced run with a map: what the map says reaches the page.
TEST(HtmlPageIndex, OfARunWithAMapOfConstantsFieldsAndNotes) {
  // At 2: LD IX,$8100 / LD A,(IX+4) / LD (IX+5),A / LD BC,$0018 / RET
  const Bytes code = {0xDD, 0x21, 0x00, 0x81, 0xDD, 0x7E, 0x04, 0xDD, 0x77, 0x05, 0x01, 0x18, 0x00, 0xC9};
  FakeMapFiles files(std::map<std::string, std::string>{
      {"m.map",
       "health: const 4\nspeed: const 5\nrowsize: const 0x18\n"
       "fields 0x0002 0x000f ix health speed\noperand 0x000c \"rowsize\"\n"
       "note 0x0009 \"the pace\"\n"}});
  ProgramMap map;
  ASSERT_FALSE(ReadMap("m.map", files, map));
  Options options;
  options.trace = true;
  const Disassembled run = MemoryRun(ZShellFile("T", code, 0))
                               .WithOptions(options)
                               .ZShell()
                               .BaseName("OUT")
                               .WithMap(&map)
                               .WithViews({View::kHtml})
                               .Run();
  ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
  const std::string& page = run.view(View::kHtml);
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  for (const std::string_view part :
       {"A,(IX+<a class=\"n\" href=\"#c-health\" title=\"$0004\">health</a>)",
        "(IX+<a class=\"n\" href=\"#c-speed\" title=\"$0005\">speed</a>),A <span class=\"c\">; the pace</span>",
        "BC,<a class=\"n\" href=\"#c-rowsize\" title=\"$0018\">rowsize</a>",
        "<li id=\"c-health\">health = $0004 <span class=\"addr\">4</span></li>",
        "<li id=\"c-rowsize\">rowsize = $0018 <span class=\"addr\">24</span></li>",
        "<h3>Fields</h3>\n<ul class=\"notes\">\n<li><a href=\"#a0002\">$0002-$000e</a> IX: ",
        "<h3>Notes</h3>\n<ul class=\"notes\">\n<li><a href=\"#a0009\">"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << run.listing << page;
  }
}

}  // namespace
}  // namespace velkor::test
