// The table of Z80 (and six Z180) instruction forms that the disassembler
// decodes, one row a line, sorted by (OpCode, SOp), with a first-byte index.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velkor {

// One instruction form. Placeholders in Par: #B byte, #W word, #A jump or
// call target word, #J relative displacement, #X skipped fourth byte.
struct TInstruction {
  uint8_t OpCode;         // first byte, or the prefix CB, DD, ED, FD
  uint8_t SOp;            // second opcode byte; 0xFF for a one-byte opcode
  uint8_t len;            // total length in bytes
  std::string_view Asc;   // mnemonic, at most 5 characters
  std::string_view Par;   // operand template, at most 15 characters
};

inline constexpr uint8_t kNoSecondByte = 0xFF;
inline constexpr int numCodes = 393;  // last index

// Rows [first, last) of Instructions whose OpCode is the byte.
struct RowSpan {
  uint16_t first;
  uint16_t last;
};

extern const std::array<TInstruction, numCodes + 1> Instructions;
extern const std::array<RowSpan, 256> RowsByFirstByte;

// The bytes that a template's placeholders read, plus the opcode bytes.
constexpr int LengthByRule(uint8_t sop, std::string_view par) {
  int n = sop == kNoSecondByte ? 1 : 2;
  for (size_t i = 0; i + 1 < par.size(); ++i) {
    if (par[i] != '#') continue;
    const char c = par[i + 1];
    if (c == 'W' || c == 'A') n += 2;
    if (c == 'B' || c == 'J' || c == 'X') n += 1;
  }
  return n;
}

}  // namespace velkor
