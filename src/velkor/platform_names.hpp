// Names that the TI-85 and its ZShell program shell give to ports, RAM
// addresses, ROM routines, ROM_CALL numbers and relative call entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velkor {

struct TAddr {
  uint16_t Addr;
  std::string_view Asc;
};

inline constexpr uint16_t ROM_CALL = 0x8C09;  // ZShell's ROM_CALL entry
inline constexpr int numRels = 9;             // last index of Rels

extern const std::array<std::string_view, 8> Ports;
extern const std::array<TAddr, 29> GlobalData;
extern const std::array<TAddr, 5> Calls;
extern const std::array<std::string_view, 15> RomCalls;
extern const std::array<TAddr, numRels + 1> Rels;

// First row whose Addr equals the address.
std::optional<TAddr> FindGlobalData(uint16_t address);
std::optional<TAddr> FindCall(uint16_t address);
std::optional<TAddr> FindRel(uint16_t address);

// The ROM_CALL routine of a call number; $80 is taken as 14.
std::optional<std::string_view> RomCallName(uint8_t number);

}  // namespace velkor
