/*
 * Turns the default rows into the lookups that decoding reads, and stops the build when the rows
 * break the rules behind them. A first byte picks an entry of FirstByteEntries; a prefix's entry
 * holds a slot, which with the second byte picks an entry of SecondByteEntries. After DD CB or FD
 * CB the fourth byte picks one of the separate indexed bit forms. Row numbers in the entries are
 * positions in kRows, whose order InstructionForms keeps.
 */
#include "velkor/isa/instruction_table.hpp"

#include <utility>

#include "velkor/isa/default_instruction_rows.hpp"

namespace velkor {

namespace {

constexpr const std::array<InstructionForm, kFormCount>& kRows = kDefaultRows;

// The default table's lengths also follow from the template text alone
// (LengthByRule), as its rows were written down.
constexpr bool RowsAreWellFormedByTheRule() {
  for (const auto& row : kRows) {
    // For a prefix row with second byte FF, RowIsWellFormed counts two opcode bytes and
    // LengthByRule one, so no such row can pass. Below, a second opcode of FF therefore means a
    // one-byte opcode.
    if (!RowIsWellFormed(row) || row.length != LengthByRule(row.secondOpcode, row.operandTemplate)) {
      return false;
    }
  }
  return true;
}

constexpr int CountRows(int opcode) {
  int n = 0;
  for (const auto& row : kRows) {
    const bool prefixed = row.secondOpcode != kNoSecondByte;
    if (opcode < 0 ? !prefixed : (prefixed && row.opcode == opcode)) ++n;
  }
  return n;
}

static_assert(RowsAreSorted(kRows), "rows must be strictly sorted by (opcode, second opcode)");
static_assert(RowsAreWellFormedByTheRule(),
              "lengths follow the templates, which fit their widths and name known fields");
// The groups add up to kFormCount. Of the 252 first bytes that are no prefix, 251 have a row; the
// other keeps length 0, a data byte.
static_assert(CountRows(-1) == 251 && CountRows(0xCB) == 69 && CountRows(0xDD) == 25 &&
                  CountRows(0xED) == 43 && CountRows(0xFD) == 6,
              "group sizes");

constexpr std::array<FormSpan, 256> BuildIndex() {
  std::array<FormSpan, 256> index{};
  for (size_t i = 0; i < kRows.size(); ++i) {
    FormSpan& span = index[kRows[i].opcode];
    // Equal ends mean no row yet. One span per byte works because the sorting keeps an opcode's
    // rows together.
    if (span.first == span.last) span.first = static_cast<uint16_t>(i);
    span.last = static_cast<uint16_t>(i + 1);
  }
  return index;
}

constexpr int PrefixSlot(uint8_t prefix) {
  switch (prefix) {
    case 0xCB: return 0;
    case 0xDD: return 1;
    case 0xED: return 2;
    case 0xFD: return 3;
    default: return -1;
  }
}

// For each prefix, second byte -> row index + 1 (0: no row): one load in
// place of a search among the prefix's rows.
using SecondByteIndex = std::array<std::array<uint16_t, 256>, 4>;

constexpr SecondByteIndex BuildSecondByteIndex() {
  SecondByteIndex index{};
  for (size_t i = 0; i < kRows.size(); ++i) {
    const int slot = PrefixSlot(kRows[i].opcode);
    if (slot < 0) continue;
    index[static_cast<size_t>(slot)][kRows[i].secondOpcode] = static_cast<uint16_t>(i + 1);
  }
  return index;
}

constexpr SecondByteIndex kSecondByteIndex = BuildSecondByteIndex();

constexpr FormEntry EntryOfRow(size_t i) {
  const InstructionForm& row = kRows[i];
  uint8_t flags = row.namesOperands ? FormEntry::kNamesOperands : 0;
  if (row.isIndexedBit()) flags |= FormEntry::kIndexedBit;
  // The fourth byte decides an indexed bit operation's text, so its row never gets kTextOnly.
  if (row.textOnly && !row.isIndexedBit()) flags |= FormEntry::kTextOnly;
  return {static_cast<uint16_t>(i), row.length, flags};
}

constexpr std::array<FormEntry, 256> BuildFirstByteEntries() {
  std::array<FormEntry, 256> entries{};
  const std::array<FormSpan, 256> index = BuildIndex();
  for (size_t b = 0; b < 256; ++b) {
    const FormSpan span = index[b];
    if (span.first == span.last) continue;
    const int slot = PrefixSlot(static_cast<uint8_t>(b));
    if (kRows[span.first].secondOpcode == kNoSecondByte) {
      entries[b] = EntryOfRow(span.first);
    } else if (slot >= 0) {
      // Length 0 also marks a data byte, so kPrefix must be tested before the length. ED stores
      // slot 2 here.
      entries[b] = {static_cast<uint16_t>(slot), 0, FormEntry::kPrefix};
    }
  }
  return entries;
}

constexpr std::array<std::array<FormEntry, 256>, 4> BuildSecondByteEntries() {
  std::array<std::array<FormEntry, 256>, 4> entries{};
  for (size_t slot = 0; slot < 4; ++slot) {
    for (size_t second = 0; second < 256; ++second) {
      const uint16_t row = kSecondByteIndex[slot][second];
      if (row != 0) entries[slot][second] = EntryOfRow(row - 1u);
    }
  }
  return entries;
}


// The indexed bit operations, by prefix and bits 7-3 of the fourth byte
// (bits 2-0 are 6). Bits 7-6 choose BIT, RES or SET with the bit number of
// bits 5-3; when they are 0, bits 5-3 choose the rotation or shift.
constexpr std::string_view kBitOperations[] = {"", "BIT", "RES", "SET"};
constexpr std::string_view kShifts[] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "", "SRL"};
constexpr std::string_view kIndexedTemplates[2][9] = {
    {"0,(IX+#B)#X", "1,(IX+#B)#X", "2,(IX+#B)#X", "3,(IX+#B)#X", "4,(IX+#B)#X", "5,(IX+#B)#X",
     "6,(IX+#B)#X", "7,(IX+#B)#X", "(IX+#B)#X"},
    {"0,(IY+#B)#X", "1,(IY+#B)#X", "2,(IY+#B)#X", "3,(IY+#B)#X", "4,(IY+#B)#X", "5,(IY+#B)#X",
     "6,(IY+#B)#X", "7,(IY+#B)#X", "(IY+#B)#X"},
};

// Length 2 covers just the prefix and CB. It serves FD as well, though its opcode says DD.
constexpr InstructionForm kUnnamedIndexedBit(0xDD, 0xCB, 2, "!!!!!", "!!!!!");

// The group is the fourth byte shifted right by 3. For 46 it is 8: operation 1, bit 0, so BIT 0;
// for 36 it is 6, an empty shift name, so the unnamed form.
constexpr InstructionForm IndexedForm(int prefixSlot, int group) {
  const uint8_t prefix = prefixSlot == 0 ? 0xDD : 0xFD;
  const int operation = group >> 3;
  const int bit = group & 7;
  if (operation != 0) {
    return {prefix, 0xCB, 4, kBitOperations[operation], kIndexedTemplates[prefixSlot][bit]};
  }
  if (kShifts[bit].empty()) return kUnnamedIndexedBit;
  return {prefix, 0xCB, 4, kShifts[bit], kIndexedTemplates[prefixSlot][8]};
}

template <size_t... I>
constexpr std::array<InstructionForm, sizeof...(I)> BuildIndexedForms(std::index_sequence<I...>) {
  // InstructionForm has no default constructor, so the array is filled by expansion, not by a
  // loop: 0-31 for IX, 32-63 for IY.
  return {IndexedForm(static_cast<int>(I / 32), static_cast<int>(I % 32))...};
}

constexpr auto kIndexedForms = BuildIndexedForms(std::make_index_sequence<64>());

}  // namespace

const std::array<InstructionForm, kFormCount> InstructionForms = kRows;
const std::array<FormSpan, 256> FormsByFirstByte = BuildIndex();
const std::array<FormEntry, 256> FirstByteEntries = BuildFirstByteEntries();
const std::array<std::array<FormEntry, 256>, 4> SecondByteEntries = BuildSecondByteEntries();

const InstructionForm& IndexedBitForm(uint8_t prefix, uint8_t fourth) {
  if ((fourth & 7) != 6) return kUnnamedIndexedBit;
  // Any prefix but DD counts as FD. FD with fourth byte CE gives 32 + 25 = 57, SET 1 on IY.
  const size_t slot = prefix == 0xDD ? 0 : 1;
  return kIndexedForms[slot * 32 + (fourth >> 3)];
}

}  // namespace velkor
