#include "velkor/core/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace velkor {
namespace {

TEST(HexForms, AtLeastTheDigitsAskedFor) {
  EXPECT_EQ(HexAtLeast(0, 4), "0000");
  EXPECT_EQ(HexAtLeast(0x1a, 2), "1a");
  EXPECT_EQ(HexAtLeast(0x5, 2), "05");
  EXPECT_EQ(HexAtLeast(0xff, 2), "ff");
  EXPECT_EQ(HexAtLeast(0xabcd, 4), "abcd");
  EXPECT_EQ(HexAtLeast(0x00f0, 4), "00f0");
  EXPECT_EQ(HexAtLeast(0x10010, 4), "10010");
  EXPECT_EQ(HexAtLeast(0x123456, 4), "123456");
  EXPECT_EQ(HexAtLeast(std::numeric_limits<uint64_t>::max(), 4), "ffffffffffffffff");
}

TEST(IntToStr, DecimalWithoutPadding) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(7), "7");
  EXPECT_EQ(IntToStr(9999), "9999");
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(std::numeric_limits<int32_t>::max()), "2147483647");
  EXPECT_EQ(IntToStr(std::numeric_limits<int32_t>::min()), "-2147483648");
}

struct HexCase {
  std::string_view text;
  uint32_t expected;
};

TEST(HexToByte, CutZeroFillAndInvalidDigits) {
  // "12G": the third character is cut before it is looked at.
  const HexCase cases[] = {
      {"", 0},   {"f", 15},   {"F", 15}, {"0a", 10}, {"Ab", 0xAB}, {"ff", 255}, {"1G", 0},
      {"G1", 0}, {"123", 18}, {"1 ", 0}, {" 1", 0},  {"-1", 0},    {"12G", 18},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToByte(c.text), c.expected) << '"' << c.text << '"';
}

TEST(HexToWord, EachHalfOnItsOwn) {
  const HexCase cases[] = {
      {"", 0},        {"1", 1},           {"abc", 0xABC}, {"ABCD", 0xABCD}, {"12G4", 4608},
      {"G234", 0x34}, {"123456", 0x1234}, {"1G", 0},      {"1G34", 0x34},   {"12 4", 0x1200},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToWord(c.text), c.expected) << '"' << c.text << '"';
}

TEST(HexToLong, EachGroupOfFourOnItsOwn) {
  const HexCase cases[] = {
      {"", 0},
      {"38", 56},
      {"12345", 74565},
      {"123456789", 305419896},  // only the first eight digits count
      {"FFFFFFFF", 0xFFFFFFFF},
      {"ffffffff", 0xFFFFFFFF},
      {"80000000", 0x80000000},
      {"1234G678", 0x12340078},  // one byte of the low group is invalid
      {"G2345678", 0x00345678},  // one byte of the high group is invalid
      {"GG345678", 0x00345678},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(HexToLong(c.text)), c.expected) << '"' << c.text << '"';
  }
}

struct IntCase {
  std::string_view text;
  int32_t expected;
};

TEST(StrToInt, CompleteNumbersOnly) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const IntCase cases[] = {
      // decimal, blanks and signs
      {"56", 56},
      {" 56", 56},
      {"   56", 56},
      {"56 ", 0},
      {"5 6", 0},
      {"+56", 56},
      {"-56", -56},
      {" -56", -56},
      {"- 56", 0},
      {"--56", 0},
      {"+-56", 0},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"\t56", 0},  // only code 32 is a blank
      {"12A", 0},
      {"1.5", 0},
      // range limits
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", kMin},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      // hexadecimal after "$"
      {"$38", 56},
      {"$3a", 58},
      {"$3A", 58},
      {"-$10", -16},
      {"+$10", 16},
      {" $10", 16},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$80000000", kMin},
      {"-$80000000", kMin},
      {"$000000000000001F", 31},  // leading zeros do not count
      {"$100000000", 0},          // beyond 32 bits
      {"$", 0},
      {"-$", 0},
      {"$ 10", 0},
      {"$-10", 0},
      {"$1G", 0},
      {"$10 ", 0},
      {"0x38", 0},  // that form belongs to the option reader
      // nothing to read
      {"", 0},
      {" ", 0},
      {"+", 0},
      {"-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(UpperCase, OnlyLettersAToZChange) {
  EXPECT_EQ(UpperCase("/s0x38"), "/S0X38");
  EXPECT_EQ(UpperCase("-list"), "-LIST");
  EXPECT_EQ(UpperCase("az AZ @[`{"), "AZ AZ @[`{");
  EXPECT_EQ(UpperCase(""), "");
  // Bytes above 127 (an accented letter in some code page) stay as they are.
  const std::string high = "\xe4\xe9\xff\x80x";
  EXPECT_EQ(UpperCase(high), "\xe4\xe9\xff\x80X");
  EXPECT_EQ(UpperCase(high).size(), high.size());
}

}  // namespace
}  // namespace velkor
