/*
 * Lists a traced program from its first address to its last and notes names, calls and data runs
 * for the index on the way. The map says what kind each byte is: an instruction is decoded, named
 * by Names and handed to the listing, while a stretch of data is cut into statements by WriteData,
 * by the type of the map's block or by guesses from the bytes. CountConstants goes over the code
 * as pass 1, before Write does so as pass 2 with the same Names. FillIndex turns the notes into
 * the index, so it comes after Write.
 */
#include "velkor/output/trace_listing.hpp"

#include <algorithm>

#include "velkor/core/text.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/names/platform_names.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor {

namespace {

constexpr uint32_t kLinesBetweenChecks = 4096;

// "$1a2b", or "$1a" for a byte.
std::string HexText(uint16_t value, bool word) {
  std::string text = "$";
  text += word ? HexWord(value) : HexByte(static_cast<uint8_t>(value));
  return text;
}

// "Label3", "Data2" or "Const1", as the listing writes the entry.
std::string EntryNameText(NameKind kind, int32_t index) {
  char room[32];
  const char* end = RenderEntryName(kind, index, room);
  return std::string(room, static_cast<size_t>(end - room));
}

}  // namespace

TraceWriter::TraceWriter(ListingWriter& listing, const TraceMap& map,
                         std::span<const uint8_t> bytes, SymbolTables& symbols,
                         const NamingRules& rules, bool zshell, bool labelsAreAddresses)
    : listing_(listing),
      map_(map),
      bytes_(bytes),
      symbols_(symbols),
      rules_(rules),
      zshell_(zshell),
      labelsAreAddresses_(labelsAreAddresses) {
  // RoutineOf searches codeLabels_ by halves, so the map's labels must come in address order. The
  // list points into the map, which has to outlive the writer.
  for (const TraceLabel& label : map.labels()) {
    // A name inside an instruction starts no routine.
    if (label.code && !label.insideInstruction) codeLabels_.push_back(&label);
    namesInside_ = namesInside_ || label.insideInstruction;
  }
  listing_.SetGivenNames(map.givenNames());
}

// Chooses a name for each operand by its kind; one left untouched has the default kind, kHex, and
// is written as a number. Both passes go through here, so what is asked of symbols_ follows the
// same choices in each.
OperandNames TraceWriter::Names(const Instruction& instruction) {
  OperandNames names;
  const auto labelName = [](const TraceLabel* label) -> OperandName {
    if (label == nullptr) return {};
    if (label->given != TraceLabel::kNoGivenName) return {NameKind::kGiven, label->given};
    return {label->code ? NameKind::kLabel : NameKind::kData, label->index};
  };
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    switch (operand.kind) {
      case OperandKind::kRelativeTarget:
        names[i] = labelName(map_.LabelAt(operand.value));
        // Without a label, as the distance: it moves with the code, and it
        // also holds for a target that wraps around the address space.
        if (names[i].kind == NameKind::kHex) {
          // The distance as the 16-bit wrap of the target gives it.
          const auto distance = static_cast<int16_t>(
              static_cast<uint16_t>(operand.value - static_cast<uint16_t>(instruction.address)));
          // At 0xfffe with the target 0x0003 the subtraction wraps to 5, written $+5; a target 3
          // bytes below the instruction gives $-3.
          names[i] = {NameKind::kHere, distance};
        }
        break;
      case OperandKind::kRelativeCall:
        if (labelsAreAddresses_) names[i] = labelName(map_.LabelAt(operand.value));
        break;
      case OperandKind::kAddress:
        // A ROM routine's name goes before a label. With zshell_ set, other absolute addresses
        // stay in hex even where a label has that number.
        if (const auto row = FindRomRoutine(operand.value)) {
          names[i] = {NameKind::kRomRoutine, *row};
        } else if (!zshell_ && labelsAreAddresses_) {
          names[i] = labelName(map_.LabelAt(operand.value));
        }
        break;
      case OperandKind::kWord:
        // The label is asked for by the instruction's address, not by the word's value, so the
        // same number can be a label in one instruction and not in another. ConstantStep comes
        // last: words that have a label or a RAM name do not reach it.
        if (const TraceLabel* label = labelsAreAddresses_ ? map_.WordLabelOf(instruction.address)
                                                          : nullptr) {
          names[i] = labelName(label);
        } else if (const auto row = FindRamName(operand.value)) {
          names[i] = {NameKind::kRamName, *row};
        } else if (const auto index =
                       symbols_.ConstantStep(operand.value, rules_.pass, rules_.constantThreshold)) {
          names[i] = {NameKind::kConstant, *index};
        }
        break;
      case OperandKind::kRomCallNumber:
        if (const auto row = RomCallRow(static_cast<uint8_t>(operand.value))) {
          names[i] = {NameKind::kRomCall, *row};
        }
        break;
      default: break;
    }
  }
  return names;
}

// Runs Names only for what ConstantStep keeps in symbols_; the names themselves are dropped.
void TraceWriter::CountConstants() {
  rules_.pass = 1;
  const Decoder decoder(map_.end(), map_.set());
  for (int64_t a = map_.base(); a < map_.end(); ++a) {
    if (map_.KindAt(a) != ByteKind::kCodeStart) continue;
    const Instruction instruction = decoder.Decode(BytesAt(a, bytes_.size() - static_cast<size_t>(a - map_.base())), a);
    Names(instruction);
  }
}

bool TraceWriter::Write(const std::function<bool()>& keepGoing,
                        std::span<const MapComment> comments) {
  rules_.pass = 2;
  for (const MapComment& comment : comments) comments_.push_back(&comment);
  // Stable, so comments at one address keep the map's order; only pointers are sorted, and the
  // caller's span stays as it is.
  std::stable_sort(comments_.begin(), comments_.end(),
                   [](const MapComment* a, const MapComment* b) { return a->address < b->address; });
  const Decoder decoder(map_.end(), map_.set());
  uint32_t lines = 0;
  int64_t a = map_.base();
  while (a < map_.end()) {
    // keepGoing is asked at steps 4096, 8192 and so on; a whole data stretch counts as one step.
    if (++lines % kLinesBetweenChecks == 0 && !keepGoing()) return false;
    if (map_.KindAt(a) != ByteKind::kCodeStart) {
      a = WriteData(a);
      continue;
    }
    const Instruction instruction =
        decoder.Decode(BytesAt(a, bytes_.size() - static_cast<size_t>(a - map_.base())), a);
    // The end is passed, not the start, so that a comment on a byte inside the instruction is
    // still written, ahead of it: at 0x8100 with 3 bytes, one for 0x8102 comes out here.
    WriteCommentsAndLabel(map_.LabelAt(a), a + instruction.length);
    // Before the statement, as $ in the equates must still be the instruction's own address.
    if (namesInside_) WriteNamesInside(instruction);
    const OperandNames names = Names(instruction);
    if (keepIndex_) {
      NoteConstants(instruction, names);
      NoteCall(instruction, names);
    }
    listing_.WriteStatement(instruction, names);
    a += instruction.length;
  }
  return true;
}

// The map's names for bytes inside the instruction, as equates from its
// address: "Name = $+2".
void TraceWriter::WriteNamesInside(const Instruction& instruction) {
  for (unsigned offset = 1; offset < instruction.length; ++offset) {
    const TraceLabel* label = map_.LabelAt(instruction.address + offset);
    if (label != nullptr) listing_.WriteEquateLine(label->address, NameOf(*label), offset);
  }
}

// The map's comments on the statement that ends at `end`, then its label
// line: in the layouts that part routines by a blank line, the comments go
// after it, so that they stand with the label they describe.
void TraceWriter::WriteCommentsAndLabel(const TraceLabel* label, int64_t end) {
  // Settled before the loop, which moves nextComment_ on. With comments, the blank line is asked
  // for here and !comments tells the label line so; otherwise it would come between the comments
  // and their label.
  const bool comments = nextComment_ < comments_.size() && comments_[nextComment_]->address < end;
  if (label != nullptr && comments) listing_.WriteBlankLineBeforeLabel(label->address);
  while (nextComment_ < comments_.size() && comments_[nextComment_]->address < end) {
    listing_.WriteCommentLine(comments_[nextComment_++]->text);
  }
  if (label != nullptr) {
    listing_.WriteNamedLabelLine(label->address, label->code, NameOf(*label), Comment(*label),
                                 !comments);
  }
}

std::string TraceWriter::TargetName(const OperandName& name, uint16_t value) const {
  switch (name.kind) {
    case NameKind::kGiven: return map_.givenNames()[static_cast<size_t>(name.index)];
    case NameKind::kRomRoutine: return std::string(RomRoutines[static_cast<size_t>(name.index)].name);
    case NameKind::kRomCall: return std::string(RomCallNames[static_cast<size_t>(name.index)]);
    case NameKind::kLabel:
    case NameKind::kData: return EntryNameText(name.kind, name.index);
    default: return HexText(value, true);
  }
}

// The constants the statement names, for the page's titles.
void TraceWriter::NoteConstants(const Instruction& instruction, const OperandNames& names) {
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const OperandName& name = names[i];
    if (name.kind == NameKind::kConstant) {
      const auto slot = static_cast<size_t>(name.index);
      // Grows as higher indexes turn up: index 5 first makes six slots, with 0 to 4 left unnamed.
      if (constantNamed_.size() <= slot) constantNamed_.resize(slot + 1, 0);
      constantNamed_[slot] = 1;
    }
  }
}

// Calls, relative calls and ROM calls, as the statement names their targets.
void TraceWriter::NoteCall(const Instruction& instruction, const OperandNames& names) {
  const Flow flow = instruction.flow;
  if (flow != Flow::kCalls && flow != Flow::kCallsIf && flow != Flow::kRomCall &&
      flow != Flow::kRelativeCall) {
    return;
  }
  // Takes the first operand that holds a target and returns, so one instruction gives at most one
  // call.
  for (unsigned i = 0; i < instruction.operandCount; ++i) {
    const Operand& operand = instruction.operands[i];
    const OperandName& name = names[i];
    IndexedCall call;
    call.from = instruction.address;
    call.target = operand.value;
    if (operand.kind == OperandKind::kRomCallNumber) {
      call.kind = CallKind::kRomCall;
      call.targetName = name.kind == NameKind::kRomCall ? TargetName(name, operand.value)
                                                        : HexText(operand.value, false);
    } else if (operand.kind == OperandKind::kAddress || operand.kind == OperandKind::kRelativeCall) {
      const bool label = name.kind == NameKind::kLabel || name.kind == NameKind::kData ||
                         name.kind == NameKind::kGiven;
      // A target with a label is in the program; an address with no name at all becomes kOther.
      // IndexedLabels counts only the kProgram ones as calls of a routine.
      call.kind = name.kind == NameKind::kRomRoutine ? CallKind::kRomRoutine
                  : label                            ? CallKind::kProgram
                                                     : CallKind::kOther;
      call.targetName = TargetName(name, static_cast<uint16_t>(operand.value));
    } else {
      continue;
    }
    calls_.push_back(std::move(call));
    return;
  }
}

// Makes the same choice as labelName in Names; the two must stay alike, or a label line and the
// operands that point to it would differ.
std::string TraceWriter::NameOf(const TraceLabel& label) const {
  if (label.given != TraceLabel::kNoGivenName) return map_.givenNames()[static_cast<size_t>(label.given)];
  return EntryNameText(label.code ? NameKind::kLabel : NameKind::kData, label.index);
}

// The code label at or before an address: the routine an instruction is in.
const TraceLabel* TraceWriter::RoutineOf(int64_t address) const {
  // Finds the first label past the address and steps back one: with labels at 0x8100 and 0x8140,
  // 0x813f belongs to the first and 0x8140 to the second. Before the first label there is none,
  // and the result is null.
  const auto it = std::upper_bound(codeLabels_.begin(), codeLabels_.end(), address,
                                   [](int64_t a, const TraceLabel* l) { return a < l->address; });
  return it == codeLabels_.begin() ? nullptr : *(it - 1);
}

std::string TraceWriter::Comment(const TraceLabel& label) const {
  if (label.unreached) return "nothing reaches this";
  // The referrers are sorted, so the routines come in order: a repeat is
  // the one before.
  std::vector<const TraceLabel*> routines;
  for (const int64_t from : label.referrers) {
    const TraceLabel* routine = RoutineOf(from);
    if (routine != nullptr && (routines.empty() || routines.back() != routine)) {
      routines.push_back(routine);
    }
  }
  // An entry that is also referred to gets its referrers; the word entry stands only when there
  // are none to name.
  if (routines.empty()) return label.entry ? "entry" : "";
  std::string comment = "from ";
  for (size_t i = 0; i < std::min(routines.size(), kNamedReferrers); ++i) {
    if (i != 0) comment += ", ";
    comment += NameOf(*routines[i]);
  }
  if (routines.size() > kNamedReferrers) {
    comment += " and " + std::to_string(routines.size() - kNamedReferrers) + " more";
  }
  return comment;
}

// A data stretch ends at the next code byte and at the ends of the map's
// blocks; a label inside it starts a statement of its own. The bytes of a
// data block of the map's are written by its type, the others by what
// they look like.
int64_t TraceWriter::WriteData(int64_t address) {
  const TraceLabel* label = map_.LabelAt(address);
  const MapBlock* block = map_.BlockAt(address);
  const bool blocks = !map_.blocks().empty();
  int64_t end = address + 1;
  // Blocks are compared by pointer, so two blocks that touch are kept apart even if their types
  // are equal; bytes outside blocks give null and stay together.
  while (end < map_.end() && map_.KindAt(end) == ByteKind::kData && map_.LabelAt(end) == nullptr &&
         (!blocks || map_.BlockAt(end) == block)) {
    ++end;
  }
  const bool typed = block != nullptr && block->type != BlockType::kCode;
  // What is known about the label's data holds for the first statement alone; after it the bytes
  // are judged anew.
  const DataShape shape = label != nullptr ? label->shape : DataShape::kUnknown;
  bool first = true;
  bool inTable = false;
  // A length string cut by the stretch's end must not carry its rest into the next stretch.
  stringLeft_ = 0;
  while (address < end) {
    DataStatement statement;
    if (typed) {
      statement = BlockData(address, end, block->type);
    } else if (const auto word = inTable ? WordTable(address, end, 1, false) : std::nullopt) {
      statement = *word;
    } else {
      statement = NextData(address, end, first ? shape : DataShape::kUnknown,
                           first && label != nullptr);
    }
    inTable = statement.text.starts_with(".dw");
    const auto length = static_cast<int64_t>(statement.length);
    WriteCommentsAndLabel(first ? label : nullptr, address + length);
    listing_.WriteDataStatement(address, BytesAt(address, statement.length), statement.text);
    if (keepIndex_) written_.push_back({address, length, statement.type, block != nullptr});
    address += length;
    first = false;
  }
  return end;
}

DataStatement TraceWriter::BlockData(int64_t address, int64_t end, BlockType type) {
  const size_t room = static_cast<size_t>(end - address);
  const auto text = [&](size_t length) {
    return DataStatement{length, DataStatementText(".db", StringItems(BytesAt(address, length))), type};
  };
  const auto bytes = [&](size_t length) {
    return DataStatement{length, DataStatementText(".db", HexByteItems(BytesAt(address, length))), type};
  };
  // The rest of a length string whose first line is written; it has no length byte of its own, so
  // it is taken before the type is looked at.
  if (stringLeft_ > 0) {
    const size_t length = std::min({room, kMaxStringLine, static_cast<size_t>(stringLeft_)});
    stringLeft_ -= static_cast<int64_t>(length);
    return text(length);
  }
  switch (type) {
    case BlockType::kWordData:
    case BlockType::kPointers: {
      if (room < 2) return bytes(room);
      const uint16_t word = static_cast<uint16_t>(ByteAt(address) | ByteAt(address + 1) << 8);
      // Only kPointers turns words into names; kWordData leaves the number even where a label
      // matches.
      const TraceLabel* label =
          type == BlockType::kPointers && labelsAreAddresses_ ? map_.LabelAt(word) : nullptr;
      const std::string item = label != nullptr ? NameOf(*label) : HexText(word, true);
      return {2, DataStatementText(".dw", item), type};
    }
    case BlockType::kText: return text(std::min(room, kMaxStringLine));
    case BlockType::kZeroString: {
      // The string and its zero on one line when the text fits one.
      const auto span = BytesAt(address, std::min(room, kMaxStringLine + 1));
      const auto zero = std::find(span.begin(), span.end(), uint8_t{0});
      if (zero != span.end()) return text(static_cast<size_t>(zero - span.begin()) + 1);
      return text(std::min(room, kMaxStringLine));
    }
    case BlockType::kLengthString: {
      const size_t length = ByteAt(address);
      // A length of 32 with 10 bytes left needs 33: stringLeft_ becomes 10 and the second call
      // takes the branch at the top, so it does not come back here. The length byte itself then
      // counts as text.
      if (length + 1 > room) {
        stringLeft_ = static_cast<int64_t>(room);  // a length past the block: the rest as text
        return BlockData(address, end, type);
      }
      const size_t shown = std::min(length, kMaxStringLine);
      std::string items = std::to_string(length);
      if (shown != 0) items.append(1, ',').append(StringItems(BytesAt(address + 1, shown)));
      // What did not fit the line is left for the next calls; zero ends the string. A length of 0
      // is written alone and takes one byte.
      stringLeft_ = static_cast<int64_t>(length - shown);
      return {shown + 1, DataStatementText(".db", items), type};
    }
    default: return bytes(std::min(room, kMaxDataRow));
  }
}

// Goes from the surest reading to the least: the shape of the label, a table, a string, and at
// last hex bytes. A shape that does not hold for the bytes falls through to the guesses.
DataStatement TraceWriter::NextData(int64_t address, int64_t end, DataShape shape,
                                    bool atLabel) const {
  const size_t room = static_cast<size_t>(end - address);
  if (shape == DataShape::kZeroString) {
    const auto bytes = BytesAt(address, room);
    const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    if (zero != bytes.end()) {
      const size_t length = static_cast<size_t>(zero - bytes.begin()) + 1;
      if (length <= kMaxStringLine) {
        return {length, DataStatementText(".db", StringItems(bytes.first(length))), BlockType::kZeroString};
      }
    }
  }
  if (shape == DataShape::kLengthString) {
    const size_t length = size_t{ByteAt(address)} + 1;
    if (length <= room && length <= kMaxStringLine + 1) {
      const auto bytes = BytesAt(address + 1, length - 1);
      std::string items = std::to_string(ByteAt(address));
      if (!bytes.empty()) items.append(1, ',').append(StringItems(bytes));
      return {length, DataStatementText(".db", items), BlockType::kLengthString};
    }
  }
  if (atLabel) {
    // A known table needs one word with a label of either kind; a guessed one needs two in a row,
    // both of code.
    const bool known = shape == DataShape::kWordTable;
    if (auto table = WordTable(address, end, known ? 1 : 2, !known)) return *table;
  }
  if (auto table = WordTable(address, end, kMinUnnamedTable, false)) return *table;
  // Tried before the plain string, since a length byte of 32 or more could pass as its first
  // character.
  if (atLabel) {
    if (auto text = GuessedLengthString(address, end)) return *text;
  }
  if (auto text = GuessedString(address, end, atLabel)) return *text;
  size_t length = 0;
  while (length < std::min(room, kMaxDataRow)) {
    // Ends the hex row where a string begins, so the string gets its own statement. The test on
    // length keeps the row from being empty.
    if (length > 0 && GuessedString(address + static_cast<int64_t>(length), end, false)) break;
    ++length;
  }
  return {length, DataStatementText(".db", HexByteItems(BytesAt(address, length)))};
}

// The first word of a table of at least `words` words, each the address
// of a traced instruction's label.
std::optional<DataStatement> TraceWriter::WordTable(int64_t address, int64_t end, int words,
                                                    bool codeOnly) const {
  // With a start offset a label is not the address it stands for.
  if (!labelsAreAddresses_) return std::nullopt;
  const auto labelAt = [&](int64_t a) -> const TraceLabel* {
    if (a + 2 > end) return nullptr;
    const uint16_t word = static_cast<uint16_t>(ByteAt(a) | ByteAt(a + 1) << 8);
    const TraceLabel* label = map_.LabelAt(word);
    return label != nullptr && (label->code || !codeOnly) ? label : nullptr;
  };
  // The later words are only tested; the first is the one returned, and WriteData asks again for
  // the next line.
  for (int i = 1; i < words; ++i) {
    if (labelAt(address + 2 * i) == nullptr) return std::nullopt;
  }
  const TraceLabel* first = labelAt(address);
  if (first == nullptr) return std::nullopt;
  return DataStatement{2, DataStatementText(".dw", NameOf(*first)), BlockType::kPointers};
}

// At a label: a length byte of at least kMinGuessedString and as many bytes
// of 32-126 behind it.
std::optional<DataStatement> TraceWriter::GuessedLengthString(int64_t address, int64_t end) const {
  const size_t length = ByteAt(address);
  if (length < kMinGuessedString || length > kMaxStringLine ||
      address + 1 + static_cast<int64_t>(length) > end) {
    return std::nullopt;
  }
  const auto text = BytesAt(address + 1, length);
  if (!std::all_of(text.begin(), text.end(), [](uint8_t b) { return b >= 32 && b <= 126; })) {
    return std::nullopt;
  }
  std::string items = std::to_string(length);
  items.append(1, ',').append(StringItems(text));
  return DataStatement{length + 1, DataStatementText(".db", items), BlockType::kLengthString};
}

// Bytes of 32-126 and a zero, at least kMinGuessedString of them; at a
// label, also shorter ones and bytes above 126, if 3 in 4 are 32-126.
std::optional<DataStatement> TraceWriter::GuessedString(int64_t address, int64_t end,
                                                        bool atLabel) const {
  size_t length = 0;
  size_t printable = 0;
  while (address + static_cast<int64_t>(length) < end && length < kMaxStringLine) {
    const uint8_t byte = ByteAt(address + static_cast<int64_t>(length));
    const bool text = byte >= 32 && byte <= 126;
    // 127 and up is let through at a label; bytes below 32 end the count anywhere.
    if (!text && !(atLabel && byte > 126)) break;
    printable += text ? 1 : 0;
    ++length;
  }
  if (address + static_cast<int64_t>(length) >= end ||
      ByteAt(address + static_cast<int64_t>(length)) != 0) {
    return std::nullopt;
  }
  const bool guessed = printable == length && length >= kMinGuessedString;
  // Compared by products to avoid fractions: 3 of 4 passes (12 and 12), 2 of 3 does not (8 and 9).
  const bool named = atLabel && length >= 2 && printable * 4 >= length * 3;
  if (!guessed && !named) return std::nullopt;
  return DataStatement{length + 1, DataStatementText(".db", StringItems(BytesAt(address, length + 1))),
                       BlockType::kZeroString};
}

// Calls and data runs were noted only with keepIndex_ set, so without it these parts hold just
// what the map gives.
void TraceWriter::FillIndex(ListingIndex& index) const {
  index.traced = !map_.linear();
  index.labels = IndexedLabels();
  index.calls = IndexedCalls();
  index.dataBlocks = IndexedBlocks();
  for (size_t i = 0; i < constantNamed_.size(); ++i) {
    if (constantNamed_[i] == 0) continue;
    const auto number = static_cast<int32_t>(i);
    index.constants.push_back(
        {EntryNameText(NameKind::kConstant, number), symbols_.constants().value(number)});
  }
}

std::vector<IndexedLabel> TraceWriter::IndexedLabels() const {
  std::vector<int64_t> called;
  for (const IndexedCall& call : calls_) {
    // Only calls to the program's own labels make a routine; the list is sorted for the
    // binary_search below.
    if (call.kind == CallKind::kProgram) called.push_back(call.target);
  }
  std::sort(called.begin(), called.end());
  std::vector<IndexedLabel> labels;
  for (const TraceLabel& label : map_.labels()) {
    IndexedLabel indexed;
    indexed.address = label.address;
    indexed.name = NameOf(label);
    indexed.code = label.code;
    indexed.given = label.given != TraceLabel::kNoGivenName;
    // A routine starts where control comes from elsewhere than a jump: an
    // entry, a call, a jump table's handler, or code that nothing reaches.
    indexed.routine = label.entry || label.handler || label.unreached ||
                      std::binary_search(called.begin(), called.end(), label.address);
    indexed.referrers = label.referrers;
    // Words of tables that point to the label count as referrers too; they are put behind the
    // others, so the list is sorted again.
    const std::vector<int64_t> words = map_.TableReferrersOf(label.address);
    indexed.referrers.insert(indexed.referrers.end(), words.begin(), words.end());
    std::sort(indexed.referrers.begin(), indexed.referrers.end());
    labels.push_back(std::move(indexed));
  }
  return labels;
}

// The calls, and the jumps through tables to their handlers, in address
// order.
std::vector<IndexedCall> TraceWriter::IndexedCalls() const {
  std::vector<IndexedCall> calls = calls_;
  for (const auto& [jump, handler] : map_.tableJumps()) {
    const TraceLabel* label = map_.LabelAt(handler);
    if (label != nullptr) calls.push_back({jump, handler, CallKind::kTable, NameOf(*label)});
  }
  std::stable_sort(calls.begin(), calls.end(),
                   [](const IndexedCall& a, const IndexedCall& b) { return a.from < b.from; });
  return calls;
}

// The runs of one kind of data statement between labels, outside the
// map's blocks; the map's blocks as it gave them.
std::vector<IndexedBlock> TraceWriter::IndexedBlocks() const {
  std::vector<IndexedBlock> blocks;
  for (const WrittenData& data : written_) {
    if (data.inBlock) continue;
    IndexedBlock* run = blocks.empty() ? nullptr : &blocks.back();
    // A gap, another type or a label starts a new run. It begins empty and is stretched to the end
    // of each statement: rows of 8 at 0x8200 and 0x8208 give 0x8200 to 0x8210, the end not
    // included.
    if (run == nullptr || run->end != data.address || run->type != data.type ||
        map_.LabelAt(data.address) != nullptr) {
      blocks.push_back({data.address, data.address, data.type, false, {}, false, false});
      // push_back may move the blocks, so the pointer is taken again.
      run = &blocks.back();
    }
    run->end = data.address + data.length;
  }
  for (const MapBlock& block : map_.blocks()) {
    blocks.push_back(
        {block.first, block.end, block.type, true, block.name, block.labeled, block.lastGiven});
  }
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const IndexedBlock& a, const IndexedBlock& b) { return a.first < b.first; });
  return blocks;
}

}  // namespace velkor
