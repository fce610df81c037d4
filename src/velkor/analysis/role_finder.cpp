#include "velkor/analysis/role_finder.hpp"

#include <bitset>
#include <optional>

#include "velkor/analysis/settings.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/isa/flow.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_addresses.hpp"
#include "velkor/platform/ti85_names.hpp"
#include "velkor/platform/zshell_entries.hpp"

namespace velkor {

namespace {

// The instructions of the map, as the trace decoded them.
class ClaimedCode {
 public:
  ClaimedCode(const TraceMap& map, bool zshell) : map_(map), zshell_(zshell) {}

  // In the order claimed: what is found of them is sorted or a set.
  std::span<const Instruction> instructions() const { return map_.instructions(); }
  const Instruction* InstructionAt(int64_t address) const {
    if (map_.KindAt(address) != ByteKind::kCodeStart) return nullptr;
    return &map_.InstructionAt(address);
  }
  // Where a jump or call goes, when it is one of the program's instructions.
  std::optional<int64_t> TargetOf(const Instruction& instruction) const {
    const std::optional<int64_t> target = BranchTarget(instruction, zshell_);
    if (!target || InstructionAt(*target) == nullptr) return std::nullopt;
    return target;
  }
  const TraceMap& map() const { return map_; }
  bool InsideImage(uint16_t address) const {
    return !zshell_ && address >= map_.base() && address < map_.end();
  }

 private:
  const TraceMap& map_;
  bool zshell_;
};

// Where control can go next within the program: the next instruction and
// the target of a jump (conditions taken both ways). Calls go on behind.
template <class Visit>
void Successors(const ClaimedCode& code, const Instruction& instruction, Visit visit) {
  VisitSuccessors(instruction, code.TargetOf(instruction), visit);
}

// ---- variables ----

// Whether the instruction reads or writes memory through the pair.
bool PointsThrough(const Instruction& instruction, Register pair) {
  const InstructionForm& form = *instruction.form;
  if (instruction.flow == Flow::kEnds) return false;  // JP (HL) jumps, reads nothing
  for (unsigned i = 0; i < form.registerCount; ++i) {
    if (form.registers[i].indirect && form.registers[i].name == pair) return true;
  }
  const FormEffects& effects = form.effects;
  if (effects.movesBlock && (pair == Register::kHL || pair == Register::kDE)) return true;
  if (effects.scansBlock && pair == Register::kHL) return true;
  if (pair != Register::kHL) return false;
  if (CallsAt(instruction, kLoadHlFromHl)) return true;
  if (instruction.flow != Flow::kRomCall) return false;
  const uint16_t number = instruction.operands[0].value;
  return IsRomCall(number, RomCall::kDisplayZeroText) || IsRomCall(number, RomCall::kDisplayZeroMenu) ||
         IsRomCall(number, RomCall::kDisplayLengthText) ||
         IsRomCall(number, RomCall::kDisplayLengthMenu);
}

// Whether the word that the instruction loads into its pair is then used
// as an address: the pair (or a pair made from it by ADD, EX DE,HL or PUSH
// and POP) points at memory before anything else is put in it. Calls into
// the program are followed into the routine.
bool LoadsPointer(const ClaimedCode& code, const Instruction& load) {
  struct Path {
    int64_t address;
    Register pair;
  };
  std::vector<Path> paths{{load.address + load.length, load.form->effects.loadsConstant}};
  std::vector<int64_t> seen;
  for (int steps = 0; !paths.empty() && steps < kPointerSteps; ++steps) {
    Path path = paths.back();
    paths.pop_back();
    const Instruction* instruction = code.InstructionAt(path.address);
    if (instruction == nullptr || std::find(seen.begin(), seen.end(), path.address) != seen.end()) {
      continue;
    }
    seen.push_back(path.address);
    if (PointsThrough(*instruction, path.pair)) return true;
    const FormEffects& effects = instruction->form->effects;
    Register pair = path.pair;
    if (effects.pushedPair == pair) {
      const Instruction* next = code.InstructionAt(instruction->address + instruction->length);
      if (next == nullptr || next->form->effects.poppedPair == Register::kNone) continue;
      paths.push_back({next->address + next->length, next->form->effects.poppedPair});
      continue;
    }
    if (effects.exchangesDeHl && (pair == Register::kDE || pair == Register::kHL)) {
      pair = pair == Register::kDE ? Register::kHL : Register::kDE;
    } else if (effects.addsFrom == pair || effects.addsTo == pair) {
      continue;  // a sum: the word may have been the offset (LD HL,-8 / ADD HL,DE)
    } else if (effects.incrementsHl) {
      // the next byte
    } else if (effects.pairChange == PairChange::kAll ||
               (effects.pairChange == PairChange::kOne && effects.changedPair == pair)) {
      continue;
    }
    if (IsCall(instruction->flow)) {
      if (instruction->flow == Flow::kRomCall) continue;
      if (const auto callee = code.TargetOf(*instruction)) paths.push_back({*callee, pair});
      continue;
    }
    Successors(code, *instruction, [&](int64_t next) { paths.push_back({next, pair}); });
  }
  return false;
}

// A word inside the text shadows or the graph buffer loaded into a pair
// that can point (not BC, mostly a count) is an address: no count is that
// large. The screen is left out, as its addresses are also the small
// negative numbers.
bool InBuffer(const FormEffects& effects, uint16_t word) {
  if (effects.loadsConstant == Register::kBC) return false;
  const auto area = FindRamArea(word);
  return area && RamNames[area->row].address != kVideoMemory;
}

void FindVariables(const ClaimedCode& code, OperandRoles& roles) {
  std::bitset<0x10000 - kRamStart> found;  // word - kRamStart
  for (const Instruction& instruction : code.instructions()) {
    const FormEffects& effects = instruction.form->effects;
    if (!effects.addressesMemory && effects.loadsConstant == Register::kNone) continue;
    const uint16_t word = instruction.operands[0].value;
    if (word < kRamStart || code.InsideImage(word) || found[word - kRamStart]) continue;
    if (effects.addressesMemory || InBuffer(effects, word) || LoadsPointer(code, instruction)) {
      found[word - kRamStart] = true;
      roles.variables.push_back(word);
    }
  }
  std::sort(roles.variables.begin(), roles.variables.end());
}

// ---- key codes ----

// The instructions that a search from a routine reached, with a key in A
// or without: marked by the number of the search, so that no search clears them.
class Visits {
 public:
  explicit Visits(const TraceMap& map) : map_(map), marks_(2 * map.instructions().size(), 0) {}
  void Next() { ++search_; }
  // False if the search reached the instruction so before.
  bool Visit(const Instruction& instruction, bool key) {
    const auto index = static_cast<size_t>(&instruction - map_.instructions().data());
    uint32_t& mark = marks_[2 * index + (key ? 1 : 0)];
    if (mark == search_) return false;
    mark = search_;
    return true;
  }

 private:
  const TraceMap& map_;
  std::vector<uint32_t> marks_;
  uint32_t search_ = 0;
};

// Whether the routine at the address returns a key in A: every return
// that it reaches comes after GET_KEY with nothing put in A since.
bool ReturnsKey(const ClaimedCode& code, int64_t routine, Visits& visits) {
  struct Path {
    int64_t address;
    bool key;
  };
  std::vector<Path> paths{{routine, false}};
  visits.Next();
  bool returns = false;
  for (int steps = 0; !paths.empty(); ++steps) {
    if (steps == kKeyRoutineSteps) return false;
    Path path = paths.back();
    paths.pop_back();
    const Instruction* instruction = code.InstructionAt(path.address);
    if (instruction == nullptr) return false;
    if (!visits.Visit(*instruction, path.key)) continue;
    bool key = path.key;
    if (CallsAt(*instruction, kGetKey)) {
      key = true;
    } else if (key && (instruction->form->effects.changesA || IsCall(instruction->flow))) {
      return false;
    }
    if (instruction->flow == Flow::kReturns || instruction->flow == Flow::kReturnsIf) {
      if (!key) return false;
      returns = true;
    }
    Successors(code, *instruction, [&](int64_t next) { paths.push_back({next, key}); });
  }
  return returns;
}

// Where A holds a key, as a path of the key's search sees it: A itself,
// and the AF words pushed (a bit each, the last pushed lowest).
struct KeyPath {
  int64_t address;
  bool inA;
  uint8_t pushed;
  bool operator==(const KeyPath&) const = default;
};

// What the key's search learns: the compares of A with a key code, and the
// variables that A's key is stored in.
struct KeyUses {
  std::vector<int64_t>& compares;
  std::vector<uint16_t>& variables;
  // The routines called from one place only (sorted): a routine called from
  // many may be given other values in A by the others.
  const std::vector<int64_t>& calledOnce;
};

// The path after an instruction while A may hold the key: PUSH AF keeps it
// on the stack and POP AF brings it back, a store keeps it in a variable,
// a call of the program's passes it in A and comes back without it.
void FollowKey(const ClaimedCode& code, const Instruction& instruction, KeyPath path, KeyUses uses,
               std::vector<KeyPath>& paths) {
  const FormEffects& effects = instruction.form->effects;
  if (path.inA && effects.comparesByte) uses.compares.push_back(instruction.address);
  if (path.inA && effects.storesAToAddress) {
    uses.variables.push_back(static_cast<uint16_t>(instruction.operands[0].value));
  }
  if (effects.pushedPair != Register::kNone) {
    path.pushed = static_cast<uint8_t>(path.pushed << 1 | (effects.pushedPair == Register::kAF && path.inA));
  } else if (effects.poppedPair != Register::kNone) {
    if (effects.poppedPair == Register::kAF) path.inA = (path.pushed & 1) != 0;
    path.pushed >>= 1;
  } else if (effects.changesA) {
    path.inA = false;
  }
  if (IsCall(instruction.flow)) {
    const auto callee = instruction.flow == Flow::kRomCall ? std::nullopt : code.TargetOf(instruction);
    if (path.inA && callee && std::binary_search(uses.calledOnce.begin(), uses.calledOnce.end(), *callee)) {
      paths.push_back({*callee, true, 0});
    }
    path.inA = false;
  }
  if (!path.inA && path.pushed == 0) return;
  Successors(code, instruction, [&](int64_t next) {
    paths.push_back({next, path.inA, path.pushed});
  });
}

// The compares of A with a byte from after the key's call on, for as long
// as A (or the stack, or a routine called with it) holds the key.
void MarkKeyCompares(const ClaimedCode& code, int64_t from, KeyUses uses) {
  std::vector<KeyPath> paths{{from, true, 0}};
  std::vector<KeyPath> seen;
  for (int steps = 0; !paths.empty() && steps < kKeySteps; ++steps) {
    const KeyPath path = paths.back();
    paths.pop_back();
    const Instruction* instruction = code.InstructionAt(path.address);
    if (instruction == nullptr || std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    if (instruction->flow == Flow::kReturns && path.pushed == 0) continue;
    FollowKey(code, *instruction, path, uses, paths);
  }
}

void FindKeyCompares(const ClaimedCode& code, OperandRoles& roles) {
  std::vector<int64_t> routines;
  for (const Instruction& instruction : code.instructions()) {
    if (!CallsAddress(instruction.flow)) continue;
    if (const auto target = code.TargetOf(instruction)) routines.push_back(*target);
  }
  std::sort(routines.begin(), routines.end());
  std::vector<int64_t> calledOnce;
  for (size_t i = 0; i < routines.size(); ++i) {
    const bool single = (i == 0 || routines[i - 1] != routines[i]) &&
                        (i + 1 == routines.size() || routines[i + 1] != routines[i]);
    if (single) calledOnce.push_back(routines[i]);
  }
  routines.erase(std::unique(routines.begin(), routines.end()), routines.end());
  std::vector<int64_t> keyRoutines;
  std::vector<uint16_t> variables;
  const KeyUses uses{roles.keyCompares, variables, calledOnce};
  Visits visits(code.map());
  for (const int64_t routine : routines) {
    if (ReturnsKey(code, routine, visits)) keyRoutines.push_back(routine);
  }
  for (const Instruction& instruction : code.instructions()) {
    const auto target = code.TargetOf(instruction);
    const bool keyRoutine =
        IsCall(instruction.flow) && target &&
        std::binary_search(keyRoutines.begin(), keyRoutines.end(), *target);
    if (CallsAt(instruction, kGetKey) || keyRoutine) {
      MarkKeyCompares(code, instruction.address + instruction.length, uses);
    }
  }
  // A key kept in a variable is a key where it is read back.
  std::sort(variables.begin(), variables.end());
  variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
  for (const Instruction& instruction : code.instructions()) {
    if (!instruction.form->effects.loadsAFromAddress) continue;
    const auto variable = static_cast<uint16_t>(instruction.operands[0].value);
    if (!std::binary_search(variables.begin(), variables.end(), variable)) continue;
    std::vector<uint16_t> more;
    MarkKeyCompares(code, instruction.address + instruction.length, {roles.keyCompares, more, calledOnce});
  }
  std::sort(roles.keyCompares.begin(), roles.keyCompares.end());
  roles.keyCompares.erase(std::unique(roles.keyCompares.begin(), roles.keyCompares.end()),
                          roles.keyCompares.end());
}

// ---- the system flags ----

bool LoadsIy(const Instruction& instruction) {
  const InstructionForm& form = *instruction.form;
  const FormEffects& effects = form.effects;
  if (effects.pairChange == PairChange::kOne) return effects.changedPair == Register::kIY;
  if (effects.pairChange != PairChange::kAll) return false;
  for (unsigned i = 0; i < form.registerCount; ++i) {
    if (form.registers[i].name == Register::kIY && !form.registers[i].indirect) return true;
  }
  return false;
}

}  // namespace

OperandRoles FindOperandRoles(const TraceMap& map, std::span<const uint8_t> bytes, bool zshell) {
  OperandRoles roles;
  if (map.linear() || bytes.empty()) return roles;
  const ClaimedCode code(map, zshell);
  FindVariables(code, roles);
  FindKeyCompares(code, roles);
  roles.iyHoldsFlags = std::none_of(code.instructions().begin(), code.instructions().end(), LoadsIy);
  return roles;
}

}  // namespace velkor
