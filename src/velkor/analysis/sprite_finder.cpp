#include "velkor/analysis/sprite_finder.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "velkor/isa/zshell_entries.hpp"

namespace velkor {

namespace {

// The TI-85's pictures in RAM: the screen and the graph buffer, 1 KiB each.
constexpr uint16_t kScreenFirst = 0xFC00;  // VIDEO_MEM
constexpr uint16_t kGraphFirst = 0x8641;   // GRAPH_MEM
constexpr uint16_t kPictureBytes = 1024;

// How far from the load of the pointer the call of the drawing routine
// may stand, and how much of a routine is read: a sprite is drawn where it
// is loaded, by a short loop.
constexpr int kCallerSteps = 24;
constexpr int kRoutineSteps = 48;
// A stretch longer than a screen is no sprite.
constexpr int64_t kLongestSprite = 1024;

enum class Pointer : uint8_t { kHL, kDE, kIX };

bool InPicture(uint16_t word) {
  return (word >= kScreenFirst) || (word >= kGraphFirst && word < kGraphFirst + kPictureBytes);
}

class Finder {
 public:
  Finder(const TraceMap& map, bool zshell) : map_(map), zshell_(zshell) {}

  std::vector<FoundSprite> Find() const {
    std::vector<FoundSprite> sprites;
    for (const TraceLabel& label : map_.labels()) {
      if (!IsPlainData(label)) continue;
      const bool drawn = std::ranges::any_of(label.referrers, [&](int64_t from) { return DrawnFrom(from, label); });
      if (!drawn) continue;
      const int64_t end = StretchEnd(label.address);
      if (end > label.address && end - label.address <= kLongestSprite) sprites.push_back({label.address, end, 8});
    }
    return sprites;
  }

 private:
  // Data that nothing says more of: no string or table, no map block.
  bool IsPlainData(const TraceLabel& label) const {
    return !label.code && !label.insideInstruction && label.shape == DataShape::kUnknown &&
           map_.BlockAt(label.address) == nullptr && map_.KindAt(label.address) == ByteKind::kData;
  }

  // Up to the next label, code byte or map block.
  int64_t StretchEnd(int64_t first) const {
    int64_t at = first + 1;
    while (at < map_.end() && map_.KindAt(at) == ByteKind::kData && map_.LabelAt(at) == nullptr &&
           map_.BlockAt(at) == nullptr) {
      ++at;
    }
    return at;
  }

  const Instruction* At(int64_t address) const {
    if (map_.KindAt(address) != ByteKind::kCodeStart) return nullptr;
    return &map_.InstructionAt(address);
  }

  // The pointer that LD HL/DE/IX,label loads at the address, if it loads
  // the label's address.
  std::optional<Pointer> LoadedPointer(int64_t from, const TraceLabel& label) const {
    const Instruction* load = At(from);
    if (load == nullptr || load->isDataByte() || map_.WordLabelOf(from) != &label) return std::nullopt;
    if (load->bytes[0] == 0x21) return Pointer::kHL;
    if (load->bytes[0] == 0x11) return Pointer::kDE;
    if (load->length == 4 && load->bytes[0] == 0xDD && load->bytes[1] == 0x21) return Pointer::kIX;
    return std::nullopt;
  }

  std::optional<int64_t> TargetOf(const Instruction& instruction) const {
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      const Operand& operand = instruction.operands[i];
      const bool ours = operand.kind == OperandKind::kRelativeTarget || operand.kind == OperandKind::kRelativeCall ||
                        (operand.kind == OperandKind::kAddress && !zshell_);
      if (ours && At(operand.value) != nullptr) return operand.value;
    }
    return std::nullopt;
  }

  static bool IsCall(const Instruction& instruction) {
    return instruction.flow == Flow::kCalls || instruction.flow == Flow::kCallsIf ||
           instruction.flow == Flow::kRelativeCall;
  }

  // The places control goes from the instruction without calling.
  template <class Visit>
  void Successors(const Instruction& instruction, Visit visit) const {
    const Flow flow = instruction.flow;
    if (flow == Flow::kJumps || flow == Flow::kJumpsIf || flow == Flow::kRelativeJump) {
      if (const auto target = TargetOf(instruction)) visit(*target);
    }
    const bool always = flow == Flow::kJumps || flow == Flow::kReturns || flow == Flow::kEnds ||
                        (flow == Flow::kRelativeJump && IsUnconditionalRelativeJump(instruction.operands[0].entry));
    if (!always) visit(instruction.address + instruction.length);
  }

  // Visits the instructions reachable from the address within `steps`,
  // each once; the visit returns false to go no further from one.
  template <class Visit>
  void Walk(int64_t start, int steps, Visit visit) const {
    std::set<int64_t> seen;
    std::vector<int64_t> work{start};
    while (!work.empty() && static_cast<int>(seen.size()) < steps) {
      const int64_t address = work.back();
      work.pop_back();
      const Instruction* instruction = At(address);
      if (instruction == nullptr || instruction->isDataByte() || !seen.insert(address).second) continue;
      if (!visit(*instruction)) continue;
      Successors(*instruction, [&](int64_t next) { work.push_back(next); });
    }
  }

  // Whether the instruction names a byte of the screen or the graph buffer.
  static bool NamesPicture(const Instruction& instruction) {
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      if (instruction.operands[i].kind == OperandKind::kWord && InPicture(instruction.operands[i].value)) return true;
    }
    return false;
  }

  // Whether the routine, not counting what it calls, names the pictures.
  bool RoutineNamesPicture(int64_t routine) const {
    bool names = false;
    Walk(routine, kRoutineSteps, [&](const Instruction& instruction) {
      names = names || NamesPicture(instruction);
      return !names;
    });
    return names;
  }

  // Whether the instruction puts something else into the pointer.
  static bool Replaces(const Instruction& instruction, Pointer pointer) {
    const uint8_t first = instruction.bytes[0];
    switch (pointer) {
      case Pointer::kHL:
        return first == 0x21 || first == 0x2A || first == 0xE1 || first == 0xEB || first == 0xE3 ||
               first == 0x26 || first == 0x2E || (first >= 0x60 && first <= 0x6F) || first == 0xF9;
      case Pointer::kDE:
        return first == 0x11 || first == 0xD1 || first == 0xEB || first == 0x16 || first == 0x1E ||
               (first >= 0x50 && first <= 0x5F) || (first == 0xED && instruction.bytes[1] == 0x5B);
      case Pointer::kIX:
        return first == 0xDD && (instruction.bytes[1] == 0x21 || instruction.bytes[1] == 0x2A ||
                                 instruction.bytes[1] == 0xE1 || instruction.bytes[1] == 0xE3);
    }
    return true;
  }

  // Whether the pointer, loaded at the address with the label's, reaches
  // a routine that draws through it, with the pictures named on the way:
  // by the code that follows the load (up to a return, or up to and with
  // the instruction that loads the pointer again) or a routine it calls.
  // ADD HL,DE and EX DE,HL carry the pointer to the other pair.
  bool DrawnFrom(int64_t from, const TraceLabel& label) const {
    const std::optional<Pointer> loaded = LoadedPointer(from, label);
    if (!loaded) return false;
    const Instruction& load = *At(from);
    bool picture = false;
    bool drawer = false;
    std::set<int64_t> seen;
    std::vector<std::pair<int64_t, Pointer>> work{{load.address + load.length, *loaded}};
    while (!work.empty() && static_cast<int>(seen.size()) < kCallerSteps) {
      const int64_t address = work.back().first;
      Pointer pointer = work.back().second;
      work.pop_back();
      const Instruction* instruction = At(address);
      if (instruction == nullptr || instruction->isDataByte() || !seen.insert(address).second) continue;
      if (instruction->flow == Flow::kReturns || instruction->flow == Flow::kEnds) continue;
      picture = picture || NamesPicture(*instruction);
      if (IsCall(*instruction)) {
        const std::optional<int64_t> routine = TargetOf(*instruction);
        if (!routine) continue;
        picture = picture || RoutineNamesPicture(*routine);
        drawer = drawer || Draws(*routine, pointer);
      } else if (const std::optional<Pointer> moved = Carried(*instruction, pointer)) {
        pointer = *moved;
      } else if (Replaces(*instruction, pointer)) {
        continue;
      }
      Successors(*instruction, [&](int64_t next) { work.emplace_back(next, pointer); });
    }
    return drawer && picture;
  }

  // The pair that holds the pointer after ADD HL,DE or EX DE,HL.
  static std::optional<Pointer> Carried(const Instruction& instruction, Pointer pointer) {
    const uint8_t first = instruction.bytes[0];
    if (first == 0x19 && pointer == Pointer::kDE) return Pointer::kHL;  // ADD HL,DE: offset + base
    if (first == 0xEB && pointer == Pointer::kHL) return Pointer::kDE;
    if (first == 0xEB && pointer == Pointer::kDE) return Pointer::kHL;
    return std::nullopt;
  }

  // A loop that reads bytes through the pointer and stores them (as they
  // are, ORed or XORed) through another.
  bool Draws(int64_t routine, Pointer pointer) const {
    bool reads = false;
    bool storesElsewhere = false;
    bool loops = false;
    Walk(routine, kRoutineSteps, [&](const Instruction& instruction) {
      if (IsCall(instruction)) return true;
      reads = reads || ReadsThrough(instruction, pointer);
      storesElsewhere = storesElsewhere || StoresOtherThan(instruction, pointer);
      loops = loops || Loops(instruction);
      return instruction.flow != Flow::kReturns;
    });
    return reads && storesElsewhere && loops;
  }

  static bool ReadsThrough(const Instruction& instruction, Pointer pointer) {
    const uint8_t first = instruction.bytes[0];
    switch (pointer) {
      case Pointer::kHL:
        return first == 0x7E || first == 0xB6 || first == 0xAE;  // LD A,(HL), OR (HL), XOR (HL)
      case Pointer::kDE:
        return first == 0x1A;  // LD A,(DE)
      case Pointer::kIX: {
        const uint8_t second = instruction.bytes[1];
        return first == 0xDD && (second == 0x7E || second == 0xB6 || second == 0xAE);
      }
    }
    return false;
  }

  static bool StoresOtherThan(const Instruction& instruction, Pointer pointer) {
    const uint8_t first = instruction.bytes[0];
    const bool throughHl = first == 0x77;                  // LD (HL),A
    const bool throughDe = first == 0x12;                  // LD (DE),A
    const bool throughIx = first == 0xDD && instruction.bytes[1] == 0x77;  // LD (IX+d),A
    return (throughHl && pointer != Pointer::kHL) || (throughDe && pointer != Pointer::kDE) ||
           (throughIx && pointer != Pointer::kIX);
  }

  // DJNZ, or a conditional jump back.
  bool Loops(const Instruction& instruction) const {
    if (instruction.bytes[0] == 0x10) return true;
    if (instruction.flow != Flow::kJumpsIf && instruction.flow != Flow::kRelativeJump) return false;
    const std::optional<int64_t> target = TargetOf(instruction);
    return target && *target <= instruction.address;
  }

  const TraceMap& map_;
  bool zshell_;
};

}  // namespace

std::vector<FoundSprite> FindSprites(const TraceMap& map, bool zshell) {
  if (map.linear()) return {};
  return Finder(map, zshell).Find();
}

}  // namespace velkor
