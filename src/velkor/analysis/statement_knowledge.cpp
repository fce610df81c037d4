/*
 * Checks what the user's map says about single statements (constants, fields, operand lines,
 * notes) against the traced program and turns it into tables that are searched by address.
 * Constants and fields are taken first, then the word items among the data, then operand lines and
 * notes; the first entry that does not fit ends the work with an error text, and no text means
 * success. Items, notes and comments in data also leave row breaks. The lookups and SplitDataRows
 * search by halving, so they need the order that a successful preparation leaves, and
 * SplitDataRows then cuts the data statements at those breaks.
 */
#include "velkor/analysis/statement_knowledge.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "velkor/core/text.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

// Kinds whose value is held and checked as one byte: two hex digits, eight binary ones. A relative
// target is left out although its code is one byte, because its value is compared and written as a
// 16-bit address.
bool IsByteKind(OperandKind kind) {
  return kind == OperandKind::kByte || kind == OperandKind::kPort ||
         kind == OperandKind::kDisplacement;
}

// The operands an operand line can write: numbers, addresses and targets
// (a ROM call's number is written by its name).
bool IsNumeric(OperandKind kind) {
  return IsByteKind(kind) || kind == OperandKind::kWord || kind == OperandKind::kAddress ||
         kind == OperandKind::kRelativeTarget || kind == OperandKind::kRelativeCall;
}

// "$0123", "-$02": a value in hex with at least `digits` digits.
std::string ValueText(int64_t value, int digits) {
  const bool negative = value < 0;
  const auto magnitude = static_cast<uint64_t>(negative ? -value : value);
  return std::string(negative ? "-$" : "$") + HexAtLeast(magnitude, digits);
}

// Every name an expression can use: the map's names, block labels and
// constants, the TI-85's and the listing's own labels (Label3, Data0).
std::map<std::string, int64_t, std::less<>> ExpressionNameValues(const ProgramMap& map,
                                                                 const TraceMap& trace) {
  // emplace keeps the first value of a name, so the order of these loops is the precedence: the
  // TI-85's names, then the map's names, block labels and constants, and last the listing's
  // numbered labels. Moving a loop changes which value an expression gets for a name that occurs
  // twice.
  std::map<std::string, int64_t, std::less<>> values;
  for (const NamedAddress& row : RamNames) values.emplace(row.name, row.address);
  for (const NamedAddress& row : RomRoutines) values.emplace(row.name, row.address);
  for (const NamedByte& row : KeyCodes) values.emplace(row.name, row.value);
  for (const NamedByte& row : FlagBytes) values.emplace(row.name, row.value);
  for (const SystemFlag& row : SystemFlags) values.emplace(row.name, row.bit);
  for (const MapName& name : map.names) values.emplace(name.name, name.address);
  for (const MapBlock& block : map.blocks) {
    for (const BlockLabel& label : BlockLabels(block)) values.emplace(label.name, label.address);
  }
  for (const MapConstant& constant : map.annotations.constants) {
    values.emplace(constant.name, constant.value);
  }
  for (const TraceLabel& label : trace.labels()) {
    // A label with a given name, or without an index, gets no numbered name here, so an expression
    // cannot reach it as LabelN or DataN.
    if (label.given != TraceLabel::kNoGivenName || label.index == TraceLabel::kNoIndex) continue;
    values.emplace((label.code ? "Label" : "Data") + std::to_string(label.index), label.address);
  }
  return values;
}

// The operand as a number in the base; or why it cannot be.
std::optional<std::string> BaseText(OperandBase base, int64_t value, bool word, bool signedByte,
                                    std::string& text) {
  // The returned text is the error; without one, the result is in `text`. An expression leaves
  // `text` as it was, since ItemText deals with expressions before it calls this.
  switch (base) {
    case OperandBase::kCharacter:
      // The character goes between single quotes with no escape, so the quote and the backslash
      // are refused as well as values outside $20-$7E. A word passes too when its whole value is
      // in that range: $0041 becomes 'A'.
      if (value < ' ' || value > '~' || value == '\'' || value == '\\') {
        return ValueText(value, word ? 4 : 2) + " is no printable character (other than ' and \\)";
      }
      text = std::string("'") + static_cast<char>(value) + "'";
      return std::nullopt;
    case OperandBase::kBinary:
      text = "%";
      for (int bit = word ? 15 : 7; bit >= 0; --bit) text += (value >> bit & 1) != 0 ? '1' : '0';
      return std::nullopt;
    case OperandBase::kDecimal:
      // ItemText asks for the sign only for a displacement: $FE becomes 254 - 256 = -2 there, and
      // 254 for any other byte. Hex keeps the unsigned form.
      text = std::to_string(signedByte && value >= 0x80 ? value - 0x100 : value);
      return std::nullopt;
    case OperandBase::kHex: text = ValueText(value, word ? 4 : 2); return std::nullopt;
    case OperandBase::kExpression: break;
  }
  return std::nullopt;
}

// The bit that BIT, SET or RES takes: bits 3-5 of its operation byte.
std::optional<uint8_t> BitNumber(const Instruction& instruction) {
  const InstructionForm& form = *instruction.form;
  if (form.writtenAsBytes || (form.mnemonic != "BIT" && form.mnemonic != "SET" && form.mnemonic != "RES")) {
    return std::nullopt;
  }
  // With an index prefix the bytes are prefix, $CB, displacement, operation, so the operation is
  // the fourth; without one it follows $CB directly.
  const uint8_t operation = form.isIndexedBit() ? instruction.bytes[3] : instruction.bytes[1];
  // For $5E, BIT 3,(HL), the shift gives $0B and the mask leaves 3.
  return static_cast<uint8_t>(operation >> 3 & 7);
}

// Does the work of one PrepareStatementKnowledge call and writes straight into the caller's
// knowledge. The references must outlive it. Names are gathered at construction, so each
// expression sees the same set, whichever map line it stands on.
class Preparer {
 public:
  Preparer(const ProgramMap& map, const TraceMap& trace, const DataShapes& shapes,
           std::span<const uint8_t> bytes, StatementKnowledge& knowledge)
      : map_(map), trace_(trace), shapes_(shapes), bytes_(bytes), knowledge_(knowledge),
        names_(ExpressionNameValues(map, trace)) {}

  std::optional<std::string> Prepare() {
    const MapAnnotations& annotations = map_.annotations;
    for (const MapConstant& constant : annotations.constants) {
      knowledge_.constants.push_back({constant.name, static_cast<uint16_t>(constant.value)});
    }
    for (const MapFields& fields : annotations.fields) {
      if (auto error = TakeFields(fields)) return Where(fields.origin) + *error;
    }
    // Must come before the operand lines are taken: TakeDataOperand asks wordItems_ whether an
    // address holds a word or a byte.
    if (auto error = FindWordItems()) return error;
    // The first operand line for each address. A later line with the same items is skipped, so a
    // map read twice does no harm; one with other items is an error that names the place of the
    // first.
    std::map<int64_t, const MapOperand*> given;
    for (const MapOperand& operand : annotations.operands) {
      const auto [it, added] = given.emplace(operand.address, &operand);
      if (!added) {
        if (SameItems(*it->second, operand)) continue;
        return Where(operand.origin) + "operand at " + Hex(operand.address) +
               ": already given (" + it->second->origin.file + ":" +
               std::to_string(it->second->origin.line) + ")";
      }
      if (auto error = TakeOperand(operand)) {
        return Where(operand.origin) + "operand at " + Hex(operand.address) + ": " + *error;
      }
    }
    for (const MapNote& note : annotations.notes) {
      if (auto error = TakeNote(note)) return Where(note.origin) + *error;
    }
    // notes_ is ordered by address, so this table needs no sort for NoteAt. The texts are moved
    // out, which leaves notes_ of no further use.
    for (auto& [address, text] : notes_) knowledge_.notes.push_back({address, std::move(text)});
    // A comment adds nothing here but a row break, so that a data row starts at the address it
    // belongs to.
    for (const MapComment& comment : map_.comments) Break(comment.address);
    // Operand lines come in the order of the map, but the lookups halve the tables by address.
    std::ranges::sort(knowledge_.operandTexts, {}, &GivenOperandTexts::address);
    std::ranges::sort(knowledge_.dataItems, {}, &DataItemText::address);
    std::vector<int64_t>& breaks = knowledge_.rowBreaks;
    std::ranges::sort(breaks);
    // Neighbouring items give the same break twice, one as its end and one as its start.
    // SplitDataRows would make an empty part of a repeated break, so each may be kept only once.
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return std::nullopt;
  }

 private:
  static std::string Hex(int64_t address) { return ValueText(address, 4); }

  // Compares base and expression text, not values: `A+1` and `1+A` count as different even though
  // they give the same number.
  static bool SameItems(const MapOperand& a, const MapOperand& b) {
    if (a.items.size() != b.items.size()) return false;
    for (size_t i = 0; i < a.items.size(); ++i) {
      if (a.items[i].base != b.items[i].base ||
          a.items[i].expression.text != b.items[i].expression.text) {
        return false;
      }
    }
    return true;
  }

  // The end is exclusive: the address just behind the last byte is outside.
  bool Inside(int64_t address) const { return address >= trace_.base() && address < trace_.end(); }

  std::string Outside(int64_t address) const {
    std::string message = MapAddressText(address) + " is outside the program ";
    if (trace_.end() > trace_.base()) {
      return message + "(" + MapAddressText(trace_.base()) + "-" + MapAddressText(trace_.end() - 1) + ")";
    }
    return message + "(which has no bytes)";
  }

  // The start of the instruction that the address lies in.
  int64_t InstructionStart(int64_t address) const {
    while (address > trace_.base() && trace_.KindAt(address) == ByteKind::kCodeContinuation) --address;
    return address;
  }

  // Takes breaks in data only and drops the others without an error, so callers may pass the
  // address of an instruction or the program's end. The list stays unsorted, with repeats, until
  // Prepare finishes it.
  void Break(int64_t address) {
    if (Inside(address) && trace_.KindAt(address) == ByteKind::kData) {
      knowledge_.rowBreaks.push_back(address);
    }
  }

  // The data addresses of operand lines where a statement of one word starts.
  std::optional<std::string> FindWordItems() {
    std::set<int64_t> wanted;
    for (const MapOperand& operand : map_.annotations.operands) {
      if (Inside(operand.address) && trace_.KindAt(operand.address) == ByteKind::kData) {
        wanted.insert(operand.address);
      }
    }
    // Without an operand line on data there is nothing to classify, and the walk over the whole
    // program is saved.
    if (wanted.empty()) return std::nullopt;
    std::vector<DataStatement> statements;
    int64_t address = trace_.base();
    while (address < trace_.end()) {
      if (trace_.KindAt(address) != ByteKind::kData) {
        address += trace_.KindAt(address) == ByteKind::kCodeStart ? trace_.InstructionAt(address).length : 1;
        continue;
      }
      const DataStretch stretch = shapes_.StretchAt(address);
      // The first wanted address at or after the stretch's start; if it lies beyond the end, the
      // stretch's statements need not be worked out.
      const auto first = wanted.lower_bound(stretch.address);
      if (first != wanted.end() && *first < stretch.end) {
        shapes_.Statements(stretch, statements);
        for (const DataStatement& statement : statements) {
          // Only the first byte of a word counts. An operand line on its second byte is taken as a
          // byte item unless WordWanted finds a word there, and its break then cuts the word.
          if (statement.form == DataForm::kWord && wanted.contains(statement.address)) {
            wordItems_.insert(statement.address);
          }
        }
      }
      // Goes at least one byte on, so the walk ends even if a stretch does not reach past the
      // address.
      address = std::max(stretch.end, address + 1);
    }
    return std::nullopt;
  }

  // A name that is not in names_ is handed to the evaluator as no value; the evaluator's error
  // text then reaches the user through ItemText.
  ExpressionValue Evaluate(const MapOperandItem& item) const {
    return EvaluateOperandExpression(item.expression, [&](std::string_view name) {
      const auto it = names_.find(name);
      return it == names_.end() ? std::nullopt : std::optional<int64_t>(it->second);
    });
  }

  // The item's text for the operand of `value`; or why it does not fit.
  std::optional<std::string> ItemText(const MapOperandItem& item, int64_t value, OperandKind kind,
                                      std::string& text) const {
    const bool byte = IsByteKind(kind);
    if (item.base != OperandBase::kExpression) {
      // A relative target is the listing's address: written in hex, as velkor-asm maps it.
      const bool relative = kind == OperandKind::kRelativeTarget || kind == OperandKind::kRelativeCall;
      // The value of a relative operand is the address it goes to, so hex is written with four
      // digits.
      if (relative && item.base != OperandBase::kHex) {
        return std::string("a relative jump's or call's target takes no base but hex");
      }
      return BaseText(item.base, value, !byte, kind == OperandKind::kDisplacement, text);
    }
    const ExpressionValue result = Evaluate(item);
    const std::string& written = item.expression.text;
    if (!result.value) return written + ": " + result.error;
    // Both the signed and the unsigned spelling of an operand fit: for the byte $FE, 254 and -2
    // are the same after masking. The range check is needed as well, since masking alone would let
    // $1FE pass for $FE.
    const int64_t mask = byte ? 0xFF : 0xFFFF;
    const int64_t lowest = byte ? -0x80 : -0x8000;
    const int64_t got = *result.value;
    if (got < lowest || got > mask || (got & mask) != value) {
      // A result too large for two digits is shown with four, even for a byte operand: 300 reads
      // as $012C.
      const bool wide = !byte || got > 0xFF || got < -0xFF;
      return written + " is " + ValueText(got, wide ? 4 : 2) + ", the operand is " +
             ValueText(value, byte ? 2 : 4);
    }
    // The user's own spelling goes into the listing, not the number it gives.
    text = written;
    return std::nullopt;
  }

  // The place is checked before the items: outside the program, inside an instruction, data, then
  // code. Only an address where an instruction starts may go on to InstructionAt.
  std::optional<std::string> TakeOperand(const MapOperand& operand) {
    const int64_t address = operand.address;
    if (!Inside(address)) return Outside(address);
    const ByteKind kind = trace_.KindAt(address);
    if (kind == ByteKind::kCodeContinuation) {
      return "inside the instruction at " + Hex(InstructionStart(address));
    }
    if (kind == ByteKind::kData) return TakeDataOperand(operand);
    const Instruction& instruction = trace_.InstructionAt(address);
    // The numbers in the order written: a bit operation's bit first (as
    // kBit), then the operands.
    constexpr unsigned kBit = kMaxOperands;
    std::vector<unsigned> numeric;
    const std::optional<uint8_t> bit = BitNumber(instruction);
    if (bit) numeric.push_back(kBit);
    for (unsigned i = 0; i < instruction.operandCount; ++i) {
      if (IsNumeric(instruction.operands[i].kind)) numeric.push_back(i);
    }
    if (numeric.empty()) return std::string("the statement there has no numeric operand");
    if (instruction.form->writtenAsBytes) return std::string("the statement there is written as bytes");
    if (operand.items.size() > numeric.size()) {
      return std::to_string(operand.items.size()) + " operands given, the statement has one";
    }
    // One item for two numbers writes the one that is no displacement: the
    // n of LD (IX+d),n, the bit of BIT b,(IX+d).
    if (operand.items.size() < numeric.size()) {
      // One item for LD (IX+5),$20 leaves only the index of $20 in the list; one item for BIT
      // 3,(IX+5) leaves only kBit. To name the displacement, both items must be given.
      std::erase_if(numeric, [&](unsigned i) {
        return i != kBit && instruction.operands[i].kind == OperandKind::kDisplacement;
      });
    }
    GivenOperandTexts texts;
    texts.address = address;
    for (size_t k = 0; k < operand.items.size(); ++k) {
      // The k-th item belongs to the k-th number left, but its text is stored under the operand's
      // own index, which stays right when a displacement before it was dropped.
      const unsigned i = numeric[k];
      const bool isBit = i == kBit;
      const int64_t value = isBit ? *bit : instruction.operands[i].value;
      const OperandKind kind = isBit ? OperandKind::kByte : instruction.operands[i].kind;
      // kBit is one past the last operand index, so it must never index texts.texts or the
      // operands; the bit has a text of its own and is checked as a byte.
      if (auto error = ItemText(operand.items[k], value, kind, isBit ? texts.bit : texts.texts[i])) {
        return error;
      }
    }
    // Reached only when every item fits, so no instruction is kept with half of its texts.
    knowledge_.operandTexts.push_back(std::move(texts));
    return std::nullopt;
  }

  // Whether an expression too wide for the byte at the address gives the
  // word there: data laid out as bytes then holds the word the user named
  // (a .dw of constants that the trace took for a row of bytes).
  bool WordWanted(const MapOperandItem& item, int64_t address) const {
    // A word needs a second byte that is inside the program and data too.
    if (item.base != OperandBase::kExpression || !Inside(address + 1) ||
        trace_.KindAt(address + 1) != ByteKind::kData) {
      return false;
    }
    const ExpressionValue result = Evaluate(item);
    // A value that fits a byte never makes a word: for the bytes $05 $00 the expression 5 names
    // the first byte alone.
    if (!result.value || (*result.value >= -0x80 && *result.value <= 0xFF)) return false;
    const auto at = static_cast<size_t>(address - trace_.base());
    // The low byte comes first: $34 $12 is the word for an expression of $1234, and $00 $FE for
    // one of -$0200.
    return *result.value >= -0x8000 && *result.value <= 0xFFFF &&
           (*result.value & 0xFFFF) == (bytes_[at] | bytes_[at + 1] << 8);
  }

  std::optional<std::string> TakeDataOperand(const MapOperand& operand) {
    const int64_t address = operand.address;
    if (operand.items.size() != 1) return std::string("a data item takes one operand");
    // Either the shapes already make a word here, or the expression's value shows that one is
    // meant. The choice sets the value compared, the digits written and the length of the item.
    const bool word = wordItems_.contains(address) || WordWanted(operand.items[0], address);
    const auto at = static_cast<size_t>(address - trace_.base());
    const int64_t value = word ? bytes_[at] | bytes_[at + 1] << 8 : bytes_[at];
    DataItemText item{address, word ? size_t{2} : size_t{1}, {}};
    if (auto error = ItemText(operand.items[0], value, word ? OperandKind::kWord : OperandKind::kByte,
                              item.text)) {
      return error;
    }
    // A break on both sides gives the item a statement of its own. A byte item at $8003 in a row
    // from $8000 to $8007 cuts it into parts of three, one and four bytes.
    Break(address);
    Break(address + static_cast<int64_t>(item.length));
    knowledge_.dataItems.push_back(std::move(item));
    return std::nullopt;
  }

  std::optional<std::string> TakeNote(const MapNote& note) {
    if (!Inside(note.address)) return Outside(note.address);
    Break(note.address);
    // A note on a later byte of an instruction moves to the instruction's start, where the listing
    // can show it. In data the address stays as it is, and the break makes a row start there.
    const int64_t statement = InstructionStart(note.address);
    // try_emplace leaves an earlier note in place, so a second one is joined to it: "X", then "Y",
    // gives "X; Y".
    const auto [it, added] = notes_.try_emplace(statement, note.text);
    if (!added) {
      // Given again the same (a map read twice), a note is kept once.
      const std::string joined = "; " + note.text;
      if (it->second == note.text || it->second.ends_with(joined)) return std::nullopt;
      it->second += joined;
    }
    return std::nullopt;
  }

  std::optional<std::string> TakeFields(const MapFields& fields) {
    const std::string range = "fields " + MapAddressText(fields.first) + "-" + MapAddressText(fields.end);
    if (!Inside(fields.first)) return range + ": " + Outside(fields.first);
    // The end is exclusive and may equal the program's end; the message therefore names the last
    // address of the range.
    if (fields.end > trace_.end()) return range + ": " + Outside(fields.end - 1);
    GivenFields given{fields.first, fields.end, fields.iy, {}};
    for (const std::string& name : fields.names) {
      // Only the map's own constants may name a field, not the other names that an expression can
      // use.
      const MapConstant* constant = map_.annotations.Constant(name);
      if (constant == nullptr) return range + ": " + name + " is no constant of the map's";
      // A field is matched by a one-byte displacement, so $FF is the highest value; the check also
      // keeps the cast below from cutting a larger one.
      if (constant->value > 0xFF) {
        return range + ": field " + name + " is " + ValueText(constant->value, 4) +
               ", past a displacement";
      }
      given.fields.emplace_back(static_cast<uint8_t>(constant->value), name);
    }
    const std::vector<int32_t>& uses = IndexUses(fields.iy);
    // The counts rise by one behind each instruction that uses the register, so a rise between the
    // two ends means one starts in the range. With a single use at $8004, the count is 0 there and
    // 1 at $8005: a range that ends at $8004 has none, one that ends at $8005 has it.
    const bool used = uses[At(fields.end)] > uses[At(fields.first)];
    if (!used) return range + ": no instruction there uses " + (fields.iy ? "(IY+d)" : "(IX+d)");
    knowledge_.fields.push_back(std::move(given));
    return std::nullopt;
  }

  // The address must not lie below the base, or the difference turns into a huge index.
  size_t At(int64_t address) const { return static_cast<size_t>(address - trace_.base()); }

  // For each address from the program's start, how many instructions
  // before it go through (IX+d), or (IY+d): counted once for all the
  // fields lines, each of which may span the program.
  const std::vector<int32_t>& IndexUses(bool iy) {
    std::vector<int32_t>& uses = indexUses_[iy ? 1 : 0];
    // A finished table has at least one entry, even for a program with no bytes, so an empty one
    // means not counted yet.
    if (!uses.empty()) return uses;
    const Register index = iy ? Register::kIY : Register::kIX;
    // One entry more than the program has bytes, so that an exclusive end can be looked up too.
    uses.assign(At(trace_.end()) + 1, 0);
    for (int64_t address = trace_.base(); address < trace_.end(); ++address) {
      bool through = false;
      if (trace_.KindAt(address) == ByteKind::kCodeStart) {
        const InstructionForm& form = *trace_.InstructionAt(address).form;
        for (unsigned r = 0; r < form.registerCount; ++r) {
          // Only a register written in parentheses counts; the index register used as a plain pair
          // says nothing of fields.
          through = through || (form.registers[r].name == index && form.registers[r].indirect);
        }
      }
      // Each byte has an entry, and those that start no such instruction copy the count, so a
      // range may begin or end inside an instruction.
      uses[At(address) + 1] = uses[At(address)] + (through ? 1 : 0);
    }
    return uses;
  }

  const ProgramMap& map_;
  const TraceMap& trace_;
  const DataShapes& shapes_;
  std::span<const uint8_t> bytes_;
  StatementKnowledge& knowledge_;
  std::map<std::string, int64_t, std::less<>> names_;
  // Addresses of operand lines where a word statement starts; filled by FindWordItems, read by
  // TakeDataOperand.
  std::set<int64_t> wordItems_;
  std::map<int64_t, std::string> notes_;  // by statement, the notes joined
  std::array<std::vector<int32_t>, 2> indexUses_;  // through IX, through IY
};

}  // namespace

// Finds an item only by its first byte: the second address of a word item gives null. The pointer
// goes into the vector and is lost when that changes.
const DataItemText* StatementKnowledge::DataItemAt(int64_t address) const {
  const auto it = std::lower_bound(dataItems.begin(), dataItems.end(), address,
                                   [](const DataItemText& d, int64_t a) { return d.address < a; });
  return it != dataItems.end() && it->address == address ? &*it : nullptr;
}

const GivenOperandTexts* StatementKnowledge::OperandTextsAt(int64_t address) const {
  const auto it = std::lower_bound(operandTexts.begin(), operandTexts.end(), address,
                                   [](const GivenOperandTexts& g, int64_t a) { return g.address < a; });
  return it != operandTexts.end() && it->address == address ? &*it : nullptr;
}

const StatementNote* StatementKnowledge::NoteAt(int64_t address) const {
  const auto it = std::lower_bound(notes.begin(), notes.end(), address,
                                   [](const StatementNote& n, int64_t a) { return n.address < a; });
  return it != notes.end() && it->address == address ? &*it : nullptr;
}

// Both ends are left out, since a break at a statement's start or just behind it cuts nothing. For
// $8000 to $8008, only breaks from $8001 to $8007 count.
bool StatementKnowledge::BreaksInside(int64_t first, int64_t end) const {
  const auto it = std::upper_bound(rowBreaks.begin(), rowBreaks.end(), first);
  return it != rowBreaks.end() && *it < end;
}

// After an error the knowledge may be partly filled and unsorted, so it must not be searched then.
std::optional<std::string> PrepareStatementKnowledge(const ProgramMap& map, const TraceMap& trace,
                                                     const DataShapes& shapes,
                                                     std::span<const uint8_t> bytes,
                                                     StatementKnowledge& knowledge) {
  return Preparer(map, trace, shapes, bytes, knowledge).Prepare();
}

// The parts cover the same bytes in the same order as the statements they replace, and each part
// starts as a copy of its statement with its own address and length.
void SplitDataRows(const StatementKnowledge& knowledge, std::vector<DataStatement>& statements) {
  std::vector<DataStatement> split;
  split.reserve(statements.size() + 2);
  for (const DataStatement& statement : statements) {
    const auto end = statement.address + static_cast<int64_t>(statement.length);
    if (!knowledge.BreaksInside(statement.address, end)) {
      split.push_back(statement);
      continue;
    }
    const auto from = std::upper_bound(knowledge.rowBreaks.begin(), knowledge.rowBreaks.end(),
                                       statement.address);
    int64_t start = statement.address;
    for (auto it = from; start < end; ++it) {
      // The last part ends at the statement's end. With breaks at $8003 and $8004, a statement
      // from $8000 to $8007 gives $8000-$8002, $8003 and $8004-$8007.
      const int64_t stop = it != knowledge.rowBreaks.end() && *it < end ? *it : end;
      DataStatement part = statement;
      part.address = start;
      part.length = static_cast<size_t>(stop - start);
      const auto offset = static_cast<size_t>(start - statement.address);
      switch (statement.form) {
        // Half a word cannot name a label, so the parts become plain bytes and lose the word's
        // label. A word item's own breaks stand before and behind it and do not bring it here.
        case DataForm::kWord:
          part.form = DataForm::kBytes;
          part.wordLabel = nullptr;
          break;
        // The length byte is at offset 0, so only the first part can keep this form; what follows
        // is text.
        case DataForm::kLengthPrefixed:
          if (offset != 0) part.form = DataForm::kText;
          break;
        // A record is textLength bytes of text, then other bytes. With three of text in five, a
        // break at offset 2 gives two bytes of text and a record with one text byte and two
        // others. A break at offset 3 gives three bytes of text and two plain bytes.
        case DataForm::kRecord:
          if (offset >= statement.textLength) {
            part.form = DataForm::kBytes;
          } else {
            part.textLength = std::min(statement.textLength - offset, part.length);
            if (part.textLength == part.length) part.form = DataForm::kText;
          }
          break;
        // The remaining forms can be cut anywhere and stay what they are.
        default: break;
      }
      split.push_back(part);
      start = stop;
    }
  }
  statements = std::move(split);
}

}  // namespace velkor
