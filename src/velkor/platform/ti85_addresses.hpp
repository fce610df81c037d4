// The TI-85 addresses that the analysis asks about: where RAM starts, the
// two pictures in RAM and the ROM routines whose use of registers the
// trace follows. Numbers only: ti85_names gives the names.
#pragma once

#include <cstdint>

namespace velkor {

// Everything from here up is RAM; below it lies the ROM.
inline constexpr uint16_t kRamStart = 0x8000;

// The pictures in RAM, 128 by 64 pixels, one bit each: the screen
// (VIDEO_MEM, up to the end of the address space) and the graph buffer
// (GRAPH_MEM).
inline constexpr uint16_t kVideoMemory = 0xFC00;
inline constexpr uint16_t kGraphMemory = 0x8641;
inline constexpr uint16_t kPictureBytes = 1024;
static_assert(kVideoMemory + kPictureBytes == 0x10000, "the screen ends the address space");

// ROM routines: GET_KEY returns the code of the key pressed in A (0 for
// none); LD_HL_MHL loads HL with the word that HL points at.
inline constexpr uint16_t kGetKey = 0x01BE;
inline constexpr uint16_t kLoadHlFromHl = 0x0033;

}  // namespace velkor
