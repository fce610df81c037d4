// Names that the TI-85 and its ZShell program shell give to ports, RAM
// addresses, ROM routines, ROM_CALL numbers and relative call entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velkor/platform/zshell_entries.hpp"

namespace velkor {

struct NamedAddress {
  uint16_t address;
  std::string_view name;
};

extern const std::array<std::string_view, 8> PortNames;
extern const std::array<NamedAddress, 29> RamNames;
extern const std::array<NamedAddress, 5> RomRoutines;
extern const std::array<std::string_view, 15> RomCallNames;
// ZShell's relative call and jump entries by name, in the rows of
// RelativeEntryRows (zshell_entries.hpp), whose addresses they take.
extern const std::array<NamedAddress, kRelativeEntryCount> RelativeEntries;

// The first row whose address equals the one given. Most words lie
// outside the addresses that the rows hold, which is tested here, inline.
std::optional<uint8_t> FindRamNameRow(uint16_t address);
std::optional<uint8_t> FindRomRoutineRow(uint16_t address);
inline std::optional<uint8_t> FindRamName(uint16_t address) {
  // Every RAM name lies in $8000-$8C40 or $FA6F-$FC00.
  if (address < 0x8000 || (address > 0x8C40 && address < 0xFA6F) || address > 0xFC00) {
    return std::nullopt;
  }
  return FindRamNameRow(address);
}
inline std::optional<uint8_t> FindRomRoutine(uint16_t address) {
  if (address > 0x01BE) return std::nullopt;
  return FindRomRoutineRow(address);
}

// The row of RomCallNames for a call number; $80 is taken as 14.
std::optional<uint8_t> RomCallRow(uint8_t number);

// The RAM areas of the calculator that hold more than one byte, by the
// row of their name in RamNames: the text shadows (8 lines of 21
// characters) and the graph buffer and the screen (128 by 64 pixels).
struct RamArea {
  uint8_t row;
  uint16_t size;
};
extern const std::array<RamArea, 4> RamAreas;

// The area an address lies inside: its row in RamNames and the offset.
struct AreaOffset {
  uint8_t row;
  uint16_t offset;
};
std::optional<AreaOffset> FindRamArea(uint16_t address);

// A value of one byte and its name.
struct NamedByte {
  uint8_t value;
  std::string_view name;
};

// The codes that GET_KEY returns in A for the keys of the keypad, 0 for
// none: the key's group of the keypad matrix times 8, plus its line, plus 1.
extern const std::array<NamedByte, 50> KeyCodes;
std::optional<uint8_t> FindKeyCode(uint8_t code);

// The system flags, which IY points at (_IY_TABLE): the flag bytes by
// their offset, and the flags by their bit in the byte.
extern const std::array<NamedByte, 3> FlagBytes;
struct SystemFlag {
  uint8_t offset;
  uint8_t bit;
  std::string_view name;
};
extern const std::array<SystemFlag, 7> SystemFlags;
std::optional<uint8_t> FindFlagByte(uint8_t offset);
std::optional<uint8_t> FindSystemFlag(uint8_t offset, uint8_t bit);

}  // namespace velkor
