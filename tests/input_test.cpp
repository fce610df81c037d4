#include "velkor/input/input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/output/listing.hpp"
#include "velkor/core/options.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/core/name_checks.hpp"
#include "velkor/input/range.hpp"
#include "velkor/run/run.hpp"
#include "velkor/core/text.hpp"

namespace velkor::test {
namespace {

Options Parse(std::initializer_list<std::string_view> parameters) {
  const std::vector<std::string_view> v(parameters);
  return ParseOptions(v);
}

// A raw image whose byte at offset i is i mod 256 after an optional prefix.
Bytes Counting(size_t size, std::initializer_list<uint8_t> prefix = {}) {
  Bytes bytes(prefix);
  while (bytes.size() < size) bytes.push_back(static_cast<uint8_t>(bytes.size()));
  bytes.resize(size);
  return bytes;
}

TEST(IsZShellName, TwoCharactersAfterTheFirstDot) {
  const struct {
    std::string_view name;
    bool zshell;
  } cases[] = {
      {"game.85s", true},    {"GAME.85P", true}, {"GAME.850", true},
      {"85ROM", true},       {"85", true},       {"GAME.BIN", false},
      {"GAME.8", false},     {"GAME", false},    {"..\\GAME.85S", false},
      {"./game.85s", false}, {"X.", false},      {"X.8", false},
      {"dir.85/GAME", true}, {"A.B.85S", false}, {"", false},
      {"8", false},          {"x.58", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsZShellName(c.name), c.zshell) << c.name;
}

// The range of both passes as the run sets it up: range set-up, the header
// (which reads the description), then the start fix-up.
struct PassRange {
  int64_t firstAddress;  // where both passes start
  int64_t firstOffset;   // so after the fix-up
  int64_t rangeEnd;
};

PassRange RangeOf(const Bytes& file, bool zshell, const Options& options) {
  MemorySource source(file);
  InputFile in(source);
  Range range = SetUpRange(in, zshell, options);
  StringOutput listing;
  ListingWriter writer(listing, options, "OUT");
  writer.WriteHeader();
  const int32_t pc = options.skipDescription ? range.firstAddress
                                             : CopyDescription(in, range.firstAddress, writer);
  FixUpStart(in, options, range);
  return {pc, range.startOffset, range.endAddress};
}

TEST(RangeSetUp, EveryRowOfTheRangeTable) {
  // Raw image: a 3-byte description "AB" then bytes, 100 bytes in all.
  const Bytes raw = Counting(100, {'A', 'B', 0});
  // ZShell file: w = 12, description "Hi" (L = 3), 200 code bytes.
  const Bytes zs = ZShellFile("Hi", Bytes(200, 0x00), 12);
  const int32_t zsSize = static_cast<int32_t>(zs.size());
  const int32_t zsBase = 64 + 12;  // offset of address 0
  const struct {
    std::string_view what;
    const Bytes& file;
    bool zshell;
    Options options;
    PassRange expected;
  } cases[] = {
      {"raw", raw, false, Parse({}), {3, 3, 100}},
      {"raw E", raw, false, Parse({"/E50"}), {3, 3, 50}},
      {"raw D", raw, false, Parse({"/D"}), {0, 0, 100}},
      {"raw D E", raw, false, Parse({"/D", "/E50"}), {0, 0, 50}},
      {"zshell", zs, true, Parse({}), {3, zsBase + 3, zsSize - 3 - zsBase}},
      {"zshell E", zs, true, Parse({"/E150"}), {3, zsBase + 3, 150 - zsBase}},
      {"zshell D", zs, true, Parse({"/D"}), {0, zsBase, zsSize - 3 - zsBase}},
      {"raw S D", raw, false, Parse({"/S10", "/D"}), {10, 10, 100}},
      {"raw S E D", raw, false, Parse({"/S10", "/E40", "/D"}), {10, 10, 40}},
      {"zshell S D", zs, true, Parse({"/S10", "/D"}), {10, 10, zsSize - 3}},
      {"zshell S E D", zs, true, Parse({"/S10", "/E40", "/D"}), {10, 10, 40}},
      // S without D reads no description: the same ranges as with D.
      {"raw S", raw, false, Parse({"/S10"}), {10, 10, 100}},
      {"raw S E", raw, false, Parse({"/S10", "/E40"}), {10, 10, 40}},
      {"zshell S", zs, true, Parse({"/S10"}), {10, 10, zsSize - 3}},
      {"zshell S E", zs, true, Parse({"/S10", "/E40"}), {10, 10, 40}},
      // S and E of 0 are no option.
      {"raw S0 E0", raw, false, Parse({"/S0", "/E0"}), {3, 3, 100}},
      // A start at or past the end: the passes find nothing to read.
      {"raw S past end", raw, false, Parse({"/S200"}), {200, 200, 100}},
  };
  for (const auto& c : cases) {
    const PassRange got = RangeOf(c.file, c.zshell, c.options);
    EXPECT_EQ(got.firstAddress, c.expected.firstAddress) << c.what;
    EXPECT_EQ(got.firstOffset, c.expected.firstOffset) << c.what;
    EXPECT_EQ(got.rangeEnd, c.expected.rangeEnd) << c.what;
  }
}

TEST(RangeSetUp, EmptyDescriptionStartsTheCodeAtAddressOne) {
  const PassRange got = RangeOf(ZShellFile("", Bytes(10, 0), 12), true, Parse({}));
  EXPECT_EQ(got.firstAddress, 1);
  EXPECT_EQ(got.firstOffset, 77);
}

TEST(RangeSetUp, ZShellWorkedExample) {
  // 600 bytes, w = 12, description "Hi": 64 + 12 + 3 = 79 bytes before the
  // code, 3 checksum bytes after it.
  const Bytes file = ZShellFile("Hi", Bytes(600 - 79 - 3, 0x00), 12);
  ASSERT_EQ(file.size(), 600u);
  MemorySource source(file);
  InputFile in(source);
  const Options options = Parse({});
  Range range = SetUpRange(in, true, options);
  EXPECT_EQ(range.startOffset, 76);
  EXPECT_EQ(range.endAddress, 521);
  EXPECT_EQ(range.firstAddress, 0);
  EXPECT_EQ(in.position(), 76);
  EXPECT_EQ(RangeOf(file, true, options).firstOffset, 79);
  EXPECT_EQ(RangeOf(file, true, options).firstAddress, 3);

  // The passes decode addresses 3 to 520 (offsets 79 to 596), all NOPs.
  const auto d = Disassemble(file, {"/L", "/N"}, "GAME.85S");
  const std::string& listing = d.listing;
  const std::string field(12, ' ');  // "aaaa 00 " filled to 20 characters
  EXPECT_NE(listing.find("\n0003 00 " + field + "NOP"), std::string::npos);
  EXPECT_NE(listing.find("\n0208 00 " + field + "NOP"), std::string::npos);
  EXPECT_EQ(listing.find("\n0209 00"), std::string::npos);
  EXPECT_EQ(listing.find("\n0002 00"), std::string::npos);
  EXPECT_NE(listing.find("\n0209" + std::string(16, ' ') + ".end\r\n"), std::string::npos);
}

TEST(RangeSetUp, RawImageWorkedExample) {
  const Bytes file = Counting(4096);
  MemorySource source(file);
  InputFile in(source);
  const Options withEnd = Parse({"/S0x38", "/E0x100", "/D"});
  Range range = SetUpRange(in, false, withEnd);
  EXPECT_EQ(range.startOffset, 0x38);
  EXPECT_EQ(range.endAddress, 0x100);
  EXPECT_EQ(range.firstAddress, 0x38);
  FixUpStart(in, withEnd, range);
  EXPECT_EQ(range.startOffset, 0x38);
  EXPECT_EQ(RangeOf(file, false, Parse({"/S0x38", "/D"})).rangeEnd, 4096);

  // Addresses 0x38 to 0xFF, each at its own file offset.
  const auto d = Disassemble(file, {"/S0x38", "/E0x100", "/D", "/N", "/L"});
  const std::string head = CrLf({"0000    #include ti-85.h", "    .org    0"}) + "0038 38 39 ";
  EXPECT_EQ(d.listing.substr(0, head.size()), head);
  EXPECT_NE(d.listing.find("\n00fe fe ff "), std::string::npos);
  EXPECT_EQ(d.listing.find("\n0100 00"), std::string::npos);
  EXPECT_NE(d.listing.find("\n0100" + std::string(16, ' ') + ".end\r\n"), std::string::npos);
}

// A ZShell file too short for its length word: the missing bytes of the word
// read as 0 and the position after the read is where it stopped.
TEST(RangeSetUp, ShortZShellFiles) {
  Bytes oneByteOfTheWord(56, ' ');
  oneByteOfTheWord[55] = 5;
  const struct {
    std::string_view what;
    Bytes file;
    int32_t so;
    int32_t rangeEnd;
  } cases[] = {
      {"empty", {}, 62, -3 - 62},
      {"40 bytes", Bytes(40, ' '), 62, 37 - 62},
      {"55 bytes", Bytes(55, ' '), 62, 52 - 62},
      {"56 bytes", oneByteOfTheWord, 56 + 7 + 5, 53 - 68},
  };
  for (const auto& c : cases) {
    MemorySource source(c.file);
    InputFile in(source);
    const Range range = SetUpRange(in, true, Parse({}));
    EXPECT_EQ(range.startOffset, c.so) << c.what;
    EXPECT_EQ(range.endAddress, c.rangeEnd) << c.what;
    EXPECT_EQ(range.firstAddress, 0) << c.what;

    // The run itself: the description reads as empty and nothing is decoded.
    const auto d = Disassemble(c.file, {"/N"}, "SHORT.85S");
    EXPECT_EQ(d.result.status, RunStatus::kCompleted) << c.what;
    EXPECT_EQ(d.listing,
              CrLf({"    #include ti-85.h", "    .org    0", "    .db     \"\",0", "    .end"}))
        << c.what;
  }
}

TEST(RangeSetUp, NegativeStartAndEndAreUsedUnchanged) {
  const Bytes raw = Counting(16);
  {
    MemorySource source(raw);
    InputFile in(source);
    const Range range = SetUpRange(in, false, Parse({"/S-4"}));
    EXPECT_EQ(range.startOffset, -4);
    EXPECT_EQ(range.firstAddress, 0);
    EXPECT_EQ(range.endAddress, 16);
  }
  // A pass that starts reading at a negative offset finds nothing.
  EXPECT_EQ(
      Disassemble(raw, {"/S-4", "/N", "/L"}).listing,
      CrLf({"0000    #include ti-85.h", "    .org    0", "0000" + std::string(16, ' ') + ".end"}));
  {
    MemorySource source(raw);
    InputFile in(source);
    const Range range = SetUpRange(in, false, Parse({"/E-5", "/D"}));
    EXPECT_EQ(range.startOffset, 0);
    EXPECT_EQ(range.endAddress, -5);
  }
  // An end before the start: the first byte is still an item, then the pass ends.
  EXPECT_EQ(Disassemble(raw, {"/E-5", "/D", "/N"}).listing,
            CrLf({"    #include ti-85.h", "    .org    0", "    .db     $00", "    .end"}));
}

TEST(RangeSetUp, EndArithmeticWrapsAsTwosComplement) {
  const Bytes zs = ZShellFile("Hi", Bytes(8, 0), 12);
  MemorySource source(zs);
  InputFile in(source);
  const Range range = SetUpRange(in, true, Parse({"/E$80000000"}));
  EXPECT_EQ(range.startOffset, 76);
  EXPECT_EQ(range.endAddress, static_cast<int32_t>(0x80000000u - 76u));

  MemorySource source2(zs);
  InputFile in2(source2);
  const Range negative = SetUpRange(in2, false, Parse({"/S-2147483648", "/E-1"}));
  EXPECT_EQ(negative.startOffset, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(negative.endAddress, -1);
  EXPECT_EQ(negative.firstAddress, 0);
}

// Gigabytes of NOPs made on demand, with the ZShell length word 12 at
// offset 55 (so a ZShell reading finds an empty description at 76).
class HugeSource final : public ByteSource {
 public:
  explicit HugeSource(int64_t size) : size_(size) {}
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override {
    const auto count =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - offset));
    std::memset(dst, 0, count);
    if (offset <= 55 && 55 < offset + static_cast<int64_t>(count)) dst[55 - offset] = 12;
    return static_cast<int64_t>(count);
  }

 private:
  int64_t size_;
};

// Ends pass 1, then stops pass 2, at the first tick at or past `until`.
class EndAt final : public Console {
 public:
  explicit EndAt(int64_t until) : until_(until) {}
  ConsoleAction Tick(const Progress& progress) override {
    rangeEnd = progress.rangeEnd;
    lastPc = progress.address;
    if (progress.address < until_) return ConsoleAction::kContinue;
    return progress.pass == 1 ? ConsoleAction::kEndPass : ConsoleAction::kStop;
  }
  int64_t rangeEnd = 0;
  int64_t lastPc = 0;

 private:
  int64_t until_;
};

// Past 2 GiB the size is neither cut to 32 bits nor taken as negative: the
// range ends at the file's end, and a pass walks on across the 2^31 mark.
TEST(RangeSetUp, InputsOfGigabytesAreWalkedLikeSmallOnes) {
  constexpr int64_t kGiB = int64_t{1} << 30;
  const struct {
    std::string_view what;
    int64_t size;
    std::string_view inputName;
    std::vector<std::string_view> options;
    int64_t rangeEnd;
    int64_t firstPc;  // address of the first item
    int64_t until;
  } cases[] = {
      {"raw, 3 GiB", 3 * kGiB, "IN.BIN", {"/D", "/N"}, 3 * kGiB, 0, 4096},
      {"raw, 4 GiB - 1", 4 * kGiB - 1, "IN.BIN", {"/D", "/N"}, 4 * kGiB - 1, 0, 4096},
      {"ZShell, 3 GiB", 3 * kGiB, "IN.85S", {"/N"}, 3 * kGiB - 3 - 76, 1, 4096},
      {"raw from just below 2^31",
       3 * kGiB,
       "IN.BIN",
       {"/S0x7FFFFF00", "/N"},
       3 * kGiB,
       0x7FFFFF00,
       0x80000100},
  };
  for (const auto& c : cases) {
    HugeSource source(c.size);
    EndAt console(c.until);
    const Disassembled run = MemoryRun(Bytes{})
                                 .From(source)
                                 .WithOptions(ParseOptions(c.options))
                                 .ZShell(IsZShellName(c.inputName))
                                 .BaseName("OUT")
                                 .On(console)
                                 .Run();
    EXPECT_EQ(run.result.status, RunStatus::kStopped) << c.what;
    EXPECT_EQ(console.rangeEnd, c.rangeEnd) << c.what;
    ASSERT_GE(console.lastPc, c.until) << c.what;
    // Pass 2 wrote a NOP line for every item up to the stop.
    size_t nops = 0;
    for (size_t at = run.listing.find("NOP"); at != std::string::npos;
         at = run.listing.find("NOP", at + 3)) {
      ++nops;
    }
    EXPECT_GE(static_cast<int64_t>(nops), c.until - c.firstPc) << c.what;
  }
}

// ---- InputFile: the positions and counts of a file handle ----

TEST(InputFile, SeekOnlySetsThePosition) {
  const Bytes bytes = {10, 11, 12, 13};
  MemorySource source(bytes);
  InputFile in(source);
  EXPECT_EQ(in.Seek(0, SeekFrom::kEnd), 4);
  EXPECT_EQ(in.Seek(-1, SeekFrom::kEnd), 3);
  EXPECT_EQ(in.Seek(-2, SeekFrom::kCurrent), 1);
  EXPECT_EQ(in.Seek(2, SeekFrom::kCurrent), 3);
  EXPECT_EQ(in.Seek(-7, SeekFrom::kStart), -7);
  EXPECT_EQ(in.Seek(0, SeekFrom::kCurrent), -7);
  EXPECT_EQ(in.Seek(100, SeekFrom::kStart), 100);
  EXPECT_EQ(in.Seek(0, SeekFrom::kCurrent), 100);
}

TEST(InputFile, ReadOutsideTheFileDeliversNothingAndDoesNotMove) {
  const Bytes bytes = {10, 11, 12, 13};
  MemorySource source(bytes);
  InputFile in(source);
  for (const int32_t at : {-1, -100, 4, 5, 1000}) {
    in.Seek(at, SeekFrom::kStart);
    uint8_t dst[2] = {0xAA, 0xBB};
    EXPECT_EQ(in.Read(dst, 2), 0u) << at;
    EXPECT_EQ(dst[0], 0xAA) << at;
    EXPECT_EQ(dst[1], 0xBB) << at;
    EXPECT_EQ(in.Seek(0, SeekFrom::kCurrent), at) << at;
  }
  // One byte left of two asked for: one delivered, the other left alone.
  in.Seek(3, SeekFrom::kStart);
  uint8_t dst[2] = {0xAA, 0xBB};
  EXPECT_EQ(in.Read(dst, 2), 1u);
  EXPECT_EQ(dst[0], 13);
  EXPECT_EQ(dst[1], 0xBB);
  EXPECT_EQ(in.Seek(0, SeekFrom::kCurrent), 4);
}

// Counts the reads that reach the source.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(const Bytes& bytes) : memory_(bytes), size_(bytes.size()) {}
  int64_t Size() override { return static_cast<int64_t>(size_); }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override {
    ++reads;
    return memory_.ReadAt(offset, dst, n);
  }
  int reads = 0;

 private:
  MemorySource memory_;
  size_t size_;
};

TEST(InputFile, WindowRefillsAcrossBlockBoundaries) {
  Bytes bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
  CountingSource source(bytes);
  InputFile in(source);
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = 0;
    ASSERT_EQ(in.Read(&b, 1), 1u) << i;
    ASSERT_EQ(b, bytes[i]) << i;
  }
  EXPECT_LE(source.reads, 4);  // buffered, not one request per byte

  // A word that straddles a block boundary, then back across it.
  for (const int32_t at : {65535, 131071}) {
    in.Seek(at, SeekFrom::kStart);
    uint8_t w[2] = {0, 0};
    ASSERT_EQ(in.Read(w, 2), 2u);
    EXPECT_EQ(w[0], bytes[static_cast<size_t>(at)]);
    EXPECT_EQ(w[1], bytes[static_cast<size_t>(at) + 1]);
    in.Seek(-2, SeekFrom::kCurrent);
    uint8_t b = 0;
    ASSERT_EQ(in.Read(&b, 1), 1u);
    EXPECT_EQ(b, bytes[static_cast<size_t>(at)]);
  }
  uint8_t last[2] = {0, 0};
  in.Seek(-1, SeekFrom::kEnd);
  EXPECT_EQ(in.Read(last, 2), 1u);
  EXPECT_EQ(last[0], bytes.back());
}

class FailingSource final : public ByteSource {
 public:
  int64_t Size() override { return 10; }
  int64_t ReadAt(int64_t, uint8_t*, size_t) override { return -EIO; }
};

TEST(InputFile, ReadErrorIsThrownWithItsErrno) {
  FailingSource source;
  InputFile in(source);
  uint8_t b = 0;
  try {
    in.Read(&b, 1);
    FAIL() << "no InputError";
  } catch (const InputError& e) {
    EXPECT_EQ(e.error(), EIO);
  }
  // Outside the file no read reaches the source, so nothing fails.
  in.Seek(10, SeekFrom::kStart);
  EXPECT_EQ(in.Read(&b, 1), 0u);
}

// A read that fails inside the description: the run reports it, and the
// listing keeps the description as far as it was read.
class FailsFromSecondBlock final : public ByteSource {
 public:
  explicit FailsFromSecondBlock(Bytes bytes) : memory_(std::move(bytes)), source_(memory_) {}
  int64_t Size() override { return static_cast<int64_t>(memory_.size()); }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override {
    if (offset >= 64 * 1024) return -EIO;
    return source_.ReadAt(offset, dst, n);
  }

 private:
  Bytes memory_;
  MemorySource source_;
};

TEST(Description, ReadErrorKeepsWhatWasRead) {
  const std::string description(70000, 'x');
  FailsFromSecondBlock source(ZShellFile(description, Bytes(16, 0x00), 12));
  const Disassembled run = MemoryRun(Bytes{}).From(source).ZShell().BaseName("OUT").Run();
  EXPECT_EQ(run.result.status, RunStatus::kInputError);
  EXPECT_EQ(run.result.error, EIO);
  const std::string start = "    .db     \"";
  const size_t at = run.listing.find(start);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(run.listing.substr(at + start.size()),
            std::string(64 * 1024 - (64 + 12), 'x'));  // the description starts at 64 + w
}

// A file that is shorter than its size said when read: its end is where
// the bytes stop.
class ShrunkSource final : public ByteSource {
 public:
  int64_t Size() override { return 10; }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override {
    const Bytes real = {1, 2, 3, 4};
    return MemorySource(real).ReadAt(offset, dst, n);
  }
};

TEST(InputFile, FileThatShrankEndsWhereItsBytesStop) {
  ShrunkSource source;
  InputFile in(source);
  in.Seek(3, SeekFrom::kStart);
  uint8_t w[2] = {0, 0};
  EXPECT_EQ(in.Read(w, 2), 1u);
  EXPECT_EQ(w[0], 4);
  EXPECT_EQ(in.Read(w, 1), 0u);
}

// ---- Decoding over the input: where it leaves the input ----

struct DecodeFixture {
  explicit DecodeFixture(Bytes b) : bytes(std::move(b)), source(bytes), in(source) {}
  Bytes bytes;
  MemorySource source;
  InputFile in;
};

// An item leaves the input behind the bytes it covers, as far as the input
// delivered them; bytes read past the end read as 0 and are still covered.
TEST(DecodeOverInput, LeavesTheInputBehindTheItem) {
  const struct {
    std::string_view what;
    Bytes bytes;
    unsigned length;
    int64_t positionAfter;
  } cases[] = {
      {"whole instruction", {0x3E, 0x41, 0x00}, 2, 2},
      {"prefix without a form gives its second byte back", {0xED, 0x45}, 1, 1},
      {"call number past the end", {0xCD, 0x09, 0x8C}, 4, 3},
      {"target word half past the end", {0xCD, 0x0F, 0x8C, 0x34}, 5, 4},
      {"fourth byte looked at and given back", {0xDD, 0xCB, 0x05, 0x47}, 2, 2},
      {"fourth byte past the end", {0xDD, 0xCB, 0x05}, 2, 2},
      {"word operand with one byte left", {0x01, 0x48}, 3, 2},
  };
  for (const auto& c : cases) {
    DecodeFixture f(c.bytes);
    const Decoder decoder(0x10000);
    Instruction instruction;
    decoder.Decode(f.in, 0, instruction);
    EXPECT_EQ(instruction.length, c.length) << c.what;
    EXPECT_EQ(f.in.position(), c.positionAfter) << c.what;
    for (unsigned i = c.bytes.size(); i < std::min(c.length, kMaxInstructionBytes); ++i) {
      EXPECT_EQ(instruction.bytes[i], 0) << c.what;
    }
  }
}

// The window's fast path and the byte-by-byte path near its end decode the
// same items: every item of random bytes that cross a window boundary.
TEST(DecodeOverInput, SameItemsAcrossTheWindowBoundary) {
  Bytes bytes(64 * 1024 + 64);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  const int64_t from = 64 * 1024 - 48;
  DecodeFixture f(bytes);
  f.in.Seek(static_cast<int32_t>(from), SeekFrom::kStart);
  const Decoder decoder(0x20000);
  int64_t offset = from;
  while (f.in.HasByte()) {
    Instruction overInput;
    decoder.Decode(f.in, static_cast<int32_t>(offset), overInput);
    const Instruction overSpan =
        decoder.Decode(std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(offset)),
                       static_cast<int32_t>(offset));
    ASSERT_EQ(overInput.length, overSpan.length) << offset;
    ASSERT_EQ(overInput.form, overSpan.form) << offset;
    for (unsigned i = 0; i < std::min<unsigned>(overSpan.length, kMaxInstructionBytes); ++i) {
      ASSERT_EQ(overInput.bytes[i], overSpan.bytes[i]) << offset;
    }
    offset = std::min<int64_t>(offset + overSpan.length, static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(f.in.position(), offset);
  }
  EXPECT_EQ(offset, static_cast<int64_t>(bytes.size()));
}

TEST(DecodeOverInput, HasByteDoesNotMove) {
  DecodeFixture f({0x41});
  EXPECT_TRUE(f.in.HasByte());
  EXPECT_EQ(f.in.position(), 0);
  f.in.Seek(1, SeekFrom::kStart);
  EXPECT_FALSE(f.in.HasByte());
  f.in.Seek(-1, SeekFrom::kStart);
  EXPECT_FALSE(f.in.HasByte());
  EXPECT_EQ(f.in.position(), -1);
}

}  // namespace
}  // namespace velkor::test
