/*
 * Checks the text MapFileText makes from a ListingIndex, and that ReadMap turns that text back
 * into the names, blocks, entries and comments it came from. The indexes are filled by hand
 * through three small builders, so no program is run here. One index serves both the layout test
 * and the read-back test, and a change to it has to be carried into both expected texts. The later
 * tests build their own indexes for several names at one address, sprites and the edges of the
 * header and address format.
 */
#include "velkor/output/views/map_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_support.hpp"

namespace velkor::test {
namespace {

IndexedLabel Label(int64_t address, std::string name, bool code, bool given = false) {
  IndexedLabel label;
  label.address = address;
  label.name = std::move(name);
  label.code = code;
  label.given = given;
  return label;
}

// `end` is one past the last byte, so 0x50 and 0x60 cover 0x50 to 0x5f. No name is set: the
// written line takes the label at the block's start, or a name built from the address, as
// block_0078 for 0x78.
IndexedBlock Found(int64_t first, int64_t end, BlockType type) {
  IndexedBlock block;
  block.first = first;
  block.end = end;
  block.type = type;
  return block;
}

// `labeled` tells whether the name also stands as a label at `first`; without it the line says
// "unlabeled". `lastGiven` changes only how the end is written: 0x60 to 0x70 comes out as "last
// 0x006f" instead of "end 0x0070".
IndexedBlock Given(int64_t first, int64_t end, BlockType type, std::string name, bool labeled,
                   bool lastGiven) {
  IndexedBlock block = Found(first, end, type);
  block.given = true;
  block.name = std::move(name);
  block.labeled = labeled;
  block.lastGiven = lastGiven;
  return block;
}

// A run with a name of every kind: generated and given labels, found data
// runs with and without a label at their start, the map's own blocks
// (labeled, unlabeled, by their last byte, code) and comments.
ListingIndex SmallIndex() {
  ListingIndex index;
  index.programName = "HELLO.85S";
  index.traced = true;
  index.firstAddress = 0x28;
  index.endAddress = 0xa0;
  // 0x28 stands twice on purpose: the text must hold a single entry line for it.
  index.entries = {0x28, 0x40, 0x28};
  // The labels at 0x50, 0x60 and 0x90 meet blocks that carry their names, so they get no equ line.
  // Data2 keeps its own, since the block at 0x70 is unlabeled, and so does Label2, which lies
  // inside Table.
  index.labels = {
      Label(0x28, "Label1", true),       Label(0x30, "Main", true, true),
      Label(0x40, "Draw", true, true),   Label(0x50, "Data1", false),
      Label(0x60, "Table", false, true), Label(0x64, "Label2", false),
      Label(0x70, "Data2", false),       Label(0x90, "Msg", false, true),
  };
  index.dataBlocks = {
      Found(0x50, 0x60, BlockType::kLengthString),
      Given(0x60, 0x70, BlockType::kPointers, "Table", true, true),
      Given(0x70, 0x78, BlockType::kWordData, "Raw", false, false),
      Found(0x78, 0x80, BlockType::kByteData),
      Given(0x80, 0x90, BlockType::kCode, "Code", false, false),
      Found(0x90, 0x98, BlockType::kText),
      Found(0x98, 0xa0, BlockType::kZeroString),
  };
  // The higher address comes first, which shows that comments are written in the index's order and
  // not sorted. The quotes and the backslash need escaping in the file.
  index.comments = {{0x30, "draw \"it\" \\ now", {"names.map", 3}},
                    {0x28, "start", {"names.map", 1}}};
  return index;
}

TEST(MapFileText, Layout) {
  // Names and blocks are merged by address after the entries, and an equ line precedes a block
  // line at the same address, as Data2 does Raw.
  EXPECT_EQ(MapFileText(SmallIndex()),
            "; velkor map of HELLO.85S\n"
            "entry 0x0028\n"
            "entry 0x0040\n"
            "Label1: equ 0x0028\n"
            "Main: equ 0x0030\n"
            "Draw: equ 0x0040\n"
            "Data1: start 0x0050 end 0x0060 type lstring\n"
            "Table: start 0x0060 last 0x006f type pointers\n"
            "Label2: equ 0x0064\n"
            "Data2: equ 0x0070\n"
            "Raw: unlabeled start 0x0070 end 0x0078 type worddata\n"
            "block_0078: unlabeled start 0x0078 end 0x0080 type bytedata\n"
            "Code: unlabeled start 0x0080 end 0x0090 type code\n"
            "Msg: start 0x0090 end 0x0098 type text\n"
            "block_0098: unlabeled start 0x0098 end 0x00a0 type zstring\n"
            "comment 0x0030 \"draw \\\"it\\\" \\\\ now\"\n"
            "comment 0x0028 \"start\"\n");
}

TEST(MapFileText, ReadsBackAsWhatTheRunUsed) {
  FakeMapFiles files({{"again.map", MapFileText(SmallIndex())}});
  ProgramMap map;
  const auto error = ReadMap("again.map", files, map);
  ASSERT_FALSE(error) << error->message;
  // The last block ends at 0xa0, exactly the end passed here, so the check has to accept an end
  // equal to the program's.
  EXPECT_FALSE(CheckMapAddresses(map, 0x28, 0xa0));
  // Describe lists names before blocks, so this order differs from the file's. Passing false
  // leaves out the origins, which would name again.map rather than names.map. Table's "last
  // 0x006f" is back as the end 0x0070.
  EXPECT_EQ(Describe(map, false),
            "name Label1 0x0028\n"
            "name Main 0x0030\n"
            "name Draw 0x0040\n"
            "name Label2 0x0064\n"
            "name Data2 0x0070\n"
            "block Data1 0x0050-0x0060 lstring\n"
            "block Table 0x0060-0x0070 pointers last\n"
            "block Raw 0x0070-0x0078 worddata unlabeled\n"
            "block block_0078 0x0078-0x0080 bytedata unlabeled\n"
            "block Code 0x0080-0x0090 code unlabeled\n"
            "block Msg 0x0090-0x0098 text\n"
            "block block_0098 0x0098-0x00a0 zstring unlabeled\n"
            "entry 0x0028\n"
            "entry 0x0040\n"
            "comment 0x0030 [draw \"it\" \\ now]\n"
            "comment 0x0028 [start]\n");
}

// Several names at one address come back in their order, the first being
// the one operands use: a block line carries the first name (the others
// follow as name lines), or, when a given block's name is not the first,
// every name has its line before the block, which is written unlabeled.
// Nested blocks are written each.
TEST(MapFileText, SeveralNamesKeepTheirOrder) {
  ListingIndex index;
  index.firstAddress = 0x10;
  index.endAddress = 0x60;
  // The block at 0x10 is named First too, so its line can define the first name and only Second
  // needs an equ line.
  IndexedLabel first = Label(0x10, "First", false, true);
  first.moreNames = {"Second"};
  // The block at 0x20 is named Beta, but operands use Alpha. A labeled block line would define
  // Beta a second time, so the block keeps its name without the label.
  IndexedLabel alpha = Label(0x20, "Alpha", false, true);
  alpha.moreNames = {"Beta", "Gamma"};
  IndexedLabel found = Label(0x30, "Data1", false);
  found.moreNames = {"Delta"};
  index.labels = {first, alpha, found, Label(0x48, "Inner", false, true)};
  // Inner lies within Out, and its label at 0x48 goes into its own block line.
  index.dataBlocks = {
      Given(0x10, 0x20, BlockType::kByteData, "First", true, false),
      Given(0x20, 0x30, BlockType::kText, "Beta", true, false),
      Found(0x30, 0x40, BlockType::kByteData),
      Given(0x40, 0x60, BlockType::kCode, "Out", false, false),
      Given(0x48, 0x4c, BlockType::kPointers, "Inner", true, false),
  };
  const std::string text = MapFileText(index);
  EXPECT_EQ(text,
            "; velkor map\n"
            "First: start 0x0010 end 0x0020 type bytedata\n"
            "Second: equ 0x0010\n"
            "Alpha: equ 0x0020\n"
            "Beta: equ 0x0020\n"
            "Gamma: equ 0x0020\n"
            "Beta: unlabeled start 0x0020 end 0x0030 type text\n"
            "Data1: start 0x0030 end 0x0040 type bytedata\n"
            "Delta: equ 0x0030\n"
            "Out: unlabeled start 0x0040 end 0x0060 type code\n"
            "Inner: start 0x0048 end 0x004c type pointers\n");
  FakeMapFiles files({{"again.map", text}});
  ProgramMap map;
  const auto error = ReadMap("again.map", files, map);
  ASSERT_FALSE(error) << error->message;
  // Names and blocks draw their sequence numbers from one count, so the two lists can be merged
  // back into file order. The vector is first grown to the highest number plus one, which keeps
  // the assignments below in range.
  std::vector<std::string> order;  // the names, as the model takes them
  for (const MapName& name : map.names) order.resize(std::max(order.size(), name.sequence + 1));
  for (const MapBlock& block : map.blocks) order.resize(std::max(order.size(), block.sequence + 1));
  for (const MapName& name : map.names) order[name.sequence] = name.name;
  for (const MapBlock& block : map.blocks) {
    // An unlabeled block still uses up a number, and its slot stays empty: slot 5 for Beta's block
    // and slot 8 for Out.
    if (block.labeled) order[block.sequence] = block.name;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"First", "Second", "Alpha", "Beta", "Gamma", "",
                                             "Data1", "Delta", "", "Inner"}));
}

// A sprite is written back with its width, and read back as one.
TEST(MapFileText, WritesASpriteBack) {
  ListingIndex index;
  index.labels = {Label(0x40, "Ship", false)};
  index.dataBlocks = {Given(0x40, 0x48, BlockType::kByteData, "Ship", true, false)};
  // A width other than zero replaces the type word in the text, so this byte block is written as
  // "sprite 8".
  index.dataBlocks[0].spriteWidth = 8;
  const std::string text = MapFileText(index);
  EXPECT_NE(text.find("Ship: start 0x0040 end 0x0048 type sprite 8\n"), std::string::npos) << text;
  FakeMapFiles files({{"again.map", text}});
  ProgramMap map;
  const auto error = ReadMap("again.map", files, map);
  ASSERT_FALSE(error) << error->message;
  ASSERT_EQ(map.blocks.size(), 1u);
  // Reading splits the sprite again into a width and plain byte data; both are checked, as the
  // type alone would not show a lost width.
  EXPECT_EQ(map.blocks[0].spriteWidth, 8);
  EXPECT_EQ(map.blocks[0].type, BlockType::kByteData);
}

TEST(MapFileText, EdgeCases) {
  ListingIndex unnamed;
  // Without a program name the header drops the "of" part, and an empty index adds no further
  // line.
  EXPECT_EQ(MapFileText(unnamed), "; velkor map\n");

  // a control character in the file name would end the header's comment line
  ListingIndex oddName;
  // The line feed and 0x7f each become one question mark. The hex escape ends at the dot, which is
  // no hex digit.
  oddName.programName = "A\nB\x7f.85S";
  EXPECT_EQ(MapFileText(oddName), "; velkor map of A?B?.85S\n");

  // a raw image's addresses past 64 KiB take more digits
  ListingIndex far;
  far.programName = "ROM.BIN";
  far.entries = {0x10000};
  far.labels = {Label(0x10000, "Far", true), Label(0x1fffe, "Data1", false)};
  far.dataBlocks = {Found(0x1fffe, 0x20000, BlockType::kWordData)};
  // Four digits are a minimum, not a fixed width: 0x10000 is written in full. The two-byte block
  // from 0x1fffe has the end 0x20000, which must not wrap to 16 bits.
  EXPECT_EQ(MapFileText(far),
            "; velkor map of ROM.BIN\n"
            "entry 0x10000\n"
            "Far: equ 0x10000\n"
            "Data1: start 0x1fffe end 0x20000 type worddata\n");
}

}  // namespace
}  // namespace velkor::test
