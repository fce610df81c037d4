// Flow tracing: what the trace follows in a ZShell program and in a raw
// image, the program-relative data it labels and types, and the listing it
// makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "velkor/analysis/trace.hpp"

namespace velkor::test {
namespace {

using Kinds = std::vector<ByteKind>;
constexpr ByteKind S = ByteKind::kCodeStart;
constexpr ByteKind C = ByteKind::kCodeContinuation;
constexpr ByteKind D = ByteKind::kData;

struct FlowCase {
  const char* what;
  bool zshell;
  Bytes bytes;
  Kinds kinds;
};

TEST(Trace, FollowsWhatControlReaches) {
  const FlowCase cases[] = {
      {"a ZShell CALL goes to the ROM, not to the program's bytes", true,
       {0xCD, 0x05, 0x00, 0xC9, 0x00, 0x3E, 0x01}, {S, C, C, S, D, D, D}},
      {"a raw image's CALL is followed", false,
       {0xCD, 0x05, 0x00, 0xC9, 0x00, 0x3E, 0x01}, {S, C, C, S, D, S, C}},
      {"a conditional JR is followed both ways", true,
       {0x28, 0x01, 0xC9, 0xC9, 0x00}, {S, C, S, S, D}},
      {"ROM_CALL goes on after its number", true,
       {0xCD, 0x09, 0x8C, 0x08, 0xC9, 0x00}, {S, C, C, C, S, D}},
      {"a relative call is followed and goes on", true,
       {0xCD, 0x0F, 0x8C, 0x07, 0x00, 0xC9, 0x00, 0xC9}, {S, C, C, C, C, S, D, S}},
      {"a relative jump is followed and stops", true,
       {0xCD, 0x27, 0x8C, 0x06, 0x00, 0x00, 0xC9}, {S, C, C, C, C, D, S}},
      {"JP (HL) ends the trace", true, {0xE9, 0x00, 0x00}, {S, D, D}},
      {"a jump into an instruction starts nothing", true,
       {0x3E, 0x18, 0x18, 0xFD, 0xC9}, {S, C, S, C, D}},
  };
  for (const FlowCase& c : cases) {
    const TraceMap map = TraceProgram(c.bytes, {0, c.zshell});
    Kinds kinds;
    for (int64_t a = 0; a < static_cast<int64_t>(c.bytes.size()); ++a) kinds.push_back(map.KindAt(a));
    EXPECT_EQ(kinds, c.kinds) << c.what;
  }
}

// A routine after a RET is code only when it ends soon, cleanly and with
// an operand; a bitmap row that decodes to a few loads and a RET is not.
TEST(Trace, ShowsUnreachedCodeOnlyOnProof) {
  const FlowCase cases[] = {
      {"LD HL,0 / LD (CURSOR_ROW),HL / RET after the entry's RET", true,
       {0xC9, 0x21, 0x00, 0x00, 0x22, 0x0C, 0x80, 0xC9}, {S, S, C, C, S, C, C, S}},
      {"LD A,1 / RET: too few instructions, as a row of a bitmap may decode", true,
       {0xC9, 0x3E, 0x01, 0xC9}, {S, D, D, D}},
      {"INC A / LD B,D / ADD A,C / RET: no operand", true,
       {0xC9, 0x3C, 0x42, 0x81, 0xC9}, {S, D, D, D, D}},
      {"a ZShell program's RST", true,
       {0xC9, 0x3E, 0x01, 0xFF, 0xC9}, {S, D, D, D, D}},
      {"behind data, not behind an unconditional end", true,
       {0xC9, 0xFF, 0x3E, 0x01, 0x3E, 0x02, 0xC9}, {S, D, D, D, D, D, D}},
  };
  for (const FlowCase& c : cases) {
    const TraceMap map = TraceProgram(c.bytes, {0, c.zshell});
    Kinds kinds;
    for (int64_t a = 0; a < static_cast<int64_t>(c.bytes.size()); ++a) kinds.push_back(map.KindAt(a));
    EXPECT_EQ(kinds, c.kinds) << c.what;
  }
  const TraceMap map = TraceProgram(cases[0].bytes, {0, true});
  const TraceLabel* label = map.LabelAt(1);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->unreached);
}

// A jump of unreached code goes a few bytes on within the routine, or to
// traced code: one that goes further proves nothing of the bytes there.
TEST(Trace, ShowsUnreachedCodeWhoseJumpsStayNear) {
  // RET, then LD A,1 / OR A / JR Z,+1 / INC A / RET
  const TraceMap near = TraceProgram(Bytes{0xC9, 0x3E, 0x01, 0xB7, 0x28, 0x01, 0x3C, 0xC9}, {0, true});
  const Kinds shown = {S, S, C, S, S, C, S, S};
  for (int64_t a = 0; a < 8; ++a) EXPECT_EQ(near.KindAt(a), shown[static_cast<size_t>(a)]) << a;
  // RET, then LD A,1 / JR Z,+20 / RET and 20 bytes of data to the target
  Bytes far = {0xC9, 0x3E, 0x01, 0x28, 0x14, 0xC9};
  far.resize(26, 0xFF);
  const TraceMap map = TraceProgram(far, {0, true});
  for (int64_t a = 1; a < 26; ++a) EXPECT_EQ(map.KindAt(a), D) << a;
}

// Dead routines that reach each other are proved together: A jumps to B
// past C, which stands between them and is tried only because A ends; a
// jump into the middle of B's instruction proves none of the three.
TEST(Trace, ProvesDeadRoutinesTogether) {
  const auto program = [](uint8_t displacement) {
    Bytes bytes = {0xC9, 0x3E, 0x01, 0x06, 0x02, 0x18, displacement};
    for (uint8_t i = 0; i < 9; ++i) bytes.insert(bytes.end(), {0x3E, i});
    bytes.push_back(0xC9);
    bytes.insert(bytes.end(), {0x21, 0x00, 0x00, 0x22, 0x0C, 0x80, 0xC9});
    return bytes;
  };
  Kinds proved = {S, S, C, S, C, S, C};
  for (int i = 0; i < 9; ++i) proved.insert(proved.end(), {S, C});
  proved.insert(proved.end(), {S, S, C, C, S, C, C, S});
  Kinds data(proved.size(), D);
  data[0] = S;
  for (const auto& [displacement, kinds] : {std::pair{uint8_t{0x13}, proved}, std::pair{uint8_t{0x14}, data}}) {
    const Bytes bytes = program(displacement);
    const TraceMap map = TraceProgram(bytes, {0, true});
    Kinds got;
    for (int64_t a = 0; a < static_cast<int64_t>(bytes.size()); ++a) got.push_back(map.KindAt(a));
    EXPECT_EQ(got, kinds) << int{displacement};
  }
  const Bytes bytes = program(0x13);
  const TraceMap map = TraceProgram(bytes, {0, true});
  for (const int64_t start : {1, 7, 26}) {
    ASSERT_NE(map.LabelAt(start), nullptr) << start;
    EXPECT_TRUE(map.LabelAt(start)->unreached) << start;
  }
}

// The proof holds for a routine of any length: 40 loads and a RET after the
// entry's RET are code, and so would a thousand be.
TEST(Trace, ShowsALongUnreachedRoutine) {
  for (const int loads : {40, 1000}) {
    Bytes program = {0xC9};
    for (int i = 0; i < loads; ++i) program.insert(program.end(), {0x3E, static_cast<uint8_t>(i)});
    program.push_back(0xC9);
    const TraceMap map = TraceProgram(program, {0, true});
    for (int i = 0; i < loads; ++i) EXPECT_EQ(map.KindAt(1 + 2 * i), S) << loads << " " << i;
    EXPECT_EQ(map.KindAt(1 + 2 * loads), S) << loads;
    ASSERT_NE(map.LabelAt(1), nullptr);
    EXPECT_TRUE(map.LabelAt(1)->unreached);
  }
}

// A word read from PROGRAM_ADDR + 15, PROGRAM_ADDR added, JP (HL): the
// words at 15 are the offsets of handlers.
TEST(Trace, FollowsTheHandlersOfAJumpTable) {
  const Bytes program = {0x2A, 0x3C, 0x8C, 0x11, 0x0F, 0x00, 0x19, 0x5E, 0x23, 0x56, 0x2A,
                         0x3C, 0x8C, 0x19, 0xE9, 0x13, 0x00, 0x14, 0x00, 0xC9, 0xC9};
  const TraceMap map = TraceProgram(program, {0, true});
  EXPECT_EQ(map.KindAt(19), S);
  EXPECT_EQ(map.KindAt(20), S);
  for (int64_t a = 15; a < 19; ++a) EXPECT_EQ(map.KindAt(a), D) << a;
  const TraceLabel* table = map.LabelAt(15);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->shape, DataShape::kWordTable);
}

// LD HL,(PROGRAM_ADDR) / LD DE,8 / ADD HL,DE / ROM_CALL(D_ZT_STR) / RET, "Hi",0
TEST(Trace, LabelsAndTypesProgramRelativeData) {
  const Bytes program = {0x2A, 0x3C, 0x8C, 0x11, 0x0C, 0x00, 0x19, 0xCD,
                         0x09, 0x8C, 0x0B, 0xC9, 'H',  'i',  0x00};
  const TraceMap map = TraceProgram(program, {0, true});
  const TraceLabel* data = map.LabelAt(12);
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->code);
  EXPECT_EQ(data->shape, DataShape::kZeroString);
  EXPECT_EQ(map.WordLabelOf(3), data);
}

TEST(Trace, ListingShowsDataAsDataAndTheReferrers) {
  // Behind the description "T",0: the string is at offset 14.
  const Bytes program = {0x2A, 0x3C, 0x8C, 0x11, 0x0E, 0x00, 0x19, 0xCD,
                         0x09, 0x8C, 0x0B, 0xC9, 'H',  'i',  0x00, 0xFF};
  Options options;
  options.constants = false;
  options.trace = true;
  const std::string listing =
      MemoryRun(ZShellFile("T", program, 0)).WithOptions(options).ZShell().Run().listing;
  EXPECT_NE(listing.find("LD      DE,Data0\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Data0: ; from Label0\r\n    .db     \"Hi\",0\r\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("    .db     $ff\r\n"), std::string::npos) << listing;
}

// Without --trace nothing changes; with it, a program beyond 64 KiB of
// addresses is traced in its first 64 KiB and the rest written as data.
TEST(Trace, ImageBeyondTheAddressSpaceEndsAsData) {
  Bytes image(0x10000 + 10, 0x00);
  image[0] = 0xC9;
  Options options;
  options.skipDescription = true;
  options.constants = false;
  options.trace = true;
  const Disassembled run = MemoryRun(image).WithOptions(options).Run();
  EXPECT_EQ(run.result.status, RunStatus::kCompleted);
  const std::string& listing = run.listing;
  EXPECT_NE(listing.find("    RET     \r\n"), std::string::npos);
  EXPECT_NE(listing.find("    .db     $00,$00\r\n    .end"), std::string::npos);
}

}  // namespace
}  // namespace velkor::test
