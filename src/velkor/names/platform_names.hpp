// Names that the TI-85 and its ZShell program shell give to ports, RAM
// addresses, ROM routines, ROM_CALL numbers and relative call entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velkor/isa/zshell_entries.hpp"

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
// RelativeEntryRows (isa/zshell_entries.hpp), whose addresses they take.
extern const std::array<NamedAddress, kRelativeEntryCount> RelativeEntries;

// The first row whose address equals the one given.
std::optional<uint8_t> FindRamName(uint16_t address);
std::optional<uint8_t> FindRomRoutine(uint16_t address);

// The row of RomCallNames for a call number; $80 is taken as 14.
std::optional<uint8_t> RomCallRow(uint8_t number);

}  // namespace velkor
