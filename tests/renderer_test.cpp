/*
 * Compares the renderer's output for decimal numbers, entry names and decoded statements with
 * exact strings. The number and name functions write into a buffer the caller provides, so the
 * tests build each string from the start of that buffer and the value returned, not from a
 * terminating zero.
 */
#include "velkor/output/renderer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support.hpp"
#include "velkor/isa/decoder.hpp"

namespace velkor::test {
namespace {

// RenderDecimal returns the position just past the last digit, so subtracting room gives the
// length: 3 for 105. A uint32_t needs at most ten digits, which fit in the 16 bytes.
std::string Decimal(uint32_t value) {
  char room[16];
  return std::string(room, static_cast<size_t>(RenderDecimal(value, room) - room));
}

// Names take their index in decimal without leading zeros, at any length.
TEST(Renderer, DecimalOfEveryLength) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},       {9, "9"},       {10, "10"},       {99, "99"},
      {100, "100"},   {105, "105"},   {999, "999"},     {1000, "1000"},
      {1009, "1009"}, {9999, "9999"}, {10000, "10000"}, {4294967295u, "4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal(c.value), c.text) << c.value;
}

TEST(Renderer, EntryNames) {
  char room[32];
  EXPECT_EQ(std::string(room, RenderEntryName(NameKind::kLabel, 0, room)), "Label0");
  EXPECT_EQ(std::string(room, RenderEntryName(NameKind::kData, 1999, room)), "Data1999");
  EXPECT_EQ(std::string(room, RenderEntryName(NameKind::kConstant, 12, room)), "Const12");
}

// A data byte's statement carries no character comment: the layouts add it.
TEST(Renderer, StatementTextOfADataByteAndAnInstruction) {
  const Decoder decoder(0x10000);
  const uint8_t data[] = {0x9E};
  EXPECT_EQ(StatementText(decoder.Decode(data, 0), {}), ".db     $9e");
  const uint8_t in[] = {0xDB, 0x03};
  EXPECT_EQ(StatementText(decoder.Decode(in, 0), {}), "IN      A,($03)");
}

}  // namespace
}  // namespace velkor::test
