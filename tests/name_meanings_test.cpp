/*
 * Checks the meaning lookup from both sides: names gathered from the platform tables must yield
 * text, other names an empty result.
 */
#include "velkor/platform/name_meanings.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "support.hpp"
#include "velkor/platform/ti85_names.hpp"

namespace velkor {
namespace {

TEST(NameMeanings, EveryPlatformNameHasOne) {
  std::vector<std::string_view> names = {"ROM_CALL"};
  // A row added to one of these tables without a meaning fails the test below.
  for (const auto& row : RamNames) names.push_back(row.name);
  for (const auto& row : RomRoutines) names.push_back(row.name);
  for (const auto& row : RelativeEntries) names.push_back(row.name);
  for (const std::string_view name : RomCallNames) names.push_back(name);
  for (const std::string_view name : names) EXPECT_FALSE(test::MeaningOf(name).empty()) << name;
}

TEST(NameMeanings, OtherNamesHaveNone) {
  // "rom_call" differs from ROM_CALL only in case, so the lookup must be case-sensitive.
  for (const std::string_view name : {"", "Label0", "rom_call", "GET_KEYS", "CALL", "A"}) {
    EXPECT_TRUE(test::MeaningOf(name).empty()) << name;
  }
}

}  // namespace
}  // namespace velkor
