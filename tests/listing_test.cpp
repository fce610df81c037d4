#include "velkor/output/listing.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support.hpp"
#include "velkor/input/input.hpp"
#include "velkor/core/options.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/output/listing_tap.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {
namespace {

Options Parse(std::initializer_list<std::string_view> parameters) {
  const std::vector<std::string_view> v(parameters);
  return ParseOptions(v);
}

// The seven-byte image: a load, a byte no row decodes, a loop, a return.
const Bytes kSevenBytes = {0x3E, 0x41, 0xED, 0x00, 0x18, 0xFD, 0xC9};

TEST(Listing, SevenByteImageInEveryLayout) {
  const struct {
    std::string_view layout;
    std::vector<std::string> options;
    std::string listing;
  } cases[] = {
      {"plain",
       {"/D", "/N"},
       CrLf({"    #include ti-85.h", "    .org    0", "    LD      A,$41",
             "    .db     $ed ; '\xED'", "", "Label0:", "    NOP     ", "    JR      Label0",
             "    RET     ", "    .end"})},
      {"listing",
       {"/D", "/N", "/L"},
       CrLf({"0000    #include ti-85.h", "    .org    0", "0000 3e 41          LD      A,$41",
             "0002 ed             .db     $ed ; '\xED'", "0003 ------ Label0:",
             "0003 00             NOP     ", "0004 18 fd          JR      Label0",
             "0006 c9             RET     ", "0007                .end"})},
      {"opcode",
       {"/D", "/N", "/O"},
       CrLf({"    #include ti-85.h", "    .org    0",
             "    LD      A,$41                      ; 0000 3e 41          '>' 'A' ",
             "    .db     $ed                        ; 0002 ed             '\xED'", "",
             "Label0:", "    NOP                                ; 0003 00                ",
             "    JR      Label0                     ; 0004 18 fd             '\xFD' ",
             "    RET                                ; 0006 c9             '\xC9' ", "    .end"})},
  };
  for (const auto& c : cases) {
    const auto d = Disassemble(kSevenBytes, c.options);
    EXPECT_EQ(d.result.status, RunStatus::kCompleted) << c.layout;
    EXPECT_EQ(d.listing, c.listing) << c.layout;
    EXPECT_FALSE(d.includeCreated) << c.layout;
  }
}

// The character column of the opcode layout: three blanks below 32, else
// the quoted byte and a blank; a word's bytes low byte first.
TEST(Listing, CharacterForms) {
  const struct {
    Bytes bytes;
    std::string_view column;
  } cases[] = {
      {{0x3E, 0x00}, "'>'    "},           {{0x3E, 0x1F}, "'>'    "},
      {{0x3E, 0x20}, "'>' ' ' "},          {{0x3E, 0x27}, "'>' ''' "},
      {{0x3E, 0x7F}, "'>' '\x7f' "},       {{0x3E, 0x80}, "'>' '\x80' "},
      {{0x3E, 0xFF}, "'>' '\xff' "},       {{0x01, 0x41, 0x1F}, "   'A'    "},
      {{0x01, 0x41, 0x20}, "   'A' ' ' "}, {{0x01, 0x05, 0xFF}, "      '\xff' "},
      {{0x01, 0x00, 0x48}, "      'H' "},  // three blanks per control byte
  };
  for (const auto& c : cases) {
    const auto d = Disassemble(c.bytes, {"/D", "/N", "/O"});
    const std::string origin = "    .org    0\r\n";
    const std::string line = d.listing.substr(d.listing.find(origin) + origin.size());
    ASSERT_GT(line.size(), 61u);
    EXPECT_EQ(line.substr(61, line.find("\r\n") - 61), c.column) << line;
  }
}

// The header of a run, with the description read from `input`.
struct Header {
  std::string text;
  int64_t pc;
  int64_t position;
};

Header WriteHeaderOf(const Bytes& input, const Options& options, std::string base = "OUT") {
  MemorySource source(input);
  InputFile in(source);
  StringOutput out;
  ListingWriter writer(out, options, std::move(base));
  writer.WriteHeader();
  const int32_t pc = options.skipDescription ? 0 : CopyDescription(in, 0, writer);
  return {out.text(), pc, in.position()};
}

TEST(Listing, HeaderLines) {
  const Bytes input = {'H', 'i', 0, 0xC9};
  const struct {
    std::string_view what;
    Options options;
    std::string header;
  } cases[] = {
      {"plain", Parse({}),
       CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0",
             "    .db     \"Hi\",0"})},
      {"L", Parse({"/L"}),
       CrLf({"0000    #include OUT.INC", "0000    #include ti-85.h", "    .org    0",
             "0000    .db     \"Hi\",0"})},
      {"O", Parse({"/O"}),
       CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0",
             "    .db     \"Hi\",0"})},
      {"N", Parse({"/N"}), CrLf({"    #include ti-85.h", "    .org    0", "    .db     \"Hi\",0"})},
      {"N L", Parse({"/N", "/L"}),
       CrLf({"0000    #include ti-85.h", "    .org    0", "0000    .db     \"Hi\",0"})},
      {"D", Parse({"/D"}), CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0"})},
      {"D L", Parse({"/D", "/L"}),
       CrLf({"0000    #include OUT.INC", "0000    #include ti-85.h", "    .org    0"})},
      {"D N", Parse({"/D", "/N"}), CrLf({"    #include ti-85.h", "    .org    0"})},
  };
  for (const auto& c : cases) {
    const Header h = WriteHeaderOf(input, c.options);
    EXPECT_EQ(h.text, c.header) << c.what;
    const bool described = !c.options.skipDescription;
    EXPECT_EQ(h.pc, described ? 3 : 0) << c.what;  // the description takes addresses 0 to 2
    EXPECT_EQ(h.position, described ? 3 : 0) << c.what;
  }
  // The base name goes into the include line as it is, case and all.
  EXPECT_EQ(WriteHeaderOf(input, Parse({"/D"}), "../out/Game").text,
            CrLf({"    #include ../out/Game.INC", "    #include ti-85.h", "    .org    0"}));
}

TEST(Listing, DescriptionLines) {
  const struct {
    std::string_view what;
    std::string bytes;  // what the input holds from the description on
    std::string line;
    int32_t pc;  // one per fetch, the failed one at the end included
  } cases[] = {
      {"two letters", std::string("Hi\0\x3e", 4), "    .db     \"Hi\",0", 3},
      {"quotes", std::string("say \"go\"\0", 9), "    .db     \"say \",34,\"go\",34,\"\",0", 9},
      {"empty", std::string("\0Hi", 3), "    .db     \"\",0", 1},
      {"single quote first", std::string("'tis\0", 5), "    .db     \"\",39,\"tis\",0", 5},
      {"control bytes", std::string("a\tb\nc\r\x01\x1f\0", 9),
       "    .db     \"a\tb\nc\r\x01\x1f\",0", 9},
      {"high bytes", std::string("\x7f\x80\xff\0", 4), "    .db     \"\x7f\x80\xff\",0", 4},
      {"runs into the end", std::string("abc"), "    .db     \"abc\",0", 4},
      {"quote at the end", std::string("a\""), "    .db     \"a\",34,\"\",0", 3},
      {"nothing left", std::string(), "    .db     \"\",0", 1},
  };
  for (const auto& c : cases) {
    const Bytes input(c.bytes.begin(), c.bytes.end());
    const Header h = WriteHeaderOf(input, Parse({"/N"}));
    EXPECT_EQ(h.text, CrLf({"    #include ti-85.h", "    .org    0", c.line})) << c.what;
    EXPECT_EQ(h.pc, c.pc) << c.what;
  }
}

// LD DE,$0006 / JP $0006 / RET: address 6 is both a label and a data address.
const Bytes kLabelAndData = {0x11, 0x06, 0x00, 0xC3, 0x06, 0x00, 0xC9};

TEST(Listing, LabelLineComesBeforeTheDataLine) {
  const struct {
    std::string_view what;
    std::vector<std::string> options;
    std::string listing;
  } cases[] = {
      {"plain R",
       {"/D", "/N", "/R"},
       CrLf({"    #include ti-85.h", "    .org    0", "    LD      DE,Data0", "    JP      Label0",
             "", "Label0:", "", "Data0:", "    RET     ", "    .end"})},
      {"listing R",
       {"/D", "/N", "/R", "/L"},
       CrLf({"0000    #include ti-85.h", "    .org    0", "0000 11 06 00       LD      DE,Data0",
             "0003 c3 06 00       JP      Label0", "0006 ------ Label0:", "0006 -- Data0:",
             "0006 c9             RET     ", "0007                .end"})},
      {"opcode R",
       {"/D", "/N", "/R", "/O"},
       CrLf({"    #include ti-85.h", "    .org    0",
             "    LD      DE,Data0                   ; 0000 11 06 00                ",
             "    JP      Label0                     ; 0003 c3 06 00       '\xC3'       ", "",
             "Label0:", "", "Data0:",
             "    RET                                ; 0006 c9             '\xC9' ", "    .end"})},
      {"without R no data line",
       {"/D", "/N", "/L"},
       CrLf({"0000    #include ti-85.h", "    .org    0", "0000 11 06 00       LD      DE,$0006",
             "0003 c3 06 00       JP      Label0",
             "0006 ------ Label0:", "0006 c9             RET     ", "0007                .end"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Disassemble(kLabelAndData, c.options).listing, c.listing) << c.what;
  }
}

// A byte that starts no instruction that fits: LD BC,nn and a prefix byte
// with nothing after them.
TEST(Listing, DataByteLines) {
  const std::string blanks24(24, ' ');
  const struct {
    std::string_view what;
    uint8_t byte;
    std::string_view layout;
    std::string line;
  } cases[] = {
      {"control plain", 0x01, "", "    .db     $01"},
      {"control listing", 0x01, "/L", "0000 01             .db     $01"},
      {"control opcode", 0x01, "/O", "    .db     $01" + blanks24 + "; 0000 01 "},
      {"character plain", 0xFD, "", "    .db     $fd ; '\xFD'"},
      {"character listing", 0xFD, "/L", "0000 fd             .db     $fd ; '\xFD'"},
      {"character opcode", 0xFD, "/O",
       "    .db     $fd" + blanks24 + "; 0000 fd             '\xFD'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = {"/D", "/N"};
    if (!c.layout.empty()) options.emplace_back(c.layout);
    const auto d = Disassemble({c.byte}, options);
    const std::string closing = c.layout == "/L" ? "0001                .end" : "    .end";
    const std::string origin =
        c.layout == "/L" ? "0000    #include ti-85.h" : "    #include ti-85.h";
    EXPECT_EQ(d.listing, CrLf({origin, "    .org    0", c.line, closing})) << c.what;
  }
}

// A ZShell relative call with its target word takes five bytes: the
// address and bytes then fill exactly 20 characters, and nothing is put
// between them and the next column.
TEST(Listing, FiveByteInstructionFillsTheListingField) {
  const Bytes call = {0xCD, 0x0F, 0x8C, 0x34, 0x12};
  EXPECT_EQ(Disassemble(call, {"/D", "/N", "/L"}).listing,
            CrLf({"0000    #include ti-85.h", "    .org    0", "0000 cd 0f 8c 34 12 CALL_($1234)",
                  "0005                .end"}));
  EXPECT_EQ(Disassemble(call, {"/D", "/N", "/O"}).listing,
            CrLf({"    #include ti-85.h", "    .org    0",
                  "    CALL_($1234)                       ; 0000 cd 0f 8c 34 12 '\xCD'    "
                  "'\x8C' '4'    ",
                  "    .end"}));
}

// Under option O a control byte takes three blanks in the character column,
// a character four positions.
TEST(Listing, CharacterColumnOfWordOperands) {
  Bytes image(0x12, 0x00);
  for (const uint8_t b : {0x3E, 0x41, 0x01, 0x00, 0x48}) image.push_back(b);
  const std::string listing = Disassemble(image, {"/D", "/N", "/O"}).listing;
  EXPECT_NE(listing.find("\r\n    LD      A,$41                      ; 0012 3e 41          "
                         "'>' 'A' \r\n"),
            std::string::npos);
  EXPECT_NE(listing.find("\r\n    LD      BC,$4800                   ; 0014 01 00 48       "
                         "      'H' \r\n"),
            std::string::npos);
}

// Each JR jumps to the next one. With more targets than the label table
// holds, the table fills in pass 1: pass 2 writes every target in hex, while
// the label lines of the entries it holds stay.
TEST(Listing, FullLabelTableKeepsTheLabelLines) {
  const auto count = [](const std::string& s, std::string_view what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  Bytes jumps;
  for (int i = 0; i <= kLabelCapacity; ++i) jumps.insert(jumps.end(), {0x18, 0x00});
  const std::string full = Disassemble(jumps, {"/D", "/N"}).listing;
  EXPECT_EQ(count(full, "\nLabel"), 10000u);
  EXPECT_EQ(count(full, "JR      Label"), 0u);
  EXPECT_NE(full.find("\r\n\r\nLabel9999:\r\n    JR      $4e22\r\n    .end"), std::string::npos);

  // 9999 targets leave the table room for one more: every target where an
  // item starts is named. The last one is the end of the range, where none does.
  jumps.resize(2 * (kLabelCapacity - 1));
  const std::string room = Disassemble(jumps, {"/D", "/N"}).listing;
  EXPECT_EQ(count(room, "\nLabel"), 9998u);
  EXPECT_EQ(count(room, "JR      Label"), 9998u);
  EXPECT_NE(room.find("\r\nLabel9997:\r\n    JR      $4e1e\r\n    .end"), std::string::npos);
}

TEST(Listing, AddressesShowTheirLow16Bits) {
  Bytes image(0x10002, 0x00);
  image[0x10001] = 0xC9;
  EXPECT_EQ(Disassemble(image, {"/S$10000", "/N", "/L"}).listing,
            CrLf({"0000    #include ti-85.h", "    .org    0", "0000 00             NOP     ",
                  "0001 c9             RET     ", "0002                .end"}));
}

// Pass 2 writes the plain lines of the default table's forms by their row:
// for every form, with every kind of name its operands can take, they are
// the lines of the item.
TEST(Listing, FormLinesByRowAreTheItemsLines) {
  const OperandName names[] = {{},
                               {NameKind::kLabel, 12},
                               {NameKind::kData, 3},
                               {NameKind::kConstant, 1999},
                               {NameKind::kRamName, 0},
                               {NameKind::kRomRoutine, 1}};
  const Decoder decoder(0x10000);
  const Options options;
  size_t written = 0;
  for (size_t row = 0; row < InstructionForms.size(); ++row) {
    const InstructionForm& form = InstructionForms[row];
    if (form.isIndexedBit()) continue;  // the fourth byte decides its form
    Bytes bytes = {form.opcode};
    if (form.secondOpcode != kNoSecondByte || IsPrefixByte(form.opcode)) {
      bytes.push_back(form.secondOpcode);
    }
    for (const uint8_t operand : {0x34, 0x12, 0x9A, 0x00}) bytes.push_back(operand);
    const Instruction instruction = decoder.Decode(bytes, 0x100);
    ASSERT_EQ(instruction.form, &form) << row;
    for (const OperandName& name : names) {
      const OperandNames operandNames = {form.namesOperands ? name : OperandName{}, name};
      StringOutput pieces;
      StringOutput general;
      ListingWriter byPieces(pieces, options, "OUT");
      ListingWriter byRenderer(general, options, "OUT");
      ASSERT_TRUE(byPieces.WritesFormLines());
      if (form.textOnly) {
        byPieces.WriteTextLine(static_cast<uint16_t>(row));
      } else {
        ASSERT_TRUE(byPieces.WriteFormLine(static_cast<uint16_t>(row), instruction, operandNames));
      }
      byRenderer.WriteItem(instruction, operandNames);
      EXPECT_EQ(pieces.text(), general.text()) << form.mnemonic << " " << form.operandTemplate;
      ++written;
    }
  }
  EXPECT_GT(written, 6 * 350u);
}

// In the listing and opcode layouts, the line of a form without operands
// is written again as its row's first was: for every such form, at other
// addresses and before other bytes, it is the item's line.
TEST(Listing, KeptTextLinesAreTheItemsLines) {
  const Decoder decoder(0x20000);  // the range's end past every address
  size_t written = 0;
  for (const std::string_view layout : {"/L", "/O"}) {
    for (size_t row = 0; row < InstructionForms.size(); ++row) {
      const InstructionForm& form = InstructionForms[row];
      if (!form.textOnly) continue;
      Bytes bytes = {form.opcode};
      if (form.secondOpcode != kNoSecondByte || IsPrefixByte(form.opcode)) {
        bytes.push_back(form.secondOpcode);
      }
      const size_t length = bytes.size();
      StringOutput kept;
      StringOutput general;
      ListingWriter byRow(kept, Parse({layout}), "OUT");
      ListingWriter byItem(general, Parse({layout}), "OUT");
      ColumnsListing columns(byRow);
      ListingStream<ColumnsListing> lines(columns);
      for (const auto& [address, after] : {std::pair{0x1234, 0x41}, {0xfedc, 0x00}, {0x10002, 0xff}}) {
        bytes.resize(length);
        bytes.resize(kMaxInstructionBytes, static_cast<uint8_t>(after));  // what the window holds
        lines.TextStatement(address, static_cast<uint16_t>(row), bytes.data());
        byItem.WriteItem(decoder.Decode(bytes, address), {});
        ++written;
      }
      EXPECT_EQ(kept.text(), general.text()) << layout << " " << form.mnemonic << " " << form.operandTemplate;
    }
  }
  EXPECT_GT(written, 2 * 3 * 100u);
}

// Outside the plain layout the lines take the general path. Where every
// line goes to the page with its address, the pieces show theirs to the
// tap at once, in order with the lines it has buffered.
TEST(Listing, FormLinesOnlyInThePlainLayout) {
  StringOutput out;
  EXPECT_FALSE(ListingWriter(out, Parse({"/L"}), "OUT").WritesFormLines());
  EXPECT_FALSE(ListingWriter(out, Parse({"/O"}), "OUT").WritesFormLines());
  struct Lines final : ListingTextSink {
    void Text(const LineFacts& facts, std::string_view text) override {
      shown.emplace_back(facts.address, std::string(text));
    }
    std::vector<std::pair<int64_t, std::string>> shown;
  };
  Lines sink;
  ListingTap tap(out, sink);
  ListingWriter plain(tap, Parse({}), "OUT");
  plain.RecordLineAddresses(tap);
  EXPECT_TRUE(plain.WritesFormLines());
  const Decoder decoder(0x10000);
  const auto row = [](const Instruction& instruction) {
    return static_cast<uint16_t>(instruction.form - InstructionForms.data());
  };
  const Instruction load = decoder.Decode(Bytes{0x3E, 0x41}, 0x120);
  const Instruction nop = decoder.Decode(Bytes{0x00}, 0x122);
  plain.WriteCommentLine("before");
  ASSERT_TRUE(plain.WriteFormLine<true>(row(load), load, {}));
  plain.WriteItem(nop, {});
  plain.WriteTextLine<true>(row(nop), 0x123);
  plain.WriteClosing(0x124);
  tap.Close();
  const std::vector<std::pair<int64_t, std::string>> expected = {
      {kNoLineAddress, "; before\r\n"},
      {0x120, "    LD      A,$41\r\n"},
      {0x122, "    NOP     \r\n"},
      {0x123, "    NOP     \r\n"},
      {kNoLineAddress, "    .end\r\n"}};
  EXPECT_EQ(sink.shown, expected);
  std::string all;
  for (const auto& line : expected) all += line.second;
  EXPECT_EQ(out.text(), all);
}

}  // namespace
}  // namespace velkor::test
