// Property: a random program, disassembled and reassembled with GNU as,
// gives back its bytes, in every layout and with the options that change
// the names in the listing. The inputs that cannot survive the listing's
// dialect are told apart by an independent walk over the bytes and must
// then really fail to come back, so the exclusions are no wider than needed.
//
// VELKOR_ROUNDTRIP_SEED and VELKOR_ROUNDTRIP_CASES (per shard) override the
// defaults; a failure prints the seed that regenerates its case alone.
// The same runs with --all-instructions over the complete instruction set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gnu_as.hpp"
#include "reassembly.hpp"
#include "support.hpp"
#include "velkor/isa/complete_instruction_set.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"
#include "velkor/core/text.hpp"

namespace velkor::test {
namespace {

constexpr int kShards = 8;
constexpr uint64_t kDefaultSeed = 20261222;
constexpr int kDefaultCasesPerShard = 500;
constexpr int kCompleteSetShards = 4;
constexpr uint64_t kCompleteSetSeedOffset = 77777777;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

struct Case {
  uint64_t seed = 0;
  bool zshell = false;
  std::string name;  // variable name of the ZShell file
  Bytes image;       // description (ZShell) and program
  Bytes input;       // the file given to the disassembler
  std::vector<std::string> options;
  bool completeSet = false;  // --all-instructions
  bool trace = false;  // --trace, given to the run beside the option letters
  size_t skipped = 0;  // bytes before the start offset (option S)
};

// Builds random programs from the instruction table, or from the complete
// instruction set.
class Generator {
 public:
  Generator(uint64_t seed, bool completeSet) : rng_(seed), completeSet_(completeSet) {}

  Case Make(uint64_t seed) {
    Case c;
    c.seed = seed;
    c.completeSet = completeSet_;
    c.zshell = Chance(0.5);
    if (c.zshell && Chance(0.01)) return Unterminated(c);
    if (c.zshell) AddDescription();
    const size_t target = image_.size() + (Chance(0.05) ? Uniform(1000, 4000) : Uniform(8, 400));
    ChooseWordPool(target);
    while (image_.size() < target) AddItem(target);
    c.image = image_;
    ChooseOptions(c);
    if (c.zshell) {
      for (int i = Uniform(1, 8); i > 0; --i)
        c.name.push_back(static_cast<char>('A' + Uniform(0, 25)));
      c.input = WrapZShell(c.image, c.name);
    } else {
      c.input = c.image;
    }
    return c;
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  uint8_t Byte() { return static_cast<uint8_t>(Uniform(0, 255)); }
  void Put(uint8_t b) { image_.push_back(b); }
  void PutWord(uint16_t w) {
    Put(static_cast<uint8_t>(w & 0xFF));
    Put(static_cast<uint8_t>(w >> 8));
  }
  template <typename T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Uniform(0, static_cast<int>(v.size()) - 1))];
  }

  // Any byte but 0 may stand in a description; a line feed is rare.
  void AddDescription() {
    for (int i = Uniform(0, 24); i > 0; --i) {
      uint8_t b = static_cast<uint8_t>(Uniform(1, 255));
      if (b == '\n' && !Chance(0.2)) b = 'x';
      if (Chance(0.6)) b = static_cast<uint8_t>(Uniform(32, 126));
      Put(b);
    }
    Put(0);
  }

  // A ZShell file whose image is all description: no zero byte ends it.
  Case Unterminated(Case& c) {
    for (int i = Uniform(1, 30); i > 0; --i) Put(static_cast<uint8_t>(Uniform(32, 126)));
    c.image = image_;
    ChooseOptions(c);
    c.name = "NOZERO";
    c.input = WrapZShell(c.image, c.name);
    return c;
  }

  // A few words that come back again and again, so that constants appear.
  void ChooseWordPool(size_t size) {
    pool_.clear();
    for (int i = 0; i < 4; ++i) pool_.push_back(static_cast<uint16_t>(Uniform(0, 0xFFFF)));
    for (int i = 0; i < 3; ++i)
      pool_.push_back(static_cast<uint16_t>(Uniform(0, static_cast<int>(size))));
    for (int i = 0; i < 2; ++i)
      pool_.push_back(Pick(std::vector<NamedAddress>(RamNames.begin(), RamNames.end())).address);
  }

  uint16_t Word() { return Chance(0.7) ? Pick(pool_) : static_cast<uint16_t>(Uniform(0, 0xFFFF)); }

  uint16_t Target(size_t size) {
    const int r = Uniform(0, 99);
    if (r < 40 && !starts_.empty()) return static_cast<uint16_t>(Pick(starts_));
    if (r < 75) return static_cast<uint16_t>(Uniform(0, static_cast<int>(size) + 2));
    if (r < 85) return RomRoutines[static_cast<size_t>(Uniform(0, 4))].address;
    if (r < 87)
      return Chance(0.5) ? kRomCallEntry
                         : RelativeEntries[static_cast<size_t>(Uniform(
                                               0, static_cast<int>(kRelativeEntryCount) - 1))]
                               .address;
    return Word();
  }

  int8_t Displacement() {
    if (!starts_.empty() && Chance(0.6)) {
      const int d = Pick(starts_) - static_cast<int>(image_.size()) - 1;
      if (d >= -128 && d <= 127) return static_cast<int8_t>(d);
    }
    return static_cast<int8_t>(Uniform(-128, 127));
  }

  // A named call: 0 to 13, or FIND_PIXEL ($80). Call 14, which the listing
  // also names FIND_PIXEL, comes now and then from a random byte.
  uint8_t CallNumber() {
    const int n = Uniform(0, 14);
    return n < 14 ? static_cast<uint8_t>(n) : 0x80;
  }

  void AddItem(size_t size) {
    starts_.push_back(static_cast<int>(image_.size()));
    const int r = Uniform(0, 99);
    if (r < 70 && completeSet_) {
      AddInstruction(CompleteForms[static_cast<size_t>(
                         Uniform(0, static_cast<int>(kCompleteFormCount) - 1))],
                     size);
    } else if (r < 70) {
      AddInstruction(
          InstructionForms[static_cast<size_t>(Uniform(0, static_cast<int>(kFormCount) - 1))],
          size);
    } else if (r < 80) {
      Put(0xCD);
      PutWord(kRomCallEntry);
      Put(Chance(0.9) ? CallNumber() : Byte());
    } else if (r < 86) {
      Put(0xCD);
      PutWord(RelativeEntries[static_cast<size_t>(
                                  Uniform(0, static_cast<int>(kRelativeEntryCount) - 1))]
                  .address);
      PutWord(Chance(0.8) ? Target(size) : Word());
    } else if (r < 93) {
      for (int i = Uniform(1, 6); i > 0; --i) Put(Byte());
    } else {
      for (int i = Uniform(1, 12); i > 0; --i) Put(static_cast<uint8_t>(Uniform(32, 126)));
      Put(0);
    }
  }

  void AddInstruction(const InstructionForm& row, size_t size) {
    Put(row.opcode);
    if (row.opcodeBytes() == 2) Put(row.secondOpcode);
    if (row.secondOpcode == 0xCB && (row.opcode == 0xDD || row.opcode == 0xFD)) {
      Put(Byte());
      // Mostly the forms that have a name: (HL)-type, not the SLL slot.
      // The complete set names every fourth byte.
      uint8_t fourth = Byte();
      if (!completeSet_ && Chance(0.95)) {
        do fourth = static_cast<uint8_t>((Byte() & 0xF8) | 6);
        while (fourth == 0x36);
      }
      Put(fourth);
      return;
    }
    for (size_t i = 0; i + 1 < row.operandTemplate.size(); ++i) {
      if (row.operandTemplate[i] != '#') continue;
      switch (row.operandTemplate[i + 1]) {
        case 'B': Put(Byte()); break;
        case 'W': PutWord(Word()); break;
        case 'A': PutWord(Target(size)); break;
        case 'J': Put(static_cast<uint8_t>(Displacement())); break;
        case 'X': Put(Byte()); break;
        default: break;
      }
    }
  }

  void ChooseOptions(Case& c) {
    const int layout = Uniform(0, 2);
    if (layout == 1) c.options.push_back("/L");
    if (layout == 2) c.options.push_back("/O");
    if (!c.zshell || Chance(0.15)) c.options.push_back("/D");
    if (Chance(0.3)) c.options.push_back("/R");
    if (Chance(0.3)) c.options.push_back("/N");
    static const char* const kThresholds[] = {"/C0", "/C1", "/C2", "/C5", "/C65534"};
    if (Chance(0.5)) c.options.push_back(kThresholds[Uniform(0, 4)]);
    if (completeSet_) c.options.insert(c.options.begin() + Uniform(0, static_cast<int>(c.options.size())), "--all-instructions");
    c.trace = Chance(0.4);
    if (c.trace) c.options.push_back("--trace");
    // A start offset moves the listing's addresses away from those it
    // assembles to, which only a traced listing allows for.
    if (c.trace && !c.zshell && Chance(0.2)) {
      c.skipped = static_cast<size_t>(Uniform(1, 16));
      c.options.push_back("/S" + std::to_string(c.skipped));
    }
  }

  std::mt19937_64 rng_;
  Bytes image_;
  std::vector<uint16_t> pool_;
  std::vector<int> starts_;
  bool completeSet_;
};

bool Has(const Case& c, std::string_view option) {
  return std::find(c.options.begin(), c.options.end(), option) != c.options.end();
}

using RowMap = std::map<std::pair<int, int>, const InstructionForm*>;

// The rows of a table by their opcode bytes, built by a plain scan.
template <size_t N>
RowMap* IndexRows(const std::array<InstructionForm, N>& table) {
  auto* m = new RowMap;
  for (const InstructionForm& row : table) (*m)[{row.opcode, row.secondOpcode}] = &row;
  return m;
}

const RowMap& RowIndex(bool completeSet) {
  static const RowMap* table = IndexRows(InstructionForms);
  static const RowMap* complete = IndexRows(CompleteForms);
  return completeSet ? *complete : *table;
}

// Why the input cannot round-trip, or nothing. Walks the bytes item by item
// as the disassembler does (a row is taken only when it fits in the range)
// and looks at every ZShell form, indexed bit operation and relative jump.
std::optional<std::string> Exclusion(const Case& c) {
  const Bytes& m = c.image;
  const int32_t rangeEnd = static_cast<int32_t>(m.size());
  int32_t pc = 0;
  if (c.zshell && !Has(c, "/D")) {
    const auto zero = std::find(m.begin(), m.end(), uint8_t{0});
    if (zero == m.end()) return "description without its zero byte";
    if (std::find(m.begin(), zero, uint8_t{'\n'}) != zero) return "line feed in the description";
    pc = static_cast<int32_t>(zero - m.begin()) + 1;
  }
  const auto at = [&m](int32_t i) -> int {
    return i < static_cast<int32_t>(m.size()) ? m[static_cast<size_t>(i)] : 0;
  };
  const auto& rows = RowIndex(c.completeSet);
  while (pc < rangeEnd) {
    const int b = at(pc);
    // A prefix's second byte may be FF (CB FF), which is no one-byte key.
    auto row = IsPrefixByte(static_cast<uint8_t>(b)) ? rows.find({b, at(pc + 1)})
                                                     : rows.find({b, kNoSecondByte});
    if (row == rows.end() || pc + row->second->length > rangeEnd) {
      ++pc;
      continue;
    }
    const InstructionForm& r = *row->second;
    int32_t length = r.length;
    const size_t a = r.operandTemplate.find("#A");
    if (a != std::string_view::npos) {
      const int32_t operand = pc + static_cast<int32_t>(r.opcodeBytes());
      const uint16_t w = static_cast<uint16_t>(at(operand) | (at(operand + 1) << 8));
      const bool romCall = w == kRomCallEntry;
      if (romCall || FindRelativeEntry(w)) {
        length += romCall ? 1 : 2;
        if (pc + length > rangeEnd) return "ZShell form reads past the end of the range";
        if (r.opcode != 0xCD) return "conditional call or jump to a ZShell entry";
        if (romCall && at(pc + 3) == 0x0E) return "call number $0E";
      }
    }
    if (r.secondOpcode == 0xCB && (r.opcode == 0xDD || r.opcode == 0xFD)) {
      const int fourth = at(pc + 3);
      if (!c.completeSet && ((fourth & 7) != 6 || fourth == 0x36)) {
        return "indexed bit operation without a name";
      }
    }
    if (r.operandTemplate.find("#J") != std::string_view::npos) {
      const int32_t target = pc + 2 + static_cast<int8_t>(at(pc + 1));
      if (target < 0 || target > 0xFFFF) return "relative jump wraps";
    }
    pc += length;
  }
  return std::nullopt;
}

struct Outcome {
  bool same = false;
  std::string listing;
  std::string messages;
};

Outcome RoundTrip(const Case& c) {
  Outcome o;
  const Disassembled d = Disassemble(c.input, c.options, c.zshell ? "IN.85S" : "IN.BIN");
  o.listing = d.listing;
  const std::string include = d.include;
  MapSettings settings;
  settings.platformInclude = VELKOR_SOURCE_DIR "/tools/ti-85.inc";
  settings.readInclude = [&include](std::string_view name) -> std::optional<std::string> {
    if (name == "OUT.INC") return include;
    return std::nullopt;
  };
  const MappedSource mapped = MapListing(o.listing, "OUT.ASM", settings);
  const tools::AssemblyResult result = tools::Assemble(mapped);
  o.messages = result.messages;
  if (!result.ok) return o;
  const Bytes expected(c.input.begin() + static_cast<std::ptrdiff_t>(std::min(c.skipped, c.input.size())),
                       c.input.end());
  o.same = c.zshell ? WrapZShell(result.image, c.name) == c.input : result.image == expected;
  return o;
}

std::string Describe(const Case& c, const Outcome& o) {
  std::ostringstream s;
  const uint64_t offset = c.completeSet ? kCompleteSetSeedOffset : 0;
  s << "seed " << c.seed << " (rerun alone: VELKOR_ROUNDTRIP_SEED=" << c.seed - offset
    << " VELKOR_ROUNDTRIP_CASES=1, the test of shard 0"
    << (c.completeSet ? " of CompleteSetRoundTripShard" : "") << ")\n"
    << (c.zshell ? "ZShell file" : "raw image") << ", options:";
  for (const std::string& option : c.options) s << ' ' << option;
  s << "\ninput:";
  for (size_t i = 0; i < c.input.size(); ++i)
    s << (i % 32 == 0 ? "\n  " : " ") << HexAtLeast(c.input[i], 2);
  s << "\nassembler:\n" << o.messages << "listing:\n" << o.listing;
  return s.str();
}

// One shard of seeded cases: every case that is not excluded comes back.
void RunShard(int shard, bool completeSet) {
  const uint64_t base = EnvNumber("VELKOR_ROUNDTRIP_SEED", kDefaultSeed) +
                        (completeSet ? kCompleteSetSeedOffset : 0);
  const int count = static_cast<int>(EnvNumber("VELKOR_ROUNDTRIP_CASES", kDefaultCasesPerShard));
  const auto started = std::chrono::steady_clock::now();
  int checked = 0;
  std::map<std::string, int> excluded;
  for (int i = 0; i < count; ++i) {
    const uint64_t seed =
        base + static_cast<uint64_t>(shard) * 1000003u + static_cast<uint64_t>(i);
    const Case c = Generator(seed, completeSet).Make(seed);
    const std::optional<std::string> reason = Exclusion(c);
    const Outcome o = RoundTrip(c);
    // Under --trace the trace stops in front of what would not come back,
    // and leaves it as data: only the description keeps such a case from
    // coming back, and may not.
    const bool description = reason && reason->find("description") != std::string::npos;
    if (reason && c.trace && description) {
      ++excluded[*reason];
      continue;
    }
    if (reason && c.trace) {
      ASSERT_TRUE(o.same) << "traced, yet \"" << *reason << "\" does not come back:\n"
                           << Describe(c, o);
      ++checked;
      continue;
    }
    if (reason) {
      ++excluded[*reason];
      ASSERT_FALSE(o.same) << "excluded as \"" << *reason << "\" but round-trips:\n"
                           << Describe(c, o);
      continue;
    }
    ++checked;
    ASSERT_TRUE(o.same) << Describe(c, o);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::ostringstream summary;
  summary << checked << " cases round-trip, " << count - checked << " excluded";
  for (const auto& [reason, n] : excluded) summary << "; " << reason << ": " << n;
  summary << "; " << seconds << " s";
  testing::Test::RecordProperty("summary", summary.str());
  std::printf("%s\n", summary.str().c_str());
}

class RoundTripShard : public testing::TestWithParam<int> {};

TEST_P(RoundTripShard, ListingAssemblesBackToTheInput) {
  VELKOR_REQUIRE_GNU_AS();
  RunShard(GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RoundTripShard, testing::Range(0, kShards));

class CompleteSetRoundTripShard : public testing::TestWithParam<int> {};

TEST_P(CompleteSetRoundTripShard, ListingAssemblesBackToTheInput) {
  VELKOR_REQUIRE_GNU_AS();
  RunShard(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CompleteSetRoundTripShard, testing::Range(0, kCompleteSetShards));

}  // namespace
}  // namespace velkor::test
