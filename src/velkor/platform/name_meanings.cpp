/*
 * Holds a constant table of TI-85 and ZShell names, each with a short description, and hands it
 * out as a read-only span. Checks at compile time tie the table to ti85_names: its row count must
 * equal that of the four tables there plus one for ROM_CALL, its names must be in order, and none
 * may occur twice. A name added to one of those tables therefore needs a row here in the same
 * change, with the array's size of 60 raised to match, or the build stops.
 */
#include "velkor/platform/name_meanings.hpp"

#include <algorithm>
#include <array>
#include <type_traits>

#include "velkor/platform/ti85_names.hpp"

namespace velkor {

namespace {

// Takes the row count from the table's type alone, so it can be used in a static_assert. The const
// and any reference are stripped first, because tuple_size is not defined for a reference type. It
// works for std::array, where an array of 4 rows gives 4; a span or a plain C array has no
// tuple_size and would not compile.
template <typename Table>
constexpr size_t kRows = std::tuple_size_v<std::remove_cvref_t<Table>>;

// Sorted by name, for the binary search.
constexpr std::array<NameMeaning, 60> kNameMeanings = {{
    {"BUSY_BITMAP", "the picture of the busy indicator"},
    {"BUSY_COUNTER", "the counter that steps the busy indicator"},
    {"BUSY_OFF", "turn the busy indicator off"},
    {"BUSY_ON", "turn the busy indicator on"},
    {"BYTES_USED", "the count of bytes in use"},
    {"CALL_", "call the program routine at the offset in the next word"},
    {"CALL_C", "call the program routine at the offset in the next word if carry"},
    {"CALL_NC", "call the program routine at the offset in the next word if no carry"},
    {"CALL_NZ", "call the program routine at the offset in the next word if not zero"},
    {"CALL_Z", "call the program routine at the offset in the next word if zero"},
    {"CHECKSUM", "the checksum the system keeps of its memory"},
    {"CLEARLCD", "clear the screen"},
    {"CLEARTEXT", "clear the text screen and its buffer TEXT_MEM"},
    {"CONTRAST", "the display contrast setting"},
    {"CP_HL_DE", "compare HL with DE: the flags as CP sets them"},
    {"CURR_INPUT", "the position in the current input"},
    {"CURSOR_COL", "the column of the large-font text cursor (0-20)"},
    {"CURSOR_LET", "the character under the text cursor"},
    {"CURSOR_ROW", "the row of the large-font text cursor (0-7)"},
    {"CURSOR_X", "the x pixel of the small-font cursor on the graph screen"},
    {"CURSOR_Y", "the y pixel of the small-font cursor on the graph screen"},
    {"D_HL_DECI", "display HL as a 5-digit decimal number in the large font at CURSOR_ROW/COL"},
    {"D_LM_STR", "display a length-prefixed string in the small font at CURSOR_X/Y"},
    {"D_LT_STR", "display a length-prefixed string in the large font at CURSOR_ROW/COL"},
    {"D_ZM_STR", "display a zero-terminated string in the small font at CURSOR_X/Y"},
    {"D_ZT_STR", "display a zero-terminated string in the large font at CURSOR_ROW/COL"},
    {"FIND_PIXEL", "the pixel at B = x, C = y: its byte offset in the screen in HL, its bit mask in A"},
    {"FIXED_POINT", "the setting of fixed decimal places for numbers"},
    {"GET_KEY", "read the keypad: the scan code of a key pressed in A, 0 if none"},
    {"GET_T_CUR", "the address in TEXT_MEM of the text cursor, in HL"},
    {"GRAPH_MEM", "the graph screen's 1 KiB buffer"},
    {"JUMP_", "jump to the program address at the offset in the next word"},
    {"JUMP_C", "jump to the program address at the offset in the next word if carry"},
    {"JUMP_NC", "jump to the program address at the offset in the next word if no carry"},
    {"JUMP_NZ", "jump to the program address at the offset in the next word if not zero"},
    {"JUMP_Z", "jump to the program address at the offset in the next word if zero"},
    {"KEY_0", "the keypad scan state, first byte"},
    {"KEY_1", "the keypad scan state, second byte"},
    {"KEY_2", "the keypad scan state, third byte"},
    {"KEY_STAT", "the keypad's status flags"},
    {"LAST_KEY", "the scan code of the last key pressed"},
    {"LD_HL_MHL", "load HL with the word that HL points at"},
    {"M_CHARPUT", "display the character in A in the small font at CURSOR_X/Y"},
    {"PROGRAM_ADDR", "the address at which ZShell placed the running program"},
    {"ROM_CALL", "call the ROM routine whose number is in the next byte, through ZShell"},
    {"ROM_VERS", "the version of the calculator's ROM"},
    {"SCROLL_UP", "scroll the text screen up by one line"},
    {"STORE_KEY", "store a scan code as the last key pressed"},
    {"TEXT_MEM", "the text screen's buffer: 8 rows of 21 characters"},
    {"TEXT_MEM2", "a second buffer of the text screen's size"},
    {"TR_CHARPUT", "display the character in A in the large font at the text cursor, screen only"},
    {"TX_CHARPUT", "display the character in A in the large font at CURSOR_ROW/COL and advance"},
    {"UNPACK_HL", "divide HL by 10: the remainder, its last decimal digit, in A"},
    {"USER_MEM", "free RAM that a program may use"},
    {"VAT_END", "the end of the variable table, which grows down"},
    {"VAT_START", "the start of the variable table, which grows down from here"},
    {"VIDEO_MEM", "the display memory: 64 rows of 16 bytes, 128 pixels a row"},
    {"ZSHELL_VER", "the version of ZShell"},
    {"ZS_BITS", "ZShell's flag bits"},
    {"_IY_TABLE", "the system flags that IY points at"},
}};

// One meaning for each name of ti85_names and for ROM_CALL; the test
// holds that each of them is found.
static_assert(kNameMeanings.size() == kRows<decltype(RamNames)> + kRows<decltype(RomRoutines)> +
                                          kRows<decltype(RomCallNames)> +
                                          kRows<decltype(RelativeEntries)> + 1);
// The order is by character code, as string_view compares: the underscore comes after the digits
// and capitals, so ZSHELL_VER stands before ZS_BITS and _IY_TABLE comes last. A name that begins a
// longer one goes first, as TEXT_MEM does before TEXT_MEM2. Without this check a misplaced row
// could be missed by a binary search.
static_assert(std::ranges::is_sorted(kNameMeanings, {}, &NameMeaning::name));
// Equal neighbours pass is_sorted, so duplicates are ruled out here; in a sorted table they stand
// side by side, and comparing neighbours is enough. A misspelt name can still pass all three
// checks.
static_assert(std::ranges::adjacent_find(kNameMeanings, {}, &NameMeaning::name) ==
              kNameMeanings.end());

}  // namespace

// The span points at the array and copies nothing. As the array has static storage, the span and
// the views in its rows stay valid until the program ends.
std::span<const NameMeaning> NameMeanings() { return kNameMeanings; }

}  // namespace velkor
