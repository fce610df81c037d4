// The addresses of ZShell that change how bytes decode: a call or jump to
// the ROM_CALL entry reads a call number behind it, one to a relative entry
// reads a target word. Also the ROM_CALL numbers and the variable that
// analysis asks about. Numbers only: names/ gives them their names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velkor {

// ZShell's ROM_CALL entry: the byte after a call or jump to it is the
// number of the routine.
inline constexpr uint16_t kRomCallEntry = 0x8C09;

// ZShell's PROGRAM_ADDR: the word that holds the address the program was
// moved to before it runs.
inline constexpr uint16_t kProgramAddress = 0x8C3C;

// ZShell's relative call and jump entries, in the order of the names that
// names/ gives them: the word after a call or jump to one is the target,
// relative to the program.
struct RelativeEntry {
  uint16_t address;
  bool jump;         // a JUMP_ entry: control does not come back
  bool conditional;  // taken only on its condition
};

inline constexpr size_t kRelativeEntryCount = 10;

inline constexpr std::array<RelativeEntry, kRelativeEntryCount> RelativeEntryRows = {{
    {0x8C0C, false, true},  {0x8C0F, false, false}, {0x8C12, false, true}, {0x8C18, false, true},
    {0x8C1E, false, true},  {0x8C24, true, true},   {0x8C27, true, false}, {0x8C2A, true, true},
    {0x8C30, true, true},   {0x8C36, true, true},
}};

// The highest address of a relative entry: the entries and ROM_CALL lie
// in kRomCallEntry..kLastRelativeEntry.
inline constexpr uint16_t kLastRelativeEntry = 0x8C36;
static_assert(RelativeEntryRows.back().address == kLastRelativeEntry);
static_assert(RelativeEntryRows.front().address > kRomCallEntry);

// The row of the relative entry at the address.
constexpr std::optional<uint8_t> FindRelativeEntry(uint16_t address) {
  if (address < 0x8C0C || address > 0x8C36) return std::nullopt;
  for (size_t i = 0; i < RelativeEntryRows.size(); ++i) {
    if (RelativeEntryRows[i].address == address) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

constexpr bool IsRelativeJump(uint8_t entry) { return RelativeEntryRows[entry].jump; }

// JUMP_: the relative jump that is always taken.
constexpr bool IsUnconditionalRelativeJump(uint8_t entry) {
  return RelativeEntryRows[entry].jump && !RelativeEntryRows[entry].conditional;
}

// The ROM_CALL numbers that analysis tests (the call number's row of the
// names' table is the number itself).
enum class RomCall : uint8_t {
  kDisplayLengthText = 1,  // D_LT_STR: a string behind a length byte, large font
  kDisplayZeroMenu = 3,    // D_ZM_STR: a zero-terminated string, small font
  kDisplayLengthMenu = 4,  // D_LM_STR: a string behind a length byte, small font
  kDisplayZeroText = 11,   // D_ZT_STR: a zero-terminated string, large font
  kFindPixel = 14,         // FIND_PIXEL, which the listing writes as the call number $80
};

constexpr bool IsRomCall(uint16_t number, RomCall call) {
  return number == static_cast<uint8_t>(call);
}

}  // namespace velkor
