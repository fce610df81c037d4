// Writes the HTML page of a small hand-made listing, and the listing, for
// the browser check (check_html.py --page --listing): every kind of line
// and link the page has, without a run of the program.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "index_support.hpp"
#include "page_support.hpp"
#include "velkor/output/views/html_page.hpp"

namespace {

using velkor::test::Label;
using velkor::kNoLineAddress;

// A line and the length of the name it defines, if it is a label line.
struct Line {
  std::string_view text;
  int64_t address;
  uint16_t definedName = 0;
};

// A traced program in the plain layout: a title, a key loop with a
// routine it calls, a table and a string; a constant and a note of a map.
constexpr Line kLines[] = {
    {"    #include GAME.INC", kNoLineAddress},
    {"    #include ti-85.h", kNoLineAddress},
    {"    .org    0", kNoLineAddress},
    {"    .db     \"Sample <&> page\",0", kNoLineAddress},
    {"", 0x10},
    {"Start: ; entry", 0x10, 5},
    {"    ROM_CALL(CLEARLCD)", 0x10},
    {"    LD      HL,$0303", 0x14},
    {"    LD      (CURSOR_ROW),HL", 0x17},
    {"    LD      HL,(PROGRAM_ADDR)", 0x1a},
    {"    LD      DE,Title", 0x1d},
    {"    ADD     HL,DE", 0x20},
    {"    ROM_CALL(D_ZT_STR)", 0x21},
    {"", 0x25},
    {"; wait for EXIT, drawing a dot for every other key", kNoLineAddress},
    {"KeyLoop: ; from Start, KeyLoop", 0x25, 7},
    {"    CALL    GET_KEY", 0x25},
    {"    CP      $37 ; EXIT", 0x28},
    {"    RET     Z", 0x2a},
    {"    OR      A", 0x2b},
    {"    JR      Z,KeyLoop", 0x2c},
    {"    CALL_(Plot)", 0x2e},
    {"    LD      BC,Const0", 0x33},
    {"    JR      KeyLoop", 0x36},
    {"", 0x38},
    {"Plot: ; from KeyLoop", 0x38, 4},
    {"    LD      B,$40", 0x38},
    {"    LD      C,column", 0x3a},
    {"    ROM_CALL(FIND_PIXEL)", 0x3c},
    {"    LD      DE,VIDEO_MEM", 0x40},
    {"    ADD     HL,DE", 0x43},
    {"    OR      (HL)", 0x44},
    {"    LD      (HL),A", 0x45},
    {"    RET     ", 0x46},
    {"", 0x47},
    {"Table: ; from Plot", 0x47, 5},
    {"    .dw     Start", 0x47},
    {"    .dw     KeyLoop", 0x49},
    {"    .dw     Plot", 0x4b},
    {"    .db     $00,$01,$3c,$7e,$ff ; '<' '~'", 0x4d},
    {"", 0x52},
    {"Title: ; from Start", 0x52, 5},
    {"    .db     \"Press EXIT & see <Plot>\",0", 0x52},
    {"    .end", kNoLineAddress},
};

velkor::PageKnowledge Knowledge() {
  velkor::PageKnowledge knowledge;
  knowledge.programName = "SAMPLE.85S";
  knowledge.labels = {
      Label(0x10, "Start", {0x47}, true),
      Label(0x25, "KeyLoop", {0x2c, 0x36, 0x49}, true),
      Label(0x38, "Plot", {0x2e, 0x4b}, true),
      Label(0x47, "Table", {0x3a}, false),
      Label(0x52, "Title", {0x1d}, false),
  };
  knowledge.labels[0].routine = knowledge.labels[2].routine = true;
  knowledge.constantValues = {0x1234};
  knowledge.constants = {{"column", 0x20}};
  return knowledge;
}

// The index of the run: its data, the call of Plot, the map's note.
velkor::ListingIndex Index(const velkor::PageKnowledge& knowledge) {
  velkor::ListingIndex index;
  index.firstAddress = 0x10;
  index.endAddress = 0x6a;
  index.labels = knowledge.labels;
  index.dataBlocks = {{0x47, 0x52, velkor::BlockType::kWordData, false, {}, false, false},
                      {0x52, 0x6a, velkor::BlockType::kZeroString, false, {}, false, false}};
  index.calls = {{0x2e, 0x38, velkor::CallKind::kProgram, "Plot", 1}};
  index.annotations.notes = {{0x28, "EXIT", {}}};
  return index;
}

bool Write(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::perror(path);
  return static_cast<bool>(file);
}

}  // namespace

// sample_page PAGE LISTING: the page, and the listing it shows.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PAGE LISTING\n", argv[0]);
    return 2;
  }
  const velkor::ListingIndex index = Index(Knowledge());
  std::string listing;
  std::vector<velkor::LineFacts> facts;
  for (const Line& line : kLines) {
    listing += line.text;
    listing += "\r\n";
    facts.push_back(velkor::test::Facts(line.address, line.definedName));
  }
  const bool written =
      Write(argv[1], velkor::test::PageOf(Knowledge(), listing, facts,
                                          std::numeric_limits<size_t>::max(), &index)) &&
      Write(argv[2], listing);
  return written ? 0 : 1;
}
