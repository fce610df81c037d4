#include "velkor/analysis/trace.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "velkor/isa/decoder.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/names/platform_names.hpp"

namespace velkor {

namespace {

constexpr uint16_t kLoadHlFromHl = 0x0033;    // the ROM's LD_HL_MHL
// Unreached code is shown as code only when it ends this soon.
constexpr int kMaxUnreachedInstructions = 16;
// Fewer, or none with an operand, could be a bitmap row that decodes.
constexpr int kMinUnreachedInstructions = 3;
// A routine that adds (PROGRAM_ADDR) to its argument does so this soon.
constexpr int kMaxAddressRoutineInstructions = 6;
// A JP (HL) this soon after a program-relative address makes the address a
// table of handler offsets.
constexpr int kMaxInstructionsToJump = 12;
constexpr int kMaxTableEntries = 128;
constexpr int kMaxTableRounds = 8;
constexpr int kMinOffsetTable = 4;

// The register pairs whose contents the program-relative pattern follows.
enum Pair : uint8_t { kBC, kDE, kHL, kIX, kIY, kPairCount, kNoPair = kPairCount };

struct PairState {
  enum Kind : uint8_t { kUnknown, kProgramAddress, kConstant, kPointer } kind = kUnknown;
  uint16_t value = 0;         // the constant, or the offset a pointer has
  int64_t loadedAt = 0;       // the LD rr,n that set the constant
};

struct Reference {
  int64_t target;
  int64_t from;
};

bool IsUnconditionalEnd(const Instruction& instruction) {
  switch (instruction.flow) {
    case Flow::kJumps:
    case Flow::kReturns:
    case Flow::kEnds: return true;
    case Flow::kRomCall:
    case Flow::kRelativeCall: return instruction.form->flow == Flow::kJumps;
    case Flow::kRelativeJump:
      return instruction.form->flow == Flow::kJumps ||
             RelativeEntries[instruction.operands[0].entry].name == "JUMP_";
    default: return false;
  }
}

// Rows that unreached code may not hold: the Z180's, which a TI-85 does
// not run, and the undocumented Z80 forms, which code seldom uses but
// random bytes often decode to.
bool IsDocumentedZ80(const InstructionForm& form) {
  static constexpr std::array<std::string_view, 11> kExcluded = {
      "MLT", "TST", "TSTIO", "SLP", "IN0", "OUT0", "OTIM", "OTDM", "OTIMR", "OTDMR", "SLL"};
  if (std::find(kExcluded.begin(), kExcluded.end(), form.mnemonic) != kExcluded.end()) return false;
  for (const std::string_view half : {"IXH", "IXL", "IYH", "IYL"}) {
    if (form.operandTemplate.find(half) != std::string_view::npos) return false;
  }
  return true;
}

// Whether the listing writes the instruction as a statement that assembles
// to its bytes: not a byte without a form, nor an indexed bit operation
// whose fourth byte names none, nor a ZShell macro that stands for other
// bytes. The trace stops in front of one, and its bytes are data.
bool Assembles(const Instruction& instruction) {
  if (instruction.isDataByte() || instruction.form->mnemonic == "!!!!!") return false;
  switch (instruction.flow) {
    case Flow::kRomCall:
      // Call 14 is written as FIND_PIXEL, which is $80.
      if (instruction.operands[0].value == 0x0E) return false;
      [[fallthrough]];
    case Flow::kRelativeCall:
    case Flow::kRelativeJump:
      // The macros assemble as a plain CALL: a conditional call or a jump
      // to a ZShell entry would not come back.
      return instruction.form->opcode == 0xCD;
    default: return true;
  }
}

// The pair that a register operand names ("HL", "H", "IXH", ...).
Pair PairOfRegister(std::string_view text) {
  if (text.find("IX") != std::string_view::npos) return kIX;
  if (text.find("IY") != std::string_view::npos) return kIY;
  if (text.find_first_of("BC") != std::string_view::npos) return kBC;
  if (text.find_first_of("DE") != std::string_view::npos) return kDE;
  if (text.find_first_of("HL") != std::string_view::npos) return kHL;
  return kNoPair;
}

}  // namespace

class Tracer {
 public:
  Tracer(std::span<const uint8_t> bytes, const TraceSettings& settings)
      : bytes_(bytes.first(std::min<size_t>(bytes.size(), kTraceSpan))),
        settings_(settings),
        decoder_(settings.base + static_cast<int64_t>(bytes_.size()), settings.set) {
    map_.base_ = settings.base;
    map_.set_ = settings.set;
    map_.kinds_.assign(bytes_.size(), ByteKind::kData);
    map_.labelOf_.assign(bytes_.size(), 0);
    map_.linear_ = settings.linear;
    endsAt_.assign(bytes_.size(), 0);
    if (settings.map != nullptr) MarkBlocks(*settings.map);
  }

  TraceMap Run() {
    if (bytes_.empty()) return std::move(map_);
    if (settings_.linear) {
      ClaimLinearly(settings_.base, map_.end());
      work_.clear();  // nothing is followed
      FindProgramRelativeData();
      MakeLabels();
      return std::move(map_);
    }
    for (const MapBlock& block : map_.blocks_) {
      if (block.type == BlockType::kCode && Inside(block.first)) {
        ClaimLinearly(block.first, std::min(block.end, map_.end()));
      }
    }
    Follow(settings_.base);
    Walk();
    // The map's entries after the program's own, which they cannot override.
    if (settings_.map != nullptr) {
      for (const MapEntry& entry : settings_.map->entries) Follow(entry.address);
      Walk();
    }
    FindProgramRelativeData();
    // Handlers that a jump table of the program reaches hold more patterns.
    for (int round = 0; round < kMaxTableRounds && FollowJumpTables(); ++round) {
      dataReferences_.clear();
      shapes_.clear();
      FindProgramRelativeData();
    }
    ShowUnreachedCode();
    // The patterns of the code shown on proof, too.
    dataReferences_.clear();
    shapes_.clear();
    FindProgramRelativeData();
    MakeLabels();
    return std::move(map_);
  }

 private:
  bool Inside(int64_t address) const {
    return address >= settings_.base && address < map_.end();
  }
  size_t At(int64_t address) const { return static_cast<size_t>(address - settings_.base); }
  ByteKind& Kind(int64_t address) { return map_.kinds_[At(address)]; }

  // ---- the map's blocks ----

  void MarkBlocks(const ProgramMap& map) {
    if (map.blocks.empty()) return;
    map_.blocks_ = map.blocks;
    std::stable_sort(map_.blocks_.begin(), map_.blocks_.end(),
                     [](const MapBlock& a, const MapBlock& b) { return a.first < b.first; });
    map_.blockOf_.assign(bytes_.size(), 0);
    for (size_t i = 0; i < map_.blocks_.size(); ++i) {
      const MapBlock& block = map_.blocks_[i];
      for (int64_t a = std::max(block.first, settings_.base); a < std::min(block.end, map_.end()); ++a) {
        map_.blockOf_[At(a)] = static_cast<int32_t>(i + 1);
      }
    }
    blockOf_ = map_.blockOf_.data();
  }

  // 0 for the bytes outside the map's blocks, else the block's number.
  int32_t Region(int64_t address) const {
    return blockOf_ == nullptr ? 0 : blockOf_[At(address)];
  }
  bool InDataBlock(int64_t address) const {
    const int32_t region = Region(address);
    return region != 0 && map_.blocks_[static_cast<size_t>(region - 1)].type != BlockType::kCode;
  }

  // Claims one instruction after the other, as far as they assemble and
  // keep to the region of their first byte; a byte that starts none is
  // data. Their branches are followed (unless the model is linear).
  void ClaimLinearly(int64_t from, int64_t to) {
    for (int64_t address = from; address < to;) {
      if (InDataBlock(address)) {
        ++address;
        continue;
      }
      const Instruction instruction = DecodeAt(address);
      if (!Assembles(instruction) || !Claim(instruction, Region(address))) {
        ++address;
        continue;
      }
      if (!Branches(instruction)) endsAt_[At(address)] = 1;
      address += instruction.length;
    }
  }

  Instruction DecodeAt(int64_t address) const {
    return decoder_.Decode(bytes_.subspan(At(address)), address);
  }

  void Follow(int64_t target) {
    if (Inside(target) && Kind(target) == ByteKind::kData) work_.push_back(target);
  }

  // The targets of an instruction that the trace goes on at, and whether
  // it goes on after the instruction.
  [[gnu::always_inline]] bool Branches(const Instruction& instruction) {
    const int64_t at = instruction.address;
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      const Operand& operand = instruction.operands[i];
      if (operand.kind == OperandKind::kRelativeTarget ||
          operand.kind == OperandKind::kRelativeCall ||
          (operand.kind == OperandKind::kAddress && !settings_.zshell)) {
        Refer(operand.value, at);
      }
    }
    if (instruction.form->mnemonic == "RST" && !settings_.zshell) {
      Refer(instruction.form->opcode & 0x38, at);
    }
    return !IsUnconditionalEnd(instruction);
  }

  [[gnu::always_inline]] void Refer(int64_t target, int64_t from) {
    codeReferences_.push_back({target, from});
    Follow(target);
  }

  // Claims the instruction's bytes unless one is claimed already: a
  // jump into the middle of an instruction starts nothing. All its bytes
  // lie in the region given: the trace's own bytes lie outside the map's
  // blocks, a code block's are decoded on their own.
  bool Claim(const Instruction& instruction, int32_t region = 0) {
    const int64_t a = instruction.address;
    for (unsigned i = 0; i < instruction.length; ++i) {
      if (!Inside(a + i) || Kind(a + i) != ByteKind::kData) return false;
    }
    if (blockOf_ != nullptr) {
      for (unsigned i = 0; i < instruction.length; ++i) {
        if (blockOf_[At(a + i)] != region) return false;
      }
    }
    Kind(a) = ByteKind::kCodeStart;
    for (unsigned i = 1; i < instruction.length; ++i) Kind(a + i) = ByteKind::kCodeContinuation;
    starts_.push_back(a);
    return true;
  }

  void Walk() {
    while (!work_.empty()) {
      int64_t address = work_.back();
      work_.pop_back();
      while (Inside(address) && Kind(address) == ByteKind::kData) {
        const Instruction instruction = DecodeAt(address);
        if (!Assembles(instruction) || !Claim(instruction)) break;
        const bool goesOn = Branches(instruction);
        if (!goesOn) endsAt_[At(address)] = 1;
        if (!goesOn) break;
        address += instruction.length;
      }
    }
  }

  // ---- program-relative data ----

  void NoteData(int64_t target, int64_t from, DataShape shape) {
    dataReferences_.push_back({target, from});
    if (Inside(target) && shape != DataShape::kUnknown) shapes_.push_back({target, shape});
  }

  // The argument pair of a routine that adds (PROGRAM_ADDR) to it, and
  // the pair that holds the sum, found in its first few instructions.
  std::optional<std::pair<Pair, Pair>> AddressRoutine(int64_t routine) {
    if (!Inside(routine) || Kind(routine) != ByteKind::kCodeStart) return std::nullopt;
    Pair loaded = kNoPair;
    int64_t address = routine;
    for (int i = 0; i < kMaxAddressRoutineInstructions && Inside(address); ++i) {
      if (Kind(address) != ByteKind::kCodeStart) return std::nullopt;
      const Instruction instruction = DecodeAt(address);
      if (const Pair p = ProgramAddressLoad(instruction); p != kNoPair) loaded = p;
      if (const auto add = Addition(instruction); add && loaded != kNoPair) {
        if (add->second == loaded) return std::pair{add->first, add->first};
        if (add->first == loaded) return std::pair{add->second, add->first};
      }
      if (instruction.flow != Flow::kFallsThrough) return std::nullopt;
      address += instruction.length;
    }
    return std::nullopt;
  }

  static Pair IndexPrefixPair(uint8_t prefix) { return prefix == 0xDD ? kIX : kIY; }

  // LD rr,(PROGRAM_ADDR): the pair loaded.
  static Pair ProgramAddressLoad(const Instruction& instruction) {
    const InstructionForm& form = *instruction.form;
    if (instruction.operandCount != 1 || instruction.operands[0].value != kProgramAddress ||
        instruction.operands[0].kind != OperandKind::kWord || form.mnemonic != "LD") {
      return kNoPair;
    }
    if (form.opcode == 0x2A) return kHL;
    if (form.opcode == 0xED) {
      if (form.secondOpcode == 0x4B) return kBC;
      if (form.secondOpcode == 0x5B) return kDE;
      if (form.secondOpcode == 0x6B) return kHL;
    }
    if ((form.opcode == 0xDD || form.opcode == 0xFD) && form.secondOpcode == 0x2A) {
      return IndexPrefixPair(form.opcode);
    }
    return kNoPair;
  }

  // LD rr,n: the pair loaded with a constant.
  static Pair ConstantLoad(const Instruction& instruction) {
    const InstructionForm& form = *instruction.form;
    if (form.opcode == 0x01) return kBC;
    if (form.opcode == 0x11) return kDE;
    if (form.opcode == 0x21) return kHL;
    if ((form.opcode == 0xDD || form.opcode == 0xFD) && form.secondOpcode == 0x21) {
      return IndexPrefixPair(form.opcode);
    }
    return kNoPair;
  }

  // ADD HL/IX/IY,rr: the pair added to and the pair added.
  static std::optional<std::pair<Pair, Pair>> Addition(const Instruction& instruction) {
    const InstructionForm& form = *instruction.form;
    Pair target = kHL;
    uint8_t op = form.opcode;
    if (op == 0xDD || op == 0xFD) {
      target = IndexPrefixPair(op);
      op = form.secondOpcode;
    } else if (form.secondOpcode != kNoSecondByte) {
      return std::nullopt;
    }
    switch (op) {
      case 0x09: return std::pair{target, kBC};
      case 0x19: return std::pair{target, kDE};
      case 0x29: return std::pair{target, target};
      default: return std::nullopt;
    }
  }

  // The pairs that an instruction outside the pattern may change: all of
  // them after a call, the pair of a register it writes otherwise.
  static void Forget(const Instruction& instruction, std::array<PairState, kPairCount>& pairs) {
    static constexpr std::array<std::string_view, 15> kKeepPairs = {
        "CP", "AND", "OR", "XOR", "SUB", "OUT", "PUSH", "BIT", "JP", "JR", "RET", "NOP", "DI",
        "EI", "HALT"};
    static constexpr std::array<std::string_view, 18> kChangeAll = {
        "EX",   "EXX",  "LDI",  "LDIR", "LDD",  "LDDR", "CPI",  "CPIR", "CPD",
        "CPDR", "INI",  "INIR", "IND",  "INDR", "OUTI", "OTIR", "OUTD", "OTDR"};
    const InstructionForm& form = *instruction.form;
    const std::string_view m = form.mnemonic;
    const bool calls = instruction.flow == Flow::kCalls || instruction.flow == Flow::kCallsIf ||
                       instruction.flow == Flow::kRomCall ||
                       instruction.flow == Flow::kRelativeCall;
    if (calls || std::find(kChangeAll.begin(), kChangeAll.end(), m) != kChangeAll.end()) {
      pairs.fill({});
      return;
    }
    if (std::find(kKeepPairs.begin(), kKeepPairs.end(), m) != kKeepPairs.end()) return;
    if (m == "DJNZ") {
      pairs[kBC] = {};
      return;
    }
    const std::string_view text = form.operandTemplate;
    const std::string_view destination = text.substr(0, text.find(','));
    if (destination.empty() || destination.starts_with("(")) return;
    if (const Pair p = PairOfRegister(destination); p != kNoPair) pairs[p] = {};
  }

  void FindProgramRelativeData() {
    if (!settings_.zshell) return;
    std::sort(starts_.begin(), starts_.end());
    std::vector<uint8_t> targeted(bytes_.size(), 0);
    for (const Reference& r : codeReferences_) {
      if (Inside(r.target)) targeted[At(r.target)] = 1;
    }
    std::array<PairState, kPairCount> pairs{};
    int64_t expected = -1;  // where the instruction before ended
    for (const int64_t address : starts_) {
      if (address != expected || targeted[At(address)]) pairs.fill({});
      const Instruction instruction = DecodeAt(address);
      expected = address + instruction.length;
      Step(instruction, pairs);
    }
  }

  void Step(const Instruction& instruction, std::array<PairState, kPairCount>& pairs) {
    if (const Pair p = ProgramAddressLoad(instruction); p != kNoPair) {
      pairs[p] = {PairState::kProgramAddress, 0, 0};
      return;
    }
    if (const Pair p = ConstantLoad(instruction); p != kNoPair) {
      pairs[p] = {PairState::kConstant, instruction.operands[0].value, instruction.address};
      return;
    }
    if (const auto add = Addition(instruction)) {
      PairState& sum = pairs[add->first];
      const PairState other = pairs[add->second];
      const PairState* constant = sum.kind == PairState::kConstant ? &sum : &other;
      const bool matches =
          (sum.kind == PairState::kProgramAddress && other.kind == PairState::kConstant) ||
          (sum.kind == PairState::kConstant && other.kind == PairState::kProgramAddress);
      const bool indexed = add->first != add->second &&
                           sum.kind == PairState::kProgramAddress && other.kind == PairState::kUnknown;
      if (matches) {
        const PairState made{PairState::kPointer, constant->value, constant->loadedAt};
        NoteData(made.value, made.loadedAt, DataShape::kUnknown);
        sum = made;
      } else if (!indexed) {
        sum = {};  // (PROGRAM_ADDR) plus an index stays the program's address
      }
      return;
    }
    if (instruction.form->opcode == 0xEB && instruction.form->secondOpcode == kNoSecondByte) {
      std::swap(pairs[kDE], pairs[kHL]);
      return;
    }
    if (instruction.flow == Flow::kRomCall) {
      TypeByRomCall(static_cast<uint8_t>(instruction.operands[0].value), pairs[kHL]);
    }
    if (instruction.flow == Flow::kRelativeCall) {
      const auto routine = AddressRoutine(instruction.operands[0].value);
      if (routine && pairs[routine->first].kind == PairState::kConstant) {
        const PairState& argument = pairs[routine->first];
        const PairState made{PairState::kPointer, argument.value, argument.loadedAt};
        NoteData(made.value, made.loadedAt, DataShape::kUnknown);
        pairs.fill({});
        pairs[routine->second] = made;
        return;
      }
    }
    Forget(instruction, pairs);
  }

  void TypeByRomCall(uint8_t number, const PairState& hl) {
    if (hl.kind != PairState::kPointer) return;
    DataShape shape = DataShape::kUnknown;
    if (number == 11 || number == 3) shape = DataShape::kZeroString;  // D_ZT_STR, D_ZM_STR
    if (number == 1 || number == 4) shape = DataShape::kLengthString;  // D_LT_STR, D_LM_STR
    if (shape != DataShape::kUnknown && Inside(hl.value)) shapes_.push_back({hl.value, shape});
  }

  // ---- tables of handler offsets used with JP (HL) ----

  // CALL LD_HL_MHL: the ROM loads HL with the word at (HL) and comes back.
  static bool LoadsWordAtHl(const Instruction& instruction) {
    return instruction.flow == Flow::kCalls && instruction.operandCount == 1 &&
           instruction.operands[0].kind == OperandKind::kAddress &&
           instruction.operands[0].value == kLoadHlFromHl;
  }

  // The JP (HL) that straight-line code from the address reaches soon.
  std::optional<int64_t> JumpSoonAfter(int64_t address) const {
    for (int i = 0; i < kMaxInstructionsToJump && Inside(address); ++i) {
      if (map_.kinds_[At(address)] != ByteKind::kCodeStart) return std::nullopt;
      const Instruction instruction = DecodeAt(address);
      if (instruction.flow == Flow::kEnds) return address;
      if (instruction.flow != Flow::kFallsThrough && !LoadsWordAtHl(instruction)) return std::nullopt;
      address += instruction.length;
    }
    return std::nullopt;
  }

  // Whether straight-line code from the address soon reads a word through
  // HL: LD E,(HL) / INC HL / LD D,(HL), the same into C and B, or
  // LD A,(HL) / INC HL / LD H,(HL).
  bool WordReadSoonAfter(int64_t address) const {
    uint8_t before[2] = {0, 0};
    for (int i = 0; i < kMaxInstructionsToJump && Inside(address); ++i) {
      if (map_.kinds_[At(address)] != ByteKind::kCodeStart) return false;
      const Instruction instruction = DecodeAt(address);
      if (LoadsWordAtHl(instruction)) return true;
      const uint8_t op = instruction.length == 1 ? instruction.bytes[0] : 0;
      if (before[1] == 0x23 && ((before[0] == 0x5E && op == 0x56) || (before[0] == 0x4E && op == 0x46) ||
                                (before[0] == 0x7E && op == 0x66))) {
        return true;
      }
      before[0] = before[1];
      before[1] = op;
      if (instruction.flow != Flow::kFallsThrough) return false;
      address += instruction.length;
    }
    return false;
  }

  // The entries of a table of program offsets: words that point into the
  // program outside the table, up to the first that does not.
  template <class Entry>
  int TableEntries(int64_t table, Entry entry) {
    int entries = 0;
    for (int64_t a = table; entries < kMaxTableEntries && a + 1 < map_.end(); a += 2, ++entries) {
      if (Kind(a) != ByteKind::kData || Kind(a + 1) != ByteKind::kData) break;
      const int64_t target = bytes_[At(a)] | bytes_[At(a + 1)] << 8;
      const bool inTable = target >= table && target < a + 2;
      if (!Inside(target) || inTable || Kind(target) == ByteKind::kCodeContinuation) break;
      entry(target);
    }
    return entries;
  }

  // Follows the entries of every table that code uses with JP (HL), and
  // labels those of tables whose words it reads; says whether any new code
  // was traced.
  bool FollowJumpTables() {
    const size_t startsBefore = starts_.size();
    for (const Reference& r : std::vector<Reference>(dataReferences_)) {
      if (!Inside(r.target) || Kind(r.target) != ByteKind::kData) continue;
      const auto jump = JumpSoonAfter(r.from);
      if (!jump) {
        if (!WordReadSoonAfter(r.from)) continue;
        const int64_t table = r.target;
        const int entries = TableEntries(table, [&](int64_t target) {
          tableEntries_.push_back({target, r.from});
        });
        if (entries > 1) tables_.push_back({table, DataShape::kWordTable});
        continue;
      }
      const int64_t table = r.target;
      const int entries = TableEntries(table, [&](int64_t handler) {
        Refer(handler, *jump);
        handlers_.push_back(handler);
        map_.tableJumps_.emplace_back(*jump, handler);
      });
      if (entries > 0) tables_.push_back({table, DataShape::kWordTable});
      Walk();
    }
    return starts_.size() != startsBefore;
  }

  // ---- code that nothing reaches ----

  // referencedBefore_[i]: how many of the first i bytes code refers to as data.
  void CountReferencedData() {
    std::vector<uint8_t> referenced(bytes_.size(), 0);
    for (const auto* references : {&dataReferences_, &tableEntries_}) {
      for (const Reference& r : *references) {
        if (Inside(r.target)) referenced[At(r.target)] = 1;
      }
    }
    referencedBefore_.assign(bytes_.size() + 1, 0);
    for (size_t i = 0; i < referenced.size(); ++i) {
      referencedBefore_[i + 1] = referencedBefore_[i] + referenced[i];
    }
  }

  bool DataReferenced(int64_t from, int64_t to) const {
    return referencedBefore_[At(to)] != referencedBefore_[At(from)];
  }

  // From the start of a gap, the end of the instructions that prove to be
  // code, or nothing.
  std::optional<int64_t> UnreachedCodeEnd(int64_t start) const {
    int64_t address = start;
    bool operands = false;
    for (int count = 1; count <= kMaxUnreachedInstructions; ++count) {
      if (!Inside(address) || map_.kinds_[At(address)] != ByteKind::kData || Region(address) != 0) {
        return std::nullopt;
      }
      const Instruction instruction = DecodeAt(address);
      if (!Assembles(instruction) || !IsDocumentedZ80(*instruction.form)) return std::nullopt;
      for (unsigned i = 1; i < instruction.length; ++i) {
        if (!Inside(address + i) || map_.kinds_[At(address + i)] != ByteKind::kData ||
            Region(address + i) != 0) {
          return std::nullopt;
        }
      }
      if (!PlausibleInUnreachedCode(instruction, start)) return std::nullopt;
      if (!IsUnconditionalEnd(instruction) && instruction.operandCount != 0) operands = true;
      address += instruction.length;
      if (IsUnconditionalEnd(instruction)) {
        if (count < kMinUnreachedInstructions || !operands || DataReferenced(start, address)) {
          return std::nullopt;
        }
        return address;
      }
    }
    return std::nullopt;
  }

  // Jumps of unreached code go to traced code or stay in the gap; in a
  // ZShell program it calls no absolute address of its own and no RST.
  bool PlausibleInUnreachedCode(const Instruction& instruction, int64_t start) const {
    if (instruction.form->mnemonic == "RST") return !settings_.zshell;
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      const Operand& operand = instruction.operands[i];
      const int64_t target = operand.value;
      if (operand.kind == OperandKind::kAddress && settings_.zshell &&
          !FindRomRoutine(operand.value)) {
        return false;
      }
      const bool branch = operand.kind == OperandKind::kRelativeTarget ||
                          operand.kind == OperandKind::kRelativeCall ||
                          (operand.kind == OperandKind::kAddress && !settings_.zshell);
      if (!branch) continue;
      if (!Inside(target)) return false;
      const bool inGap = target >= start && target <= instruction.address + 16;
      if (!inGap && map_.kinds_[At(target)] != ByteKind::kCodeStart) return false;
    }
    return true;
  }

  void ShowUnreachedCode() {
    CountReferencedData();
    int64_t address = settings_.base;
    while (address < map_.end()) {
      if (Kind(address) != ByteKind::kData || address == settings_.base ||
          !EndsUnconditionallyBefore(address)) {
        ++address;
        continue;
      }
      const auto end = UnreachedCodeEnd(address);
      if (!end) {
        ++address;
        continue;
      }
      unreached_.push_back(address);
      for (int64_t a = address; a < *end;) {
        const Instruction instruction = DecodeAt(a);
        Claim(instruction);
        Branches(instruction);
        if (IsUnconditionalEnd(instruction)) endsAt_[At(a)] = 1;
        a += instruction.length;
      }
      work_.clear();  // what it reaches is shown by the gaps' own proof
      address = *end;
    }
  }

  // Whether the byte before the address is the last of an instruction
  // after which control never falls through.
  bool EndsUnconditionallyBefore(int64_t address) const {
    for (int64_t a = address - 1; a >= settings_.base && a >= address - kMaxInstructionBytes; --a) {
      const ByteKind kind = map_.kinds_[At(a)];
      if (kind == ByteKind::kData) return false;
      if (kind == ByteKind::kCodeStart) return endsAt_[At(a)] != 0;
    }
    return false;
  }

  // ---- labels ----

  TraceLabel& LabelFor(int64_t address) {
    int32_t& slot = map_.labelOf_[At(address)];
    if (slot == 0) {
      TraceLabel label;
      label.address = address;
      label.code = Kind(address) == ByteKind::kCodeStart;
      map_.labels_.push_back(label);
      slot = static_cast<int32_t>(map_.labels_.size());
    }
    return map_.labels_[static_cast<size_t>(slot - 1)];
  }

  bool Labelable(int64_t address) const {
    return Inside(address) && map_.kinds_[At(address)] != ByteKind::kCodeContinuation;
  }

  void MakeLabels() {
    LabelFor(settings_.base).entry = true;
    for (const Reference& r : codeReferences_) {
      if (Inside(r.target) && map_.kinds_[At(r.target)] == ByteKind::kCodeStart) {
        LabelFor(r.target).referrers.push_back(r.from);
      }
    }
    for (const Reference& r : dataReferences_) {
      if (!Labelable(r.target)) continue;
      LabelFor(r.target).referrers.push_back(r.from);
      map_.wordLabels_.emplace_back(r.from, r.target);
    }
    for (const Reference& r : tableEntries_) {
      if (Labelable(r.target)) LabelFor(r.target).referrers.push_back(r.from);
    }
    shapes_.insert(shapes_.end(), tables_.begin(), tables_.end());
    for (const auto& [address, shape] : shapes_) {
      if (!Labelable(address)) continue;
      TraceLabel& label = LabelFor(address);
      if (!label.code) label.shape = shape;
    }
    for (const int64_t address : unreached_) LabelFor(address).unreached = true;
    for (const int64_t address : handlers_) {
      if (Inside(address) && Kind(address) == ByteKind::kCodeStart) LabelFor(address).handler = true;
    }
    LabelOffsetTables();
    if (settings_.map != nullptr) LabelFromMap(*settings_.map);
    Number();
    if (settings_.map != nullptr) CheckGivenNames();
  }

  // ---- what the map adds ----

  void LabelFromMap(const ProgramMap& map) {
    for (const MapEntry& entry : map.entries) {
      if (!Inside(entry.address)) continue;
      if (Kind(entry.address) == ByteKind::kCodeContinuation) {
        Misplaced(entry.origin, entry.address);
        continue;
      }
      LabelFor(entry.address).entry = true;
    }
    for (const MapBlock& block : map_.blocks_) {
      if (block.type == BlockType::kPointers) LabelPointers(block);
    }
    for (const MapName& name : map.names) GiveName(name.address, name.name, name.origin);
    for (const MapBlock& block : map.blocks) {
      if (block.labeled) GiveName(block.first, block.name, block.origin);
    }
  }

  // The words of a pointers block that point into the program name their
  // targets; the words, not being in a routine, stay out of the targets'
  // "from" comments.
  void LabelPointers(const MapBlock& block) {
    if (!settings_.labelsAreAddresses) return;
    const int64_t end = std::min(block.end, map_.end());
    for (int64_t a = std::max(block.first, settings_.base); a + 1 < end; a += 2) {
      const int64_t target = WordAt(a);
      if (!Labelable(target)) continue;
      LabelFor(target);
      map_.tableReferrers_.emplace_back(target, a);
    }
  }

  // A name at an address without a label makes one, which takes no number
  // of its own: giving a name renumbers no other label. A name inside an
  // instruction (z80dasm's symbol files have them, of operands and of code
  // it decoded otherwise) is kept as one that an equate defines.
  void GiveName(int64_t address, const std::string& name, const MapOrigin& origin) {
    if (!Inside(address)) return;
    const bool made = map_.labelOf_[At(address)] == 0;
    TraceLabel& label = LabelFor(address);
    if (made) label.index = TraceLabel::kNoIndex;
    if (Kind(address) == ByteKind::kCodeContinuation) {
      label.code = true;
      label.insideInstruction = true;
    }
    label.given = static_cast<int32_t>(map_.givenNames_.size());
    map_.givenNames_.push_back(name);
    givenOrigins_.push_back(origin);
  }

  void Misplaced(const MapOrigin& origin, int64_t address) {
    int64_t start = address;
    while (start > settings_.base && Kind(start) == ByteKind::kCodeContinuation) --start;
    MapError(origin, MapAddressText(address) + " lies inside the instruction at " + MapAddressText(start));
  }

  void MapError(const MapOrigin& origin, const std::string& message) {
    if (!map_.mapError_) map_.mapError_ = Where(origin) + message;
  }

  // A given name of the form LabelN or DataN that the listing writes for
  // another label (one without a name of its own) would define it twice.
  void CheckGivenNames() {
    std::vector<const TraceLabel*> byIndex[2];
    for (const TraceLabel& label : map_.labels_) {
      if (label.index == TraceLabel::kNoIndex || label.given != TraceLabel::kNoGivenName) continue;
      auto& list = byIndex[label.code ? 1 : 0];
      const auto slot = static_cast<size_t>(label.index);
      if (list.size() <= slot) list.resize(slot + 1, nullptr);
      list[slot] = &label;
    }
    for (const TraceLabel& label : map_.labels_) {
      if (label.given == TraceLabel::kNoGivenName) continue;
      const std::string& name = map_.givenNames_[static_cast<size_t>(label.given)];
      const auto generated = GeneratedName(name);
      if (!generated) continue;
      const auto& list = byIndex[generated->first ? 1 : 0];
      const auto slot = static_cast<size_t>(generated->second);
      if (slot >= list.size() || list[slot] == nullptr) continue;
      MapError(givenOrigins_[static_cast<size_t>(label.given)],
               name + " is the name of the label at " + MapAddressText(list[slot]->address));
    }
  }

  // "Label12" -> {code, 12}, "Data3" -> {data, 3}, as the listing numbers them.
  static std::optional<std::pair<bool, int32_t>> GeneratedName(std::string_view name) {
    bool code = true;
    if (name.starts_with("Label")) {
      name.remove_prefix(5);
    } else if (name.starts_with("Data")) {
      name.remove_prefix(4);
      code = false;
    } else {
      return std::nullopt;
    }
    if (name.empty() || name.size() > 6 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
    int32_t number = 0;
    for (const char c : name) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    return std::pair{code, number};
  }

  // Runs of at least kMinOffsetTable words in data, each a larger offset
  // into the program than the one before, and none into an instruction or
  // into the run: tables of offsets (of strings, mostly) that the trace
  // found no use of. Their targets get labels.
  void LabelOffsetTables() {
    int64_t address = settings_.base;
    while (address + 1 < map_.end()) {
      const int entries = OffsetRun(address);
      if (entries < kMinOffsetTable) {
        ++address;
        continue;
      }
      for (int i = 0; i < entries; ++i) LabelFor(WordAt(address + 2 * i));
      address += 2 * entries;
    }
  }

  int64_t WordAt(int64_t address) const { return bytes_[At(address)] | bytes_[At(address + 1)] << 8; }

  int OffsetRun(int64_t table) const {
    int entries = 0;
    int64_t previous = -1;
    for (int64_t a = table; a + 1 < map_.end(); a += 2, ++entries) {
      if (map_.kinds_[At(a)] != ByteKind::kData || map_.kinds_[At(a + 1)] != ByteKind::kData) break;
      const int64_t target = WordAt(a);
      if (!Inside(target) || target <= previous || (target >= table && target < a + 2) ||
          map_.kinds_[At(target)] == ByteKind::kCodeContinuation) {
        break;
      }
      previous = target;
    }
    return entries;
  }

  // Labels in address order, numbered by kind.
  void Number() {
    std::vector<TraceLabel>& labels = map_.labels_;
    std::sort(labels.begin(), labels.end(),
              [](const TraceLabel& a, const TraceLabel& b) { return a.address < b.address; });
    int32_t code = 0;
    int32_t data = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
      TraceLabel& label = labels[i];
      if (label.index != TraceLabel::kNoIndex) label.index = label.code ? code++ : data++;
      std::sort(label.referrers.begin(), label.referrers.end());
      label.referrers.erase(std::unique(label.referrers.begin(), label.referrers.end()),
                            label.referrers.end());
      map_.labelOf_[At(label.address)] = static_cast<int32_t>(i + 1);
    }
    std::sort(map_.wordLabels_.begin(), map_.wordLabels_.end());
    std::sort(map_.tableReferrers_.begin(), map_.tableReferrers_.end());
    std::sort(map_.tableJumps_.begin(), map_.tableJumps_.end());
    map_.tableJumps_.erase(std::unique(map_.tableJumps_.begin(), map_.tableJumps_.end()),
                           map_.tableJumps_.end());
  }

  std::span<const uint8_t> bytes_;
  TraceSettings settings_;
  Decoder decoder_;
  TraceMap map_;
  std::vector<int64_t> work_;
  std::vector<int64_t> starts_;
  std::vector<uint8_t> endsAt_;  // the instruction starting here ends unconditionally
  std::vector<Reference> codeReferences_;
  std::vector<Reference> dataReferences_;
  std::vector<std::pair<int64_t, DataShape>> shapes_;
  std::vector<int64_t> unreached_;
  std::vector<int64_t> handlers_;  // the entries of jump tables
  std::vector<std::pair<int64_t, DataShape>> tables_;  // kept across the rounds
  std::vector<Reference> tableEntries_;  // the entries of tables of data offsets
  std::vector<uint32_t> referencedBefore_;
  std::vector<MapOrigin> givenOrigins_;  // of map_.givenNames_
  const int32_t* blockOf_ = nullptr;     // map_.blockOf_, null without blocks
};

TraceMap TraceMap::Build(std::span<const uint8_t> bytes, const TraceSettings& settings) {
  return Tracer(bytes, settings).Run();
}

const TraceLabel* TraceMap::LabelAt(int64_t address) const {
  if (address < base_ || address >= end()) return nullptr;
  const int32_t slot = labelOf_[static_cast<size_t>(address - base_)];
  return slot == 0 ? nullptr : &labels_[static_cast<size_t>(slot - 1)];
}

std::vector<int64_t> TraceMap::TableReferrersOf(int64_t address) const {
  std::vector<int64_t> words;
  auto it = std::lower_bound(tableReferrers_.begin(), tableReferrers_.end(),
                             std::pair<int64_t, int64_t>{address, INT64_MIN});
  for (; it != tableReferrers_.end() && it->first == address; ++it) words.push_back(it->second);
  return words;
}

const TraceLabel* TraceMap::WordLabelOf(int64_t instructionAddress) const {
  const auto it = std::lower_bound(wordLabels_.begin(), wordLabels_.end(),
                                   std::pair<int64_t, int64_t>{instructionAddress, INT64_MIN});
  if (it == wordLabels_.end() || it->first != instructionAddress) return nullptr;
  return LabelAt(it->second);
}

}  // namespace velkor
