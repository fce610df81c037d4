#include "velkor/analysis/sprite_finder.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "velkor/analysis/settings.hpp"
#include "velkor/isa/flow.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_addresses.hpp"

namespace velkor {

namespace {

// The pairs that a sprite's address is followed in.
using Pointer = Register;

bool IsPointer(Register pair) {
  return pair == Register::kHL || pair == Register::kDE || pair == Register::kIX;
}

bool InPicture(uint16_t word) {
  return (word >= kVideoMemory) || (word >= kGraphMemory && word < kGraphMemory + kPictureBytes);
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
    const Register loaded = load->form->effects.loadsConstant;
    if (!IsPointer(loaded)) return std::nullopt;
    return loaded;
  }

  // Where a jump or call goes, when it is one of the program's instructions.
  std::optional<int64_t> TargetOf(const Instruction& instruction) const {
    const std::optional<int64_t> target = BranchTarget(instruction, zshell_);
    if (!target || At(*target) == nullptr) return std::nullopt;
    return target;
  }

  // The places control goes from the instruction without calling.
  template <class Visit>
  void Successors(const Instruction& instruction, Visit visit) const {
    VisitSuccessors(instruction, TargetOf(instruction), visit);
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
    return instruction.form->effects.replacedPair == pointer;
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
      if (CallsAddress(instruction->flow)) {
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

  // The pair that holds the pointer after ADD HL,DE (offset + base) or EX DE,HL.
  static std::optional<Pointer> Carried(const Instruction& instruction, Pointer pointer) {
    const FormEffects& effects = instruction.form->effects;
    const bool hlOrDe = pointer == Register::kHL || pointer == Register::kDE;
    if (effects.addsTo == Register::kHL && effects.addsFrom == Register::kDE && pointer == Register::kDE) {
      return Register::kHL;
    }
    if (effects.exchangesDeHl && hlOrDe) return pointer == Register::kHL ? Register::kDE : Register::kHL;
    return std::nullopt;
  }

  // A loop that reads bytes through the pointer and stores them (as they
  // are, ORed or XORed) through another.
  bool Draws(int64_t routine, Pointer pointer) const {
    bool reads = false;
    bool storesElsewhere = false;
    bool loops = false;
    Walk(routine, kRoutineSteps, [&](const Instruction& instruction) {
      if (CallsAddress(instruction.flow)) return true;
      reads = reads || ReadsThrough(instruction, pointer);
      storesElsewhere = storesElsewhere || StoresOtherThan(instruction, pointer);
      loops = loops || Loops(instruction);
      return instruction.flow != Flow::kReturns;
    });
    return reads && storesElsewhere && loops;
  }

  static bool ReadsThrough(const Instruction& instruction, Pointer pointer) {
    return instruction.form->effects.drawnThrough == pointer;
  }

  static bool StoresOtherThan(const Instruction& instruction, Pointer pointer) {
    const Register through = instruction.form->effects.storesAThrough;
    return IsPointer(through) && through != pointer;
  }

  // DJNZ, or a conditional jump back.
  bool Loops(const Instruction& instruction) const {
    if (instruction.form->effects.loopsOnB) return true;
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
