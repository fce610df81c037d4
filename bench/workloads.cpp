/*
 * Generates the benchmark inputs from fixed seeds and pairs them with file names and option lists.
 * Plausible code takes two passes: the first picks instructions and fixes their offsets, the
 * second writes the bytes, so an operand can point forward to an instruction not yet written. Both
 * passes draw from one generator, so one draw more, less or in another order changes the bytes
 * that follow it.
 */
#include "workloads.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor::bench {

namespace {

// splitmix64: the same numbers on every compiler, unlike <random>'s
// distributions.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be 0, as it is the divisor; the result lies in 0 to n - 1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

 private:
  uint64_t state_;
};

// A ROM call is followed by one index byte, a relative call by its target as a second word; a
// plain call has the target as its own operand.
enum class CallKind { kPlain, kRomCall, kRelCall };

// The length must equal the number of bytes CodeWriter::Write emits for the item, or the later
// starts no longer match the output.
struct Item {
  const InstructionForm* row;
  CallKind kind;
  uint32_t start;  // offset in the code
  uint32_t length;
};

constexpr uint8_t kCallOpcode = 0xCD;

// The instructions of the code, laid out one after another until n is full.
std::vector<Item> LayOut(size_t n, Rng& rng) {
  std::vector<const InstructionForm*> plain, prefixed;
  for (const InstructionForm& row : InstructionForms) {
    (row.secondOpcode == kNoSecondByte ? plain : prefixed).push_back(&row);
  }
  const InstructionForm* call = &InstructionForms[FormsByFirstByte[kCallOpcode].first];
  std::vector<Item> items;
  uint32_t offset = 0;
  // The first item that does not fit ends the layout, even if a shorter one still would;
  // CodeBytesAt pads the rest.
  while (true) {
    const uint32_t pick = rng.Below(20);
    // Picks 0 to 3 of 20 take a prefixed row, a fifth of the draws, and pick 4 forces a call. The
    // row is drawn even when the call replaces it.
    const auto& rows = pick < 4 ? prefixed : plain;
    const InstructionForm* row = rows[rng.Below(static_cast<uint32_t>(rows.size()))];
    if (pick == 4) row = call;  // calls are far more common in code than in the table
    CallKind kind = CallKind::kPlain;
    if (row->opcode == kCallOpcode) {
      const uint32_t form = rng.Below(10);
      // Of ten calls on average three are ROM calls, one is relative and six are plain.
      kind = form < 3 ? CallKind::kRomCall : form < 4 ? CallKind::kRelCall : CallKind::kPlain;
    }
    const uint32_t extra = kind == CallKind::kRomCall ? 1 : kind == CallKind::kRelCall ? 2 : 0;
    const uint32_t length = row->length + extra;
    if (offset + length > n) break;
    items.push_back({row, kind, offset, length});
    offset += length;
  }
  return items;
}

class CodeWriter {
 public:
  // The items and the generator are held by reference and must outlive the writer. The pool is
  // drawn here, after the layout and before the first operand.
  CodeWriter(const std::vector<Item>& items, uint32_t origin, Rng& rng)
      : items_(items), origin_(origin), rng_(rng) {
    for (uint16_t& w : pool_) w = static_cast<uint16_t>(rng_.Next());
  }

  void Write(size_t i, Bytes& out) {
    const Item& item = items_[i];
    out.push_back(item.row->opcode);
    if (item.row->secondOpcode != kNoSecondByte) out.push_back(item.row->secondOpcode);
    const std::string_view par = item.row->operandTemplate;
    // A '#' and the letter after it stand for operand bytes, appended in template order; other
    // characters emit nothing. The bound leaves room for that letter.
    for (size_t p = 0; p + 1 < par.size(); ++p) {
      if (par[p] != '#') continue;
      switch (par[++p]) {
        case 'A': Address(i, out); break;
        case 'W': Word(OperandWord(i), out); break;
        case 'B': out.push_back(OperandByte(item.row->opcode)); break;
        case 'J': out.push_back(Displacement(i)); break;
        case 'X': out.push_back(IndexedBitOperation()); break;
      }
    }
  }

 private:
  static void Word(uint16_t w, Bytes& out) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }

  // The start of an instruction at most 64 items away.
  uint16_t NearbyStart(size_t i) {
    const auto last = static_cast<int64_t>(items_.size()) - 1;
    // The draw of 0 to 128 less 64 gives -64 to 64, and the clamp keeps it inside the list: item
    // 10 with a draw of 0 gives -54, so item 0 is used.
    const int64_t j = std::clamp(static_cast<int64_t>(i) + rng_.Below(129) - 64, int64_t{0}, last);
    return static_cast<uint16_t>(origin_ + items_[static_cast<size_t>(j)].start);
  }

  void Address(size_t i, Bytes& out) {
    switch (items_[i].kind) {
      case CallKind::kRomCall:
        Word(kRomCallEntry, out);
        out.push_back(rng_.Below(16) == 0 ? 0x80 : static_cast<uint8_t>(rng_.Below(15)));
        break;
      case CallKind::kRelCall:
        Word(RelativeEntries[rng_.Below(RelativeEntries.size())].address, out);
        Word(NearbyStart(i), out);
        break;
      case CallKind::kPlain: Word(NearbyStart(i), out); break;
    }
  }

  // Repeated values, RAM names and data addresses inside the code.
  uint16_t OperandWord(size_t i) {
    const uint32_t pick = rng_.Below(100);
    // 45 of 100 words repeat one of the 32 pool values, 15 are RAM names and 40 are nearby starts.
    if (pick < 45) return pool_[rng_.Below(pool_.size())];
    if (pick < 60) return RamNames[rng_.Below(RamNames.size())].address;
    return NearbyStart(i);
  }

  uint8_t OperandByte(uint8_t opcode) {
    const bool port = opcode == 0xDB || opcode == 0xD3;
    return port ? static_cast<uint8_t>(rng_.Below(8)) : rng_.Byte();
  }

  // A branch to a nearby instruction start, or to the next instruction
  // when the one picked is out of reach.
  uint8_t Displacement(size_t i) {
    // Z80 relative jumps count from the following instruction: a two-byte branch at 100 to 90 has
    // the distance 90 - 102 = -12, stored as 0xF4.
    const int64_t next = origin_ + items_[i].start + items_[i].length;
    const int64_t distance = static_cast<int64_t>(NearbyStart(i)) - next;
    return distance >= -128 && distance <= 127 ? static_cast<uint8_t>(distance) : 0;
  }

  // BIT, RES, SET or a shift on (IX+d) / (IY+d).
  uint8_t IndexedBitOperation() {
    // Shift 6 is left out because it is not a documented Z80 instruction. Group 0 is the shifts, 1
    // BIT, 2 RES and 3 SET; group 1 with bit 3 gives 0x40 | 0x18 | 6 = 0x5E.
    constexpr uint8_t kShifts[] = {0, 1, 2, 3, 4, 5, 7};
    const uint32_t group = rng_.Below(4);
    const uint32_t low = group == 0 ? kShifts[rng_.Below(7)] : rng_.Below(8);
    return static_cast<uint8_t>(group << 6 | low << 3 | 6);
  }

  const std::vector<Item>& items_;
  uint32_t origin_;
  Rng& rng_;
  std::array<uint16_t, 32> pool_{};
};

// The origin moves the absolute addresses but not the number of draws, so one seed gives the same
// instructions at any origin.
Bytes CodeBytesAt(size_t n, uint64_t seed, uint32_t origin) {
  Rng rng(seed);
  const std::vector<Item> items = LayOut(n, rng);
  CodeWriter writer(items, origin, rng);
  Bytes out;
  out.reserve(n);
  for (size_t i = 0; i < items.size(); ++i) writer.Write(i, out);
  out.resize(n, 0x00);  // NOPs up to the size
  return out;
}

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * kKiB;
constexpr std::string_view kDescription = "Benchmark game";

}  // namespace

Bytes RandomBytes(size_t n, uint64_t seed) {
  Rng rng(seed);
  Bytes out(n);
  for (uint8_t& b : out) b = rng.Byte();
  return out;
}

Bytes CodeBytes(size_t n, uint64_t seed) { return CodeBytesAt(n, seed, 0); }

Bytes ZShellProgram(const std::string& description, const Bytes& code) {
  constexpr uint16_t kSkip = 12;  // the length word: bytes skipped after it, less 7
  // The length word is at offset 55, 19 zero bytes follow from 57, and the description starts at
  // 76. With the 14 characters of kDescription its zero is at 90 and the code starts at 91.
  Bytes file(55, ' ');
  const std::string_view signature = "**TI85**\x1a\x0c";
  std::copy(signature.begin(), signature.end(), file.begin());
  file.push_back(kSkip & 0xFF);
  file.push_back(kSkip >> 8);
  file.insert(file.end(), kSkip + 7, 0);
  file.insert(file.end(), description.begin(), description.end());
  file.push_back(0);
  file.insert(file.end(), code.begin(), code.end());
  file.insert(file.end(), {0x12, 0x34, 0x56});  // checksum, never read
  return file;
}

// A map of n names, all of the address 16.
std::string NamesAtOneAddress(int n) {
  std::string text;
  // The names all differ, so the address is shared but no name is defined twice.
  for (int i = 0; i < n; ++i) text.append("N").append(std::to_string(i)).append(": equ 16\n");
  return text;
}

std::vector<Workload> AllWorkloads() {
  const Bytes w2 = CodeBytes(64 * kKiB, 2);
  // In a ZShell file the code starts behind the description and its zero.
  const auto zshellOrigin = static_cast<uint32_t>(kDescription.size() + 1);
  const Bytes w4 =
      ZShellProgram(std::string(kDescription), CodeBytesAt(40 * kKiB, 4, zshellOrigin));
  const Bytes w3 = RandomBytes(16 * kMiB, 3);
  const Bytes w1 = RandomBytes(64 * kKiB, 1);
  // Workloads with the same file name must have the same bytes, because write_workloads writes
  // each file name once. A view option must be directly followed by its file name, since
  // velkor_bench removes the two together.
  return {
      {"W1", "W1.BIN", {"/D"}, true, w1},
      {"W1T", "W1.BIN", {"/D", "--trace"}, false, w1},
      {"W1H", "W1.BIN", {"/D", "--html", "p.html"}, false, w1},
      {"W1V", "W1.BIN", {"/D", "--html", "p.html", "--graph", "g.dot", "--write-map", "m.map"},
       false, w1},
      {"W1M", "W1.BIN", {"/D", "--trace", "--map", "W1M.map"}, false, w1,
       {{"W1M.map", NamesAtOneAddress(1'000'000)}}},
      {"W2", "W2.BIN", {"/D"}, true, w2},
      {"W2R", "W2.BIN", {"/D", "/R"}, false, w2},
      {"W3S", "W3S.BIN", {"/D"}, false, Bytes(w3.begin(), w3.begin() + kMiB)},
      {"W3SL", "W3S.BIN", {"/D", "/L"}, false, Bytes(w3.begin(), w3.begin() + kMiB)},
      {"W3SO", "W3S.BIN", {"/D", "/O"}, false, Bytes(w3.begin(), w3.begin() + kMiB)},
      {"W3", "W3.BIN", {"/D"}, false, w3},
      {"W3V", "W3.BIN", {"/D", "--html", "p.html", "--graph", "g.dot", "--write-map", "m.map"}, false, w3},
      {"W4", "W4.85S", {}, false, w4},
      {"W4L", "W4.85S", {"/L"}, false, w4},
      {"W4O", "W4.85S", {"/O"}, false, w4},
      {"W4T", "W4.85S", {"--trace"}, false, w4},
  };
}

}  // namespace velkor::bench
