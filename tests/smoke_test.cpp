#include <gtest/gtest.h>

#include "support.hpp"

namespace velkor::test {
namespace {

// The seven-byte image: a load, a byte no row decodes, a loop, a return.
const Bytes kSevenBytes = {0x3E, 0x41, 0xED, 0x00, 0x18, 0xFD, 0xC9};

TEST(WorkedExample, PlainLayout) {
  const auto d = Disassemble(kSevenBytes, {"/D", "/N"});
  EXPECT_EQ(d.listing, CrLf({"    #include ti-85.h", "    .org    0", "    LD      A,$41",
                             "    .db     $ed ; '\xED'", "", "Label0:", "    NOP     ",
                             "    JR      Label0", "    RET     ", "    .end"}));
  EXPECT_FALSE(d.includeCreated);
}

}  // namespace
}  // namespace velkor::test
