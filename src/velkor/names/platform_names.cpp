/*
 * Fixed tables of TI-85 and ZShell names, and the searches that turn an operand's value into a row
 * of them. NameOperands tries these searches before labels, data names and constants, and keeps
 * the row number, not the text, as the name's index. A row's place is therefore its identity, and
 * an empty result lets naming go on to the symbol tables or hex.
 */
#include "velkor/names/platform_names.hpp"

#include <span>
#include <utility>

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

// Not in address order, so the search must scan it rather than bisect.
const std::array<NamedAddress, 29> RamNames = {{
    {kProgramAddress, "PROGRAM_ADDR"}, {0x8C3E, "ROM_VERS"},     {0x8C3F, "ZSHELL_VER"},
    {0x8C40, "ZS_BITS"},      {0x8000, "KEY_0"},        {0x8001, "KEY_1"},
    {0x8002, "KEY_2"},        {0x8004, "KEY_STAT"},     {0x8006, "LAST_KEY"},
    {0x8007, "CONTRAST"},     {0x800C, "CURSOR_ROW"},   {0x800D, "CURSOR_COL"},
    {0x800E, "CURSOR_LET"},   {0x8080, "BUSY_COUNTER"}, {0x8081, "BUSY_BITMAP"},
    {0x80C6, "CURR_INPUT"},   {0x80CC, "BYTES_USED"},   {0x80DF, "TEXT_MEM"},
    {0x81BE, "CHECKSUM"},     {0x8333, "CURSOR_X"},     {0x8334, "CURSOR_Y"},
    {0x8346, "_IY_TABLE"},    {0x8641, "GRAPH_MEM"},    {0x8A6B, "TEXT_MEM2"},
    {0x8B1B, "USER_MEM"},     {0x8B3A, "FIXED_POINT"},  {0x8BEB, "VAT_END"},
    {0xFA6F, "VAT_START"},    {0xFC00, "VIDEO_MEM"},
}};

const std::array<NamedAddress, 5> RomRoutines = {{
    {0x0033, "LD_HL_MHL"},
    {0x008E, "CP_HL_DE"},
    {0x009A, "UNPACK_HL"},
    {0x01B1, "STORE_KEY"},
    {0x01BE, "GET_KEY"},
}};

// The place in the array is the call number: $08 is CLEARLCD.
const std::array<std::string_view, 15> RomCallNames = {
    "TX_CHARPUT", "D_LT_STR",  "M_CHARPUT", "D_ZM_STR",  "D_LM_STR",
    "GET_T_CUR",  "SCROLL_UP", "TR_CHARPUT", "CLEARLCD", "D_HL_DECI",
    "CLEARTEXT",  "D_ZT_STR",  "BUSY_OFF",  "BUSY_ON",   "FIND_PIXEL",
};

namespace {

constexpr std::array<std::string_view, kRelativeEntryCount> kRelativeEntryNames = {
    "CALL_Z", "CALL_", "CALL_NZ", "CALL_C", "CALL_NC",
    "JUMP_Z", "JUMP_", "JUMP_NZ", "JUMP_C", "JUMP_NC"};

// Pairs row I's address with name I, so both arrays must keep the same order.
template <size_t... I>
constexpr std::array<NamedAddress, kRelativeEntryCount> NameRelativeEntries(
    std::index_sequence<I...>) {
  return {{{RelativeEntryRows[I].address, kRelativeEntryNames[I]}...}};
}

// The names say what the rows are: CALL_ or JUMP_, with a condition or not.
constexpr bool NamesMatchRows() {
  for (size_t i = 0; i < kRelativeEntryCount; ++i) {
    const std::string_view name = kRelativeEntryNames[i];
    if (name.starts_with("JUMP_") != RelativeEntryRows[i].jump) return false;
    // CALL_NZ needs a conditional row, a bare JUMP_ an unconditional one. Which condition it is
    // goes unchecked, so the order of Z, NZ, C and NC must be kept by hand.
    if ((name != "CALL_" && name != "JUMP_") != RelativeEntryRows[i].conditional) return false;
  }
  return true;
}
static_assert(NamesMatchRows());

}  // namespace

const std::array<NamedAddress, kRelativeEntryCount> RelativeEntries =
    NameRelativeEntries(std::make_index_sequence<kRelativeEntryCount>());

namespace {

// The first match wins. The cast holds as long as a table has at most 256 rows.
std::optional<uint8_t> FindIn(std::span<const NamedAddress> rows, uint16_t address) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].address == address) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint8_t> FindRamName(uint16_t address) {
  // Every RAM name lies in $8000-$8C40 or $FA6F-$FC00: most words skip the scan.
  if (address < 0x8000 || (address > 0x8C40 && address < 0xFA6F) || address > 0xFC00) {
    return std::nullopt;
  }
  return FindIn(RamNames, address);
}

std::optional<uint8_t> FindRomRoutine(uint16_t address) {
  // $01BE is the highest address in RomRoutines; a row added above it is found only if this bound
  // rises too.
  if (address > 0x01BE) return std::nullopt;
  return FindIn(RomRoutines, address);
}

std::optional<uint8_t> RomCallRow(uint8_t number) {
  // $80 and 14 both give FIND_PIXEL, while 15 gives no row.
  if (number == 0x80) number = 14;
  if (number > 14) return std::nullopt;
  return number;
}

}  // namespace velkor
