// The traced listing of every example and the sprites that its page draws,
// as recorded in tests/fixtures/traced/. Every bound of the analysis
// (analysis/settings.hpp) keeps them over its plateau; most bounds moved
// beyond it change one of them and fail here, the others fail the test
// that settings.hpp names.
// VELKOR_RECORD_TRACED=1 writes the listings anew (after a wanted change)
// and prints the lines of sprites.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace velkor::test {
namespace {

const std::filesystem::path kFixtures = VELKOR_SOURCE_DIR "/tests/fixtures/traced";

std::vector<std::string> ExampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(VELKOR_SOURCE_DIR "/examples")) {
    if (entry.path().extension() == ".asm") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string WithoutCr(const std::string& text) {
  std::string plain;
  for (const char c : text) {
    if (c != '\r') plain += c;
  }
  return plain;
}

// One line for each sprite of the page: the example's name, the sprite's
// id and its size.
std::string Sprites(const std::string& name, const std::string& page) {
  static const std::regex kSprite(
      R"re(id="(sprite-[0-9a-f]+)"[^>]*aria-label="sprite ([0-9]+ by [0-9]+)")re");
  std::string lines;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kSprite); it != std::sregex_iterator(); ++it) {
    lines += name + " " + (*it)[1].str() + " " + (*it)[2].str() + "\n";
  }
  return lines;
}

class TracedExample : public testing::TestWithParam<std::string> {};

TEST_P(TracedExample, IsAsRecorded) {
  VELKOR_REQUIRE_GNU_AS();
  const std::string name = GetParam();
  TempDir dir;
  const ProgramRun built = RunProgram(
      VELKOR_ASM_BINARY, {"--85s", std::string(VELKOR_SOURCE_DIR "/examples/") + name + ".asm", "-o", "GAME.85S"},
      dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const ProgramRun listed = RunVelkor({"GAME.85S", "OUT", "--trace", "--html", "OUT.HTML"}, dir.path());
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const std::string listing = WithoutCr(ReadFile(dir / "OUT.ASM"));
  const std::string sprites = Sprites(name, ReadFile(dir / "OUT.HTML"));
  if (std::getenv("VELKOR_RECORD_TRACED") != nullptr) {
    WriteFile(kFixtures / (name + ".asm"), listing);
    std::cout << sprites;  // the lines of sprites.txt
    return;
  }
  EXPECT_EQ(listing, ReadFile(kFixtures / (name + ".asm")));
  std::string recorded;
  std::istringstream lines(ReadFile(kFixtures / "sprites.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(name + " ")) recorded += line + "\n";
  }
  EXPECT_EQ(sprites, recorded);
}

INSTANTIATE_TEST_SUITE_P(Examples, TracedExample, testing::ValuesIn(ExampleNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace velkor::test
