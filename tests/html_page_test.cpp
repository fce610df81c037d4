#include "velkor/output/views/html_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html_links.hpp"
#include "index_support.hpp"
#include "page_support.hpp"
#include "support.hpp"
#include "velkor/knowledge/program_map.hpp"
#include "velkor/platform/name_meanings.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

constexpr int64_t kNone = kNoLineAddress;

// A line of a hand-made listing with what its writer knows of it: the
// length of the name a label line defines, the columns before the
// statement (the listing layout's), where the opcode column starts.
struct Line {
  std::string_view text;
  int64_t address;
  uint16_t definedName = 0;
  uint8_t statement = 0;
  uint8_t opcodeColumn = 0;
};

struct Listing {
  std::string text;
  std::vector<LineFacts> facts;
};

Listing MakeListing(std::initializer_list<Line> lines) {
  Listing listing;
  for (const Line& line : lines) {
    listing.text += line.text;
    listing.text += "\r\n";
    listing.facts.push_back(test::Facts(line.address, line.definedName, line.statement, line.opcodeColumn));
  }
  return listing;
}

// A small traced program in the plain layout: a routine that draws a
// message, names of the TI-85 and ZShell, a constant, strings and comments
// that hold label names and the characters that HTML escapes.
const Listing kProgram = MakeListing({
    {"    #include OUT.INC", kNone},
    {"    #include ti-85.h", kNone},
    {"    .org    0", kNone},
    {"    .db     \"Draw <&> demo\",0", kNone},
    {"", 0x0e},
    {"Start: ; entry", 0x0e, 5},
    {"    ROM_CALL(CLEARLCD)", 0x0e},
    {"    LD      HL,(PROGRAM_ADDR)", 0x12},
    {"    LD      DE,Message", 0x15},
    {"    ADD     HL,DE", 0x18},
    {"    CALL_(Draw)", 0x19},
    {"    LD      BC,Const0", 0x1e},
    {"    RET     ", 0x21},
    {"", 0x22},
    {"Draw: ; from Start", 0x22, 4},
    {"    ROM_CALL(D_ZT_STR)", 0x22},
    {"    CALL    GET_KEY", 0x26},
    {"    CP      $37", 0x29},
    {"    JR      NZ,Draw", 0x2b},
    {"    RET     ", 0x2d},
    {"; a <comment> & Start \"Draw\"", kNone},
    {"Message: ; from Start", 0x2e, 7},
    {"    .db     \"Start & Draw <here>\",0", 0x2e},
    {"    .db     $22 ; '\"' Start", 0x42},
    {"    .end", kNone},
});

PageKnowledge ProgramKnowledge() {
  PageKnowledge knowledge;
  knowledge.programName = "DRAW.85S";
  knowledge.labels = {Label(0x0e, "Start", {}), Label(0x22, "Draw", {0x19, 0x2b}),
                      Label(0x2e, "Message", {0x15}, false)};
  knowledge.constantValues = {0x1234};
  return knowledge;
}

std::string ProgramPage() { return PageOf(ProgramKnowledge(), kProgram.text, kProgram.facts); }

// The listing's part of a page: the index after it links every label too.
std::string_view ListingOf(std::string_view page) { return page.substr(0, page.find("</pre>")); }

size_t Count(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The text of a piece of the page: without its tags, entities replaced.
std::string TextOf(std::string_view html) {
  std::string text;
  bool inTag = false;
  for (const char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  for (const auto& [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                 {"&amp;", "&"}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      text.replace(at, std::string_view(from).size(), to);
    }
  }
  return text;
}

std::string Abbreviation(std::string_view name) {
  return "<abbr title=\"" + std::string(MeaningOf(name)) + "\">" + std::string(name) + "</abbr>";
}

TEST(HtmlPage, EveryLinkResolvesAndNothingComesFromOutside) {
  const std::string page = ProgramPage();
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  for (const std::string_view outside : {"<script", "http", "src=", "url(", "user-select", "content:"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(page.find("<title>DRAW.85S</title>"), std::string::npos);
  EXPECT_NE(page.find("<style>"), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
}

TEST(HtmlPage, LabelLinesAndItemLinesAreAnchors) {
  const std::string page = ProgramPage();
  for (const std::string_view name : {"Start", "Draw", "Message"}) {
    EXPECT_EQ(Count(page, "id=\"" + std::string(name) + "\""), 1u) << name;
  }
  EXPECT_NE(page.find("<span class=\"l\" id=\"Draw\">Draw</span>: "), std::string::npos);
  // The first line of each address: the blank line before a label here.
  for (const int64_t address : {0x0e, 0x12, 0x15, 0x18, 0x19, 0x1e, 0x21, 0x22, 0x26, 0x29, 0x2b,
                                0x2d, 0x2e, 0x42}) {
    char id[16];
    std::snprintf(id, sizeof id, "id=\"a%04x\"", static_cast<unsigned>(address));
    EXPECT_EQ(Count(page, id), 1u) << id;
  }
  EXPECT_EQ(Count(page, "id=\"a"), 14u);
}

// Names in statements and comments link to their label; text in quotes,
// and the label line's own name, do not.
TEST(HtmlPage, LabelNamesLinkOutsideQuotes) {
  const std::string page = ProgramPage();
  const struct {
    std::string_view name;
    size_t links;
  } cases[] = {
      {"Start", 4},    // "; from Start" twice, the comment line, the comment after '"'
      {"Draw", 2},     // CALL_(Draw), JR NZ,Draw
      {"Message", 1},  // LD DE,Message
  };
  for (const auto& c : cases) {
    const std::string link = "<a href=\"#" + std::string(c.name) + "\">" + std::string(c.name) + "</a>";
    EXPECT_EQ(Count(ListingOf(page), link), c.links) << c.name;
  }
  EXPECT_NE(page.find("&quot;Start &amp; Draw &lt;here&gt;&quot;"), std::string::npos);
  EXPECT_NE(page.find("&quot;Draw&quot;"), std::string::npos);
  EXPECT_NE(page.find("'&quot;'"), std::string::npos);
}

TEST(HtmlPage, LabelLinesListTheirReferrersAsLinksBack) {
  const std::string page = ProgramPage();
  EXPECT_NE(page.find("Draw</span>: <span class=\"c\">; from <a href=\"#Start\">Start</a></span>\n"
                      "<span class=\"r\">    ; used at "
                      "<a href=\"#a0019\" title=\"$0019\">Start+11</a>, "
                      "<a href=\"#a002b\" title=\"$002b\">Draw+9</a>\n</span>"),
            std::string::npos);
  EXPECT_NE(page.find("; used at <a href=\"#a0015\" title=\"$0015\">Start+7</a>\n</span>"),
            std::string::npos);
  // Start has no referrer: no list.
  EXPECT_EQ(Count(page, "; used at"), 2u);
}

TEST(HtmlPage, PlatformNamesAndConstantsCarryTheirMeaning) {
  const std::string page = ProgramPage();
  for (const std::string_view name : {"ROM_CALL", "CLEARLCD", "PROGRAM_ADDR", "CALL_", "D_ZT_STR",
                                      "GET_KEY"}) {
    EXPECT_FALSE(MeaningOf(name).empty()) << name;
    EXPECT_NE(page.find(Abbreviation(name)), std::string::npos) << name;
  }
  EXPECT_NE(page.find("<a class=\"n\" href=\"#c-Const0\" title=\"$1234\">Const0</a>"), std::string::npos);
}

TEST(HtmlPage, TextIsEscaped) {
  const std::string page = ProgramPage();
  EXPECT_NE(page.find("<span class=\"s\">&quot;Draw &lt;&amp;&gt; demo&quot;</span>,0"),
            std::string::npos);
  EXPECT_NE(page.find("; a &lt;comment&gt; &amp; <a href=\"#Start\">Start</a>"), std::string::npos);
  EXPECT_EQ(page.find("<comment>"), std::string::npos);
  EXPECT_EQ(page.find("<here>"), std::string::npos);
}

// The program's name in the title stays valid UTF-8: UTF-8 as it is, any
// other byte (a Latin-1 name) as the character it stands for there.
TEST(HtmlPage, TheProgramNameIsValidUtf8) {
  const struct {
    const char* name;
    const char* title;
  } cases[] = {
      {"D\xc3\xa9j\xc3\xa0.85S", "D\xc3\xa9j\xc3\xa0.85S"},  // UTF-8
      {"D\xe9j\xe0.85S", "D\xc3\xa9j\xc3\xa0.85S"},          // Latin-1
      {"A<&>\x01.85S", "A&lt;&amp;&gt;\xef\xbf\xbd.85S"},
  };
  for (const auto& c : cases) {
    PageKnowledge knowledge = ProgramKnowledge();
    knowledge.programName = c.name;
    const std::string page = PageOf(knowledge, kProgram.text, kProgram.facts);
    EXPECT_NE(page.find(std::string("<title>") + c.title + "</title>"), std::string::npos) << c.name;
    EXPECT_NE(page.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos) << c.name;
  }
}

// The text of the page is the listing's, line for line, with the list of
// referrers after each label line that has referrers.
TEST(HtmlPage, PageTextIsTheListing) {
  const std::string page = ProgramPage();
  const size_t start = page.find("<pre>\n") + 6;
  const std::string text = TextOf(page.substr(start, page.find("</pre>") - start));
  std::string expected;
  for (size_t at = 0; at < kProgram.text.size();) {
    const size_t end = kProgram.text.find("\r\n", at);
    const std::string line = kProgram.text.substr(at, end - at);
    expected += line + "\n";
    if (line.starts_with("Draw:")) expected += "    ; used at Start+11, Draw+9\n";
    if (line.starts_with("Message:")) expected += "    ; used at Start+7\n";
    at = end + 2;
  }
  EXPECT_EQ(text, expected);
}

// In the L layout the address and byte columns, and in the O layout the
// opcode column, are no names even where a label is named like a hex byte.
TEST(HtmlPage, ColumnsOfTheLayoutsAreNoNames) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x27, "cd", {0x2c}), Label(0x2e, "Data0", {0x33}, false)};
  const struct {
    std::string_view layout;
    Listing listing;
    std::string_view expected;
  } cases[] = {
      {"L",
       MakeListing({{"0000    #include ti-85.h", kNone, 0, 8},
                    {"0027 ------ cd: ; from cd", 0x27, 2, 12},
                    {"0027 cd be 01       CALL    cd", 0x27, 0, 20},
                    {"002c 20 f9          JR      NZ,cd", 0x2c, 0, 20},
                    {"002e -- Data0: ; from cd+2", 0x2e, 5, 8},
                    {"002e 48 65 6c 6c 6f .db     \"Hello\"", 0x2e, 0, 20},
                    {"0033 21 2e 00       LD      HL,Data0", 0x33, 0, 20}}),
       "<span id=\"a0027\"><span class=\"p\">0027 ------ </span><span class=\"l\" id=\"cd\">cd</span>"},
      {"O",
       MakeListing({{"cd: ; from cd", 0x27, 2},
                    {"    CALL    cd                     ; 0027 cd be 01       'c' 'd' ", 0x27, 0, 0, 35},
                    {"    JR      NZ,cd                  ; 002c 20 f9          ' ' 'c' ", 0x2c, 0, 0, 35},
                    {"Data0: ; from cd+2", 0x2e, 5},
                    {"    .db     \"Hello\"                ; 002e 48 65 6c 6c 6f 'H' 'e' ", 0x2e, 0, 0, 35},
                    {"    LD      HL,Data0               ; 0033 21 2e 00       '!' '.' ", 0x33, 0, 0, 35}}),
       "<span class=\"o\">; 0027 cd be 01       'c' 'd' </span>"},
  };
  for (const auto& c : cases) {
    const std::string page = PageOf(knowledge, c.listing.text, c.listing.facts);
    EXPECT_EQ(LinkProblems(page), std::vector<std::string>{}) << c.layout;
    EXPECT_NE(page.find(c.expected), std::string::npos) << c.layout << "\n" << page;
    // The two operands and the "; from" comments; "cd+2" too.
    EXPECT_EQ(Count(ListingOf(page), "<a href=\"#cd\">cd</a>"), 4u) << c.layout;
    EXPECT_EQ(Count(ListingOf(page), "<a href=\"#Data0\">Data0</a>"), 1u) << c.layout;
    EXPECT_EQ(Count(page, "id=\"cd\""), 1u) << c.layout;
  }
}

// Bytes of the listing that are no printable ASCII stay readable and the
// page stays UTF-8: Latin-1 from $A0, the replacement character for the
// control bytes.
TEST(HtmlPage, BytesBeyondAsciiAreLatin1) {
  const Listing listing = MakeListing({{"    .db \"\x01\x7f\x9a\xa0\xcd\xff\",0", kNone}});
  const std::string page = PageOf({}, listing.text, listing.facts);
  EXPECT_NE(page.find("&quot;\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xc2\xa0\xc3\x8d\xc3\xbf&quot;"),
            std::string::npos);
}

// A referrer links to the line of its statement; before any label it is
// shown by its address.
TEST(HtmlPage, ReferrersLinkToTheirStatements) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x10, "Loop", {0x04, 0x12, 0x30})};
  const Listing listing = MakeListing({
      {"    NOP     ", 0x02},
      {"    JR      Loop", 0x04},
      {"Loop:", 0x10, 4},
      {"    JR      Loop", 0x12},
      {"    JR      Loop", 0x30},
  });
  const std::string page = PageOf(knowledge, listing.text, listing.facts);
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  EXPECT_NE(page.find("; used at <a href=\"#a0004\" title=\"$0004\">$0004</a>, "
                      "<a href=\"#a0012\" title=\"$0012\">Loop+2</a>, "
                      "<a href=\"#a0030\" title=\"$0030\">Loop+32</a>\n</span>"),
            std::string::npos)
      << page;
}

// A label named like the anchor of an item line keeps its name; the
// item's anchor moves aside.
TEST(HtmlPage, LabelNamedLikeAnItemAnchor) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x20, "a0012", {0x12})};
  const Listing listing = MakeListing({
      {"    JR      a0012", 0x12},
      {"a0012:", 0x20, 5},
      {"    RET     ", 0x20},
  });
  const std::string page = PageOf(knowledge, listing.text, listing.facts);
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  EXPECT_NE(page.find("<span id=\"a0012-\">    JR      <a href=\"#a0012\">a0012</a></span>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<a href=\"#a0012-\" title=\"$0012\">$0012</a>"), std::string::npos);
}

// Long lists go on comment lines of at most 100 columns; the referrers
// left out of the list are counted at its end.
TEST(HtmlPage, ManyReferrersWrap) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x1000, "Top", {})};
  knowledge.labels[0].moreReferrers = 7;
  std::string text = CrLf({"Top:"});
  std::vector<LineFacts> addresses = {Facts(0x1000, 3)};
  for (int64_t a = 0x1001; a <= 0x1010; ++a) {
    knowledge.labels[0].referrers.push_back(a);
    text += CrLf({"    NOP     "});
    addresses.push_back(a);
  }
  const std::string page = PageOf(knowledge, text, addresses);
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  EXPECT_NE(page.find("Top+12</a>,\n    ;         <a href=\"#a100d\" title=\"$100d\">Top+13</a>, "),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(">Top+16</a> and 7 more\n</span>"), std::string::npos) << page;
  const std::string list = TextOf(page.substr(page.find("<span class=\"r\">")));
  size_t widest = 0;
  for (size_t at = 0, end; at < list.find("    NOP"); at = end + 1) {
    end = std::min(list.find('\n', at), list.size());
    widest = std::max(widest, end - at);
  }
  EXPECT_EQ(widest, 100u);
}

// ConstN is the constant of index N; a name that only looks like one
// (a leading zero, a number past the table) is none.
TEST(HtmlPage, ConstantsByTheirNumber) {
  PageKnowledge knowledge;
  knowledge.constantValues = {0x1234, 0x0000, 0xbeef};
  const Listing listing = MakeListing({{"    LD      HL,Const2 ; Const0 Const02 Const3 Const", 0x10}});
  const std::string page = PageOf(knowledge, listing.text, listing.facts);
  EXPECT_NE(page.find("HL,<a class=\"n\" href=\"#c-Const2\" title=\"$beef\">Const2</a> "
                      "<span class=\"c\">; <a class=\"n\" href=\"#c-Const0\" title=\"$1234\">Const0</a> "
                      "Const02 Const3 Const"),
            std::string::npos)
      << page;
}

// The writer is handed the listing as the run writes it: in pieces of any
// size, with several lines of one address at a time. The page is the same.
TEST(HtmlPage, PiecesMakeTheSamePage) {
  const std::string whole = ProgramPage();
  for (const size_t pieceSize : {1, 2, 5, 64}) {
    EXPECT_EQ(PageOf(ProgramKnowledge(), kProgram.text, kProgram.facts, pieceSize), whole)
        << pieceSize;
  }
}

// Whole lines handed over as such (as the run's tap does) make the page
// that pieces make; a statement written again is the same page again, but
// for the opcode column, which follows the line's address.
TEST(HtmlPage, WholeLinesAndRepeatedStatementsMakeTheSamePage) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x10, "Loop", {0x12, 0x14}), Label(0x30, "Data0", {0x12}, false)};
  const Listing listing = MakeListing({
      {"Loop:", 0x10, 4},
      {"    LD      A,(Data0)                ; 0010 3a 30 00", 0x10, 0, 0, 37},
      {"    LD      A,(Data0)                ; 0012 3a 30 00", 0x12, 0, 0, 37},
      {"", 0x14},
      {"    JR      Loop", 0x14},
      {"", 0x16},
      {"    JR      Loop", 0x16},
      {"0018 18 f6            JR      Loop", 0x18, 0, 22},
      {"001a 18 f4            JR      Loop", 0x1a, 0, 22},
      {"    .db     \"<&>\",0", 0x1c},
      {"    .db     \"<&>\",0", 0x21},
  });
  const std::string pieces = PageOf(knowledge, listing.text, listing.facts, 3);
  StringOutput out;
  HtmlPageWriter writer(out, knowledge);
  writer.Begin();
  for (size_t at = 0, line = 0; at < listing.text.size(); ++line) {
    const size_t end = listing.text.find('\n', at) + 1;
    writer.Line(listing.facts[line], std::string_view(listing.text).substr(at, end - at));
    at = end;
  }
  writer.End();
  EXPECT_EQ(out.text(), pieces);
  // Each text by a key of its own (the statement lines' pages made once).
  StringOutput fixedOut;
  HtmlPageWriter fixed(fixedOut, knowledge);
  fixed.Begin();
  std::vector<std::string_view> texts;
  for (size_t at = 0, line = 0; at < listing.text.size(); ++line) {
    const size_t end = listing.text.find('\n', at) + 1;
    const std::string_view text = std::string_view(listing.text).substr(at, end - at);
    const auto key = static_cast<uint16_t>(std::ranges::find(texts, text) - texts.begin());
    if (key == texts.size()) texts.push_back(text);
    fixed.FixedLine(listing.facts[line], text, key);
    at = end;
  }
  fixed.End();
  EXPECT_EQ(fixedOut.text(), pieces);
  EXPECT_EQ(Count(ListingOf(pieces), "<a href=\"#Loop\">Loop</a>"), 4u) << pieces;
  EXPECT_EQ(Count(pieces, "<span class=\"o\">; 0012 3a 30 00</span>"), 1u) << pieces;
  EXPECT_EQ(Count(pieces, "&quot;&lt;&amp;&gt;&quot;"), 2u) << pieces;
}

// Lines handed over by their shape (they differ in the digits of their
// numbers alone) make the page that their text makes, anchored or not,
// whether the shape's statements are their page or are marked up.
TEST(HtmlPage, ShapedLinesMakeTheSamePage) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x10, "Loop", {0x1c, 0x1e})};
  const Listing listing = MakeListing({
      {"Loop:", 0x10, 4},
      {"    LD      A,$41", 0x10},
      {"    LD      A,$7f", 0x12},
      {"    LD      A,$41", 0x12},
      {"    LD      (IX+$05),$3c", 0x14},
      {"    LD      (IX+$fe),$00", 0x18},
      {"    JR      Loop", 0x1c},
      {"    JR      Loop", 0x1e},
  });
  const std::vector<uint16_t> keys = {0, 1, 1, 1, 2, 2, 3, 3};
  StringOutput out;
  HtmlPageWriter writer(out, knowledge);
  writer.Begin();
  for (size_t at = 0, line = 0; at < listing.text.size(); ++line) {
    const size_t end = listing.text.find('\n', at) + 1;
    writer.ShapedLine(listing.facts[line], std::string_view(listing.text).substr(at, end - at),
                      keys[line]);
    at = end;
  }
  writer.End();
  const std::string page = PageOf(knowledge, listing.text, listing.facts);
  EXPECT_EQ(out.text(), page);
  EXPECT_EQ(Count(page, "<span id=\"a0012\">    LD      A,$7f</span>\n    LD      A,$41\n"), 1u)
      << page;
}

// After the listing: an index that links every label with a label line,
// by kind, with its address; a memory map of the image's ranges; and a
// sprite drawn after the first row of its bytes.
TEST(HtmlPage, IndexMemoryMapAndSprites) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x10, "Start", {}), Label(0x14, "Loop", {0x16}),
                      Label(0x18, "Ship", {0x10}, false), Label(0x1a, "Title", {}, false),
                      Label(0x40, "Unlisted", {})};
  knowledge.labels[0].routine = true;
  knowledge.sprites = {{0x18, 8, {0x81, 0x3c}}};
  const Listing listing = MakeListing({
      {"Start:", 0x10, 5},
      {"    LD      HL,Ship", 0x10},
      {"Loop:", 0x14, 4},
      {"    JR      Loop", 0x16},
      {"Ship:", 0x18, 4},
      {"    .db     $81,$3c", 0x18},
      {"Title:", 0x1a, 5},
      {"    .db     \"Hi\",0", 0x1a},
  });
  ListingIndex index;
  index.firstAddress = 0x10;
  index.endAddress = 0x1d;
  index.labels = knowledge.labels;
  IndexedBlock ship;
  ship.first = 0x18;
  ship.end = 0x1a;
  ship.given = true;
  ship.spriteWidth = 8;
  IndexedBlock title;
  title.first = 0x1a;
  title.end = 0x1d;
  title.type = BlockType::kZeroString;
  index.dataBlocks = {ship, title};
  StringOutput out;
  HtmlPageWriter writer(out, knowledge);
  writer.Begin();
  writer.Text(kNoLineAddress, "");
  for (size_t at = 0, line = 0; at < listing.text.size(); ++line) {
    const size_t end = listing.text.find('\n', at) + 1;
    writer.Text(listing.facts[line], std::string_view(listing.text).substr(at, end - at));
    at = end;
  }
  writer.End(index);
  const std::string& page = out.text();
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  const std::string_view overview = std::string_view(page).substr(page.find("</pre>"));
  for (const std::string_view part :
       {"<h3>Routines</h3>\n<table class=\"routines\">\n",
        "<tr><td><a href=\"#Start\">Start</a></td><td class=\"addr\">$0010</td>",
        "<h3>Code labels</h3>\n<ul class=\"index\">\n<li><a href=\"#Loop\">Loop</a>",
        "<h3>Data</h3>\n<ul class=\"index\">\n<li><a href=\"#Ship\">Ship</a>",
        "<h3>Strings</h3>\n<ul class=\"index\">\n<li><a href=\"#Title\">Title</a>",
        "<tr class=\"code\"><td><a href=\"#a0010\">$0010-$0017</a></td><td class=\"k\">code</td>"
        "<td>8 bytes</td><td><a href=\"#Start\">Start</a></td></tr>",
        "<tr class=\"data\"><td><a href=\"#a0018\">$0018-$0019</a></td>",
        "<tr class=\"strings\"><td><a href=\"#a001a\">$001a-$001c</a></td>"}) {
    EXPECT_NE(overview.find(part), std::string_view::npos) << part << "\n" << overview;
  }
  // a label without a label line has no anchor to link
  EXPECT_EQ(overview.find("Unlisted"), std::string_view::npos);
  // $81: the outer pixels of the first row; $3c: the middle four of the second
  EXPECT_NE(page.find("$81,$3c<svg class=\"sprite\" id=\"sprite-a0018\""), std::string::npos)
      << page;
  EXPECT_NE(page.find("d=\"M0 0h1v1h-1zM7 0h1v1h-1zM2 1h4v1h-4z\"/></svg>\n"), std::string::npos)
      << page;
  // the picture adds no text
  EXPECT_EQ(TextOf(ListingOf(page).substr(page.find("<pre>") + 6)),
            "Start:\n    LD      HL,Ship\nLoop:\n    ; used at Loop+2\n    JR      Loop\nShip:\n"
            "    ; used at Start\n    .db     $81,$3c\nTitle:\n    .db     \"Hi\",0\n");
}

// What the writer tells of a line decides its columns and the name it
// defines, never the text: an equate named like an address has no column,
// and a line that only looks like a label line defines nothing.
TEST(HtmlPage, ColumnsAndDefinitionsComeFromTheLinesFacts) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x10, "beef", {}), Label(0x12, "Loop", {0x14})};
  const Listing listing = MakeListing({
      {"beef = $+1", 0x10},
      {"Loop: ; looks like a label line", kNone},
      {"Loop:", 0x12, 4},
      {"    JR      Loop", 0x14},
  });
  const std::string page = PageOf(knowledge, listing.text, listing.facts);
  EXPECT_EQ(page.find("class=\"p\""), std::string::npos) << page;
  EXPECT_EQ(Count(page, "id=\"Loop\""), 1u) << page;
  EXPECT_NE(page.find("<span id=\"a0012\"><span class=\"l\" id=\"Loop\">Loop</span>:"),
            std::string::npos)
      << page;
}

// The first line of each address holds its anchor, also when lines of
// other addresses or without one come between.
TEST(HtmlPage, AnchorAtTheFirstLineOfEachAddress) {
  const Listing listing = MakeListing({
      {"    NOP     ", 0x10},
      {"; between", kNone},
      {"    NOP     ", 0x10},
      {"", 0x11},
      {"    RET     ", 0x11},
  });
  const std::string page = PageOf({}, listing.text, listing.facts);
  EXPECT_NE(page.find("<span id=\"a0010\">    NOP     </span>\n<span class=\"c\">; between</span>\n"
                      "    NOP     \n<span id=\"a0011\"></span>\n    RET     \n"),
            std::string::npos)
      << page;
}

// A line of megabytes (a description without its zero byte) is held only
// up to a length: its start is tokenised, the rest written as plain text
// as it comes. The text stays the listing's, and a carriage return at the
// end of a piece is known for the line end's only once the next one comes.
TEST(HtmlPage, AnOverlongLineIsWrittenAsItComes) {
  PageKnowledge knowledge;
  knowledge.labels = {Label(0x10, "Start", {})};
  std::string description = "    .db     \"Start";
  description.append(3'000'000, 'x');
  description += "Start & <\r";
  const std::string listing = description + "\r\n" + CrLf({"Start:", "    JR      Start"});
  const std::vector<LineFacts> addresses = {kNone, Facts(0x10, 5), 0x10};
  for (const size_t pieceSize : {size_t{4096}, description.size(), listing.size()}) {
    const std::string page = PageOf(knowledge, listing, addresses, pieceSize);
    const size_t start = page.find("<pre>\n") + 6;
    const std::string expected =
        description.substr(0, description.size() - 1) + "\xef\xbf\xbd\nStart:\n    JR      Start\n";
    EXPECT_EQ(TextOf(page.substr(start, page.find("</pre>") - start)), expected) << pieceSize;
    EXPECT_NE(page.find("<span class=\"s\">&quot;Start"), std::string::npos);
    EXPECT_NE(page.find("xxxStart &amp; &lt;\xef\xbf\xbd\n"), std::string::npos);
    EXPECT_EQ(Count(ListingOf(page), "<a href=\"#Start\">Start</a>"), 1u);
    EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
  }
}

// The lines that come before the labels are known (the listing's header)
// can be written without them: the lines after they are learnt link them.
TEST(HtmlPage, LabelsLearntAfterTheFirstLines) {
  constexpr size_t kHeaderLines = 4;  // no label name outside quotes
  size_t headerEnd = 0;
  for (size_t line = 0; line < kHeaderLines; ++line) headerEnd = kProgram.text.find('\n', headerEnd) + 1;
  PageKnowledge named;
  named.programName = ProgramKnowledge().programName;
  StringOutput out;
  HtmlPageWriter writer(out, std::move(named));
  writer.Begin();
  writer.Text(kNone, std::string_view(kProgram.text).substr(0, headerEnd));
  writer.Learn(ProgramKnowledge());
  size_t line = kHeaderLines;
  for (size_t start = headerEnd; start < kProgram.text.size(); ++line) {
    const size_t end = kProgram.text.find('\n', start) + 1;
    writer.Text(kProgram.facts[line], std::string_view(kProgram.text).substr(start, end - start));
    start = end;
  }
  writer.End();
  EXPECT_EQ(out.text(), ProgramPage());
}

// The page of a run: every label line of the listing is the label's
// anchor, also of a label that only later statements refer to, and the
// page's text is the listing.
TEST(HtmlPage, OfARunAnchorsEveryLabelOfTheListing) {
  // NOP; JR to the NOP; JP to the JR; NOP; JR to the JR; RET
  const Bytes code = {0x00, 0x18, 0xFD, 0xC3, 0x07, 0x00, 0x00, 0x18, 0xF8, 0xC9};
  // A long description: the header is too long to wait for the labels
  // (and the code lies beyond the addresses that labels have).
  for (const auto& [descriptionSize, labelLines] : {std::pair{size_t{5}, size_t{2}},
                                                   std::pair{size_t{100'000}, size_t{0}}}) {
    const std::string description(descriptionSize, 'd');
    const Bytes file = ZShellFile(description, code);
    const Disassembled run =
        MemoryRun(file).ZShell().BaseName("OUT").WithViews({View::kHtml}).Run();
    ASSERT_EQ(run.result.status, RunStatus::kCompleted);
    const std::string& page = run.view(View::kHtml);
    const std::string& listing = run.listing;
    size_t labels = 0;
    for (size_t at = 0; at < listing.size(); at = listing.find('\n', at) + 1) {
      const std::string_view line = std::string_view(listing).substr(at, listing.find('\r', at) - at);
      if (line.empty() || line[0] == ' ' || line.find(':') == std::string_view::npos) continue;
      const std::string name(line.substr(0, line.find(':')));
      EXPECT_NE(page.find("<span class=\"l\" id=\"" + name + "\">"), std::string::npos) << name;
      EXPECT_NE(page.find("<a href=\"#" + name + "\">"), std::string::npos) << name;
      ++labels;
    }
    EXPECT_EQ(labels, labelLines) << listing;
    EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
    std::string lines = listing;
    std::erase(lines, '\r');
    const size_t start = page.find("<pre>\n") + 6;
    std::string text = TextOf(page.substr(start, page.find("</pre>") - start));
    // The referrers' comment lines are the page's own.
    for (size_t at = text.find("    ; used at "); at != std::string::npos; at = text.find("    ; used at ")) {
      text.erase(at, text.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(text, lines) << descriptionSize;
  }
}

// The page's own sections have ids that no label can take: a label named
// as a section is the one anchor of its name, and the links to it land on it.
TEST(HtmlPage, ALabelNamedAsASectionKeepsItsAnchor) {
  const Bytes code = {0x00, 0x18, 0xFD, 0xC9};  // NOP / JR to the NOP / RET
  ProgramMap map;
  map.names = {{"index", 2, {"names.map", 1}}, {"memory", 5, {"names.map", 2}}};
  const Disassembled run = MemoryRun(ZShellFile("T", code, 0))
                               .ZShell()
                               .BaseName("OUT")
                               .WithMap(&map)
                               .WithViews({View::kHtml})
                               .Run();
  ASSERT_EQ(run.result.status, RunStatus::kCompleted) << run.result.message;
  const std::string& page = run.view(View::kHtml);
  for (const char* id : {"id=\"index\"", "id=\"memory\"", "id=\"page-index\"", "id=\"memory-map\""}) {
    EXPECT_EQ(Count(page, id), 1u) << id;
  }
  EXPECT_NE(page.find("<span class=\"l\" id=\"index\">index</span>"), std::string::npos) << page;
  EXPECT_NE(page.find("<a href=\"#index\">index</a>"), std::string::npos) << page;
  EXPECT_EQ(LinkProblems(page), std::vector<std::string>{});
}

}  // namespace
}  // namespace velkor::test
