// Names that the TI-85 and its ZShell program shell give to ports, RAM
// addresses, ROM routines, ROM_CALL numbers and relative call entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velkor {

struct NamedAddress {
  uint16_t address;
  std::string_view name;
};

// ZShell's ROM_CALL entry: the byte after a call or jump to it is the
// number of the routine.
inline constexpr uint16_t kRomCallEntry = 0x8C09;
inline constexpr size_t kRelativeEntryCount = 10;

extern const std::array<std::string_view, 8> PortNames;
extern const std::array<NamedAddress, 29> RamNames;
extern const std::array<NamedAddress, 5> RomRoutines;
extern const std::array<std::string_view, 15> RomCallNames;
// ZShell's relative call and jump entries: the word after a call or jump
// to one is the target, relative to the program.
extern const std::array<NamedAddress, kRelativeEntryCount> RelativeEntries;

// The first row whose address equals the one given.
std::optional<uint8_t> FindRamName(uint16_t address);
std::optional<uint8_t> FindRomRoutine(uint16_t address);
std::optional<uint8_t> FindRelativeEntry(uint16_t address);
bool IsRelativeJump(uint8_t entry);

// The row of RomCallNames for a call number; $80 is taken as 14.
std::optional<uint8_t> RomCallRow(uint8_t number);

}  // namespace velkor
