// What the traced code does with the numbers it names outside the
// program: the RAM addresses it reads and writes (its variables), the key
// codes it compares the key that the ROM returned with, and whether IY
// still points at the system flags. The namer writes them by name; the
// trace (analysis/role_finder) finds them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velkor {

struct OperandRoles {
  // RAM addresses that an instruction reads or writes: (nn) operands,
  // words loaded into a pair that then points at memory, and words inside
  // the text shadows or the graph buffer loaded into HL, DE, IX or IY. Sorted.
  std::vector<uint16_t> variables;
  // The CP n instructions that compare A, holding the code of a key that
  // GET_KEY returned, with n. Sorted.
  std::vector<int64_t> keyCompares;
  // No instruction of the program loads IY: (IY+n) is a system flag byte.
  bool iyHoldsFlags = false;

  bool IsVariable(uint16_t address) const {
    return std::binary_search(variables.begin(), variables.end(), address);
  }
  bool ComparesKey(int64_t instructionAddress) const {
    return std::binary_search(keyCompares.begin(), keyCompares.end(), instructionAddress);
  }
};

}  // namespace velkor
