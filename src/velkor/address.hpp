// Addresses and file offsets are 32-bit signed and wrap as two's
// complement: these do the arithmetic on their unsigned bits, so that an
// overflow is defined and the same on every compiler.
#pragma once

#include <cstdint>

namespace velkor {

constexpr int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// What a 16-bit field shows of an address (the listing's address column,
// the targets of relative jumps).
constexpr uint16_t Low16(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v)); }

// A 16-bit table entry equals a 32-bit address only inside 0..$FFFF.
constexpr bool Fits16(int32_t v) { return v >= 0 && v <= 0xFFFF; }

}  // namespace velkor
