/*
 * Turns addresses, codes and numbers into rows of fixed name tables; callers get a row index, not
 * a string, and an empty optional where nothing matches. RAM names are found by binary search in
 * an index that is sorted at compile time, the other tables by a linear scan, and ROM_CALL numbers
 * are rows already. Row positions therefore carry meaning: the areas point into the RAM names by
 * row, and the relative entries share their rows with the address table in another header. Static
 * assertions stop the build when those tables drift apart.
 */
#include "velkor/platform/ti85_names.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "velkor/platform/ti85_addresses.hpp"

namespace velkor {

const std::array<std::string_view, 8> PortNames = {
    "Video Buffer Offset",
    "Keypad",
    "Contrast",
    "ON Status, LCD Power",
    "Video Buffer Width, Mystery Speed Control?",
    "Memory Page",
    "Power Mode",
    "Link Port",
};

// The order is not by address: row 0 is 0x8C3C and row 4 is 0x8000. A row inserted in the middle
// shifts the later ones, and the rows in RamAreas must move with them. A name outside the address
// ranges tested by the inline FindRamName would not be found through it.
constexpr std::array<NamedAddress, 29> RamNames = {{
    {kProgramAddress, "PROGRAM_ADDR"}, {0x8C3E, "ROM_VERS"},     {0x8C3F, "ZSHELL_VER"},
    {0x8C40, "ZS_BITS"},      {0x8000, "KEY_0"},        {0x8001, "KEY_1"},
    {0x8002, "KEY_2"},        {0x8004, "KEY_STAT"},     {0x8006, "LAST_KEY"},
    {0x8007, "CONTRAST"},     {0x800C, "CURSOR_ROW"},   {0x800D, "CURSOR_COL"},
    {0x800E, "CURSOR_LET"},   {0x8080, "BUSY_COUNTER"}, {0x8081, "BUSY_BITMAP"},
    {0x80C6, "CURR_INPUT"},   {0x80CC, "BYTES_USED"},   {0x80DF, "TEXT_MEM"},
    {0x81BE, "CHECKSUM"},     {0x8333, "CURSOR_X"},     {0x8334, "CURSOR_Y"},
    {0x8346, "_IY_TABLE"},    {kGraphMemory, "GRAPH_MEM"}, {0x8A6B, "TEXT_MEM2"},
    {0x8B1B, "USER_MEM"},     {0x8B3A, "FIXED_POINT"},  {0x8BEB, "VAT_END"},
    {0xFA6F, "VAT_START"},    {kVideoMemory, "VIDEO_MEM"},
}};

// Each size counts bytes from the address in the named row. Row 17 is 0x80DF, so its 168 bytes end
// at 0x8186.
constexpr std::array<RamArea, 4> RamAreas = {{
    {17, 168},            // TEXT_MEM
    {22, kPictureBytes},  // GRAPH_MEM
    {23, 168},            // TEXT_MEM2
    {28, kPictureBytes},  // VIDEO_MEM
}};

// The codes have gaps, so a row is not its code: 0x09 stands in row 5.
constexpr std::array<NamedByte, 50> KeyCodes = {{
    {0x00, "K_NOKEY"},   {0x01, "K_DOWN"},    {0x02, "K_LEFT"},     {0x03, "K_RIGHT"},
    {0x04, "K_UP"},      {0x09, "K_ENTER"},   {0x0A, "K_PLUS"},     {0x0B, "K_MINUS"},
    {0x0C, "K_TIMES"},   {0x0D, "K_DIVIDE"},  {0x0E, "K_POWER"},    {0x0F, "K_CLEAR"},
    {0x11, "K_NEGATE"},  {0x12, "K_3"},       {0x13, "K_6"},        {0x14, "K_9"},
    {0x15, "K_RIGHTPAR"}, {0x16, "K_TAN"},    {0x17, "K_CUSTOM"},   {0x19, "K_POINT"},
    {0x1A, "K_2"},       {0x1B, "K_5"},       {0x1C, "K_8"},        {0x1D, "K_LEFTPAR"},
    {0x1E, "K_COS"},     {0x1F, "K_PRGM"},    {0x20, "K_DEL"},      {0x21, "K_0"},
    {0x22, "K_1"},       {0x23, "K_4"},       {0x24, "K_7"},        {0x25, "K_EE"},
    {0x26, "K_SIN"},     {0x27, "K_STAT"},    {0x28, "K_XVAR"},     {0x2A, "K_STO"},
    {0x2B, "K_COMMA"},   {0x2C, "K_SQUARE"},  {0x2D, "K_LN"},       {0x2E, "K_LOG"},
    {0x2F, "K_GRAPH"},   {0x30, "K_ALPHA"},   {0x31, "K_F5"},       {0x32, "K_F4"},
    {0x33, "K_F3"},      {0x34, "K_F2"},      {0x35, "K_F1"},       {0x36, "K_SECOND"},
    {0x37, "K_EXIT"},    {0x38, "K_MORE"},
}};

const std::array<NamedByte, 3> FlagBytes = {{
    {0x05, "textFlags"},
    {0x0C, "curFlags"},
    {0x0D, "appFlags"},
}};

// Bit numbers repeat between bytes (bit 2 occurs under all three offsets), so only offset and bit
// together identify a flag.
const std::array<SystemFlag, 7> SystemFlags = {{
    {0x05, 1, "textEraseBelow"},
    {0x05, 2, "textScrolled"},
    {0x05, 3, "textInverse"},
    {0x0C, 2, "curAble"},
    {0x0C, 3, "curOn"},
    {0x0D, 1, "appTextSave"},
    {0x0D, 2, "appAutoScroll"},
}};

namespace {

// The areas' rows name the areas, and their codes are in order.
constexpr bool AreasAndKeysInOrder() {
  constexpr std::string_view kAreas[] = {"TEXT_MEM", "GRAPH_MEM", "TEXT_MEM2", "VIDEO_MEM"};
  for (size_t i = 0; i < RamAreas.size(); ++i) {
    if (RamNames[RamAreas[i].row].name != kAreas[i]) return false;
  }
  // Starting at 1 gives each code a predecessor to compare with; the >= rejects duplicates as well
  // as a wrong order.
  for (size_t i = 1; i < KeyCodes.size(); ++i) {
    if (KeyCodes[i - 1].value >= KeyCodes[i].value) return false;
  }
  return true;
}
static_assert(AreasAndKeysInOrder());

}  // namespace

const std::array<NamedAddress, 5> RomRoutines = {{
    {kLoadHlFromHl, "LD_HL_MHL"},
    {0x008E, "CP_HL_DE"},
    {0x009A, "UNPACK_HL"},
    {0x01B1, "STORE_KEY"},
    {kGetKey, "GET_KEY"},
}};

// The position is the call number, so the order is fixed. The RomCall constants repeat some of
// these numbers, such as 11 for D_ZT_STR, and must stay in step.
const std::array<std::string_view, 15> RomCallNames = {
    "TX_CHARPUT", "D_LT_STR",  "M_CHARPUT", "D_ZM_STR",  "D_LM_STR",
    "GET_T_CUR",  "SCROLL_UP", "TR_CHARPUT", "CLEARLCD", "D_HL_DECI",
    "CLEARTEXT",  "D_ZT_STR",  "BUSY_OFF",  "BUSY_ON",   "FIND_PIXEL",
};

namespace {

// The check below tells calls from jumps and conditional from unconditional, but not one condition
// from another. The order of Z, NZ, C and NC has to be kept by hand.
constexpr std::array<std::string_view, kRelativeEntryCount> kRelativeEntryNames = {
    "CALL_Z", "CALL_", "CALL_NZ", "CALL_C", "CALL_NC",
    "JUMP_Z", "JUMP_", "JUMP_NZ", "JUMP_C", "JUMP_NC"};

template <size_t... I>
constexpr std::array<NamedAddress, kRelativeEntryCount> NameRelativeEntries(
    std::index_sequence<I...>) {
  // Expands to one pair per row, from {0x8C0C, "CALL_Z"} to {0x8C36, "JUMP_NC"}, so the addresses
  // are written in one place only.
  return {{{RelativeEntryRows[I].address, kRelativeEntryNames[I]}...}};
}

// The names say what the rows are: CALL_ or JUMP_, with a condition or not.
constexpr bool NamesMatchRows() {
  for (size_t i = 0; i < kRelativeEntryCount; ++i) {
    const std::string_view name = kRelativeEntryNames[i];
    if (name.starts_with("JUMP_") != RelativeEntryRows[i].jump) return false;
    if ((name != "CALL_" && name != "JUMP_") != RelativeEntryRows[i].conditional) return false;
  }
  return true;
}
static_assert(NamesMatchRows());

}  // namespace

const std::array<NamedAddress, kRelativeEntryCount> RelativeEntries =
    NameRelativeEntries(std::make_index_sequence<kRelativeEntryCount>());

namespace {

std::optional<uint8_t> FindIn(std::span<const NamedAddress> rows, uint16_t address) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].address == address) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The rows of RamNames by address (the first row of an address first), for
// a binary search.
struct RamNameRow {
  uint16_t address;
  uint8_t row;
};

constexpr auto kRamNamesByAddress = [] {
  std::array<RamNameRow, RamNames.size()> rows{};
  for (size_t i = 0; i < RamNames.size(); ++i) rows[i] = {RamNames[i].address, static_cast<uint8_t>(i)};
  std::sort(rows.begin(), rows.end(), [](const RamNameRow& a, const RamNameRow& b) {
    // std::sort does not keep the order of equal elements, so the row breaks ties; the search then
    // lands on the lowest row of a shared address.
    return a.address != b.address ? a.address < b.address : a.row < b.row;
  });
  return rows;
}();

}  // namespace

std::optional<uint8_t> FindRamNameRow(uint16_t address) {
  const auto it = std::lower_bound(kRamNamesByAddress.begin(), kRamNamesByAddress.end(), address,
                                   [](const RamNameRow& row, uint16_t a) { return row.address < a; });
  // The lower bound may be a higher address: 0x8003 lands on 0x8004 and is refused here. The end
  // is tested first because it must not be dereferenced.
  if (it == kRamNamesByAddress.end() || it->address != address) return std::nullopt;
  return it->row;
}

std::optional<uint8_t> FindRomRoutineRow(uint16_t address) { return FindIn(RomRoutines, address); }

std::optional<AreaOffset> FindRamArea(uint16_t address) {
  for (const RamArea& area : RamAreas) {
    const uint16_t start = RamNames[area.row].address;
    // The first test must stay: the subtraction is done in int, and a negative difference would
    // pass as less than the size. 0x80E0 gives row 17 and offset 1, while 0x8187 gives 168 and
    // lies outside.
    if (address >= start && address - start < area.size) {
      return AreaOffset{area.row, static_cast<uint16_t>(address - start)};
    }
  }
  return std::nullopt;
}

std::optional<uint8_t> FindKeyCode(uint8_t code) {
  for (size_t i = 0; i < KeyCodes.size(); ++i) {
    if (KeyCodes[i].value == code) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<uint8_t> FindFlagByte(uint8_t offset) {
  for (size_t i = 0; i < FlagBytes.size(); ++i) {
    if (FlagBytes[i].value == offset) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<uint8_t> FindSystemFlag(uint8_t offset, uint8_t bit) {
  for (size_t i = 0; i < SystemFlags.size(); ++i) {
    if (SystemFlags[i].offset == offset && SystemFlags[i].bit == bit) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<uint8_t> RomCallRow(uint8_t number) {
  // This must come before the range test, which would otherwise refuse 0x80. Both 14 and 0x80 give
  // row 14, and 15 gives none.
  if (number == 0x80) number = 14;
  if (number > 14) return std::nullopt;
  return number;
}

}  // namespace velkor
