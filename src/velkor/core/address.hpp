// Addresses and file offsets are 64-bit, so that inputs up to 4 GiB - 1
// are walked whole, while the S and E options are 32-bit values. These
// are the conversions between the widths, in one place.
#pragma once

#include <cstdint>

namespace velkor {

// A 32-bit two's-complement value of the low 32 bits, as an option value
// or a value worked out from one wraps.
constexpr int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// What a 16-bit field shows of an address (the listing's address column,
// the targets of relative jumps).
constexpr uint16_t Low16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v)); }

// A 16-bit table entry equals an address only inside 0..$FFFF.
constexpr bool Fits16(int64_t v) { return v >= 0 && v <= 0xFFFF; }

// The bytes from an address to the end of the range. E is a 32-bit value:
// an end that it puts more than 2^31 below the address wraps around as a
// 32-bit difference would, to a room that fits any instruction. An end
// from the file's size never lies that far below.
constexpr int64_t RoomBefore(int64_t end, int64_t address) {
  int64_t room = end - address;
  if (room < INT32_MIN) room += int64_t{1} << 32;
  return room;
}

}  // namespace velkor
