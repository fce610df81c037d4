/*
 * Checks how listing events travel through a ListingStream to its sinks, and how a rendered
 * statement is divided into operand spans. One test sends events to two recorders that share a
 * log, so the order of the entries is the order of delivery. Another puts a ListingWriter behind
 * the stream and compares the text that ends up in a StringOutput. The last test uses no stream:
 * it renders decoded instructions into a buffer and cuts each span back out of the text.
 */
#include "velkor/output/listing_sink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/core/options.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/platform/ti85_names.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor::test {
namespace {

// Each event reaches every sink, in the sinks' order; a sink takes only the
// events it writes.
TEST(ListingStream, EveryEventReachesTheSinksInOrder) {
  // Declares just Statement and Comment, so a Data event falls to ListingSinkBase and leaves no
  // entry. Both recorders refer to one vector, which must outlive them; with a log each, the order
  // between the sinks would not show.
  struct Recorder : ListingSinkBase {
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void Statement(const Instruction& instruction, const OperandNames&) {
      log.push_back(name + " statement " + std::to_string(instruction.address));
    }
    void Comment(std::string_view text) { log.push_back(name + " comment " + std::string(text)); }
    std::vector<std::string>& log;
    std::string name;
  };
  std::vector<std::string> log;
  Recorder first(log, "first");
  Recorder second(log, "second");
  ListingStream<Recorder, Recorder> stream(first, second);
  Instruction instruction;
  instruction.address = 7;
  stream.Statement(instruction, {});
  stream.Comment("hi");
  stream.Data({});  // neither writes data
  EXPECT_EQ(log, (std::vector<std::string>{"first statement 7", "second statement 7",
                                            "first comment hi", "second comment hi"}));
}

// The text writer as a sink writes the lines as its own functions do.
TEST(ListingStream, TheWriterWritesEachLine) {
  StringOutput out;
  ListingWriter writer(out, Options{}, "OUT");
  ListingStream<ListingWriter> stream(writer);
  const Decoder decoder(0x10000);
  // Padded to five bytes because TextStatement below gets a bare pointer without a length; the
  // instruction itself is the first byte.
  const Bytes nop = {0x00, 0, 0, 0, 0};
  stream.Label({0x10, true, {NameKind::kLabel, 3}, {}, {}, true});
  stream.TextStatement(0x10, static_cast<uint16_t>(decoder.Decode(nop, 0x10).form - InstructionForms.data()),
                       nop.data());
  stream.Statement(decoder.Decode(Bytes{0x3E, 0x41}, 0x11), {});
  stream.Equate({0x14, "Inside", 1});
  stream.Comment("note");
  const uint8_t bytes[] = {'H', 'i', 0};
  stream.Data({0x13, bytes, ".db     \"Hi\",0", BlockType::kText, false});
  out.Close();
  EXPECT_EQ(out.text(), CrLf({"", "Label3:", "    NOP     ", "    LD      A,$41", "Inside = $+1",
                              "; note", "    .db     \"Hi\",0"}));
}

// Each operand's span is its text in the statement, with what it names:
// the template's operands, a ZShell macro's argument, a flag operation's
// two names.
TEST(StatementSpans, EachOperandsTextAndRole) {
  const Decoder decoder(0x10000);
  // The two ROM_CALL rows differ in whether a name is given: without one the argument is the
  // number $80, with one the span covers RomCallNames[0] and its role becomes kPlatform.
  const struct {
    Bytes bytes;
    OperandNames names;
    std::string statement;
    std::vector<std::pair<std::string, OperandRole>> spans;
  } cases[] = {
      {{0x21, 0x34, 0x12}, {OperandName{NameKind::kLabel, 3}, {}}, "LD      HL,Label3",
       {{"Label3", OperandRole::kLabel}}},
      {{0xDD, 0x36, 0x05, 0x7F}, {}, "LD      (IX+$05),$7f",
       {{"$05", OperandRole::kNumber}, {"$7f", OperandRole::kNumber}}},
      {{0x3A, 0x00, 0x80}, {OperandName{NameKind::kConstant, 2}, {}}, "LD      A,(Const2)",
       {{"Const2", OperandRole::kConstant}}},
      {{0xCD, 0x09, 0x8C, 0x80}, {}, "ROM_CALL($80)", {{"$80", OperandRole::kNumber}}},
      {{0xCD, 0x09, 0x8C, 0x0C}, {OperandName{NameKind::kRomCall, 0}, {}},
       "ROM_CALL(" + std::string(RomCallNames[0]) + ")",
       {{std::string(RomCallNames[0]), OperandRole::kPlatform}}},
      {{0x36, 0x00}, {}, "LD      (HL),$00", {{"$00", OperandRole::kNumber}}},
      {{0x00}, {}, "NOP     ", {}},
  };
  for (const auto& c : cases) {
    const Instruction instruction = decoder.Decode(c.bytes, 0x100);
    char room[kStatementRoom];
    OperandSpans spans;
    const char* end = RenderStatementWithSpans(instruction, c.names, room, {}, spans);
    // The renderer returns the end of what it wrote, so the length is end - room and no terminator
    // is relied on.
    const std::string statement(room, static_cast<size_t>(end - room));
    EXPECT_EQ(statement, c.statement);
    // Stops this test on a wrong count, since the loop below indexes the rendered spans by the
    // expected ones.
    ASSERT_EQ(spans.count, c.spans.size()) << c.statement;
    for (size_t i = 0; i < c.spans.size(); ++i) {
      const OperandSpan& span = spans.spans[i];
      EXPECT_EQ(statement.substr(span.start, span.length), c.spans[i].first) << c.statement;
      EXPECT_EQ(span.role, c.spans[i].second) << c.statement;
    }
  }
}

}  // namespace
}  // namespace velkor::test
