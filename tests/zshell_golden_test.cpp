// A small ZShell program, built here byte by byte, against listings and an
// include file written out by hand in tests/fixtures/decoder.
#include <gtest/gtest.h>

#include <string>

#include "support.hpp"

namespace velkor::test {
namespace {

// Addresses start at 0 with the 10-byte description, so the code is at $0a.
const Bytes kCode = {
    0xCD, 0x09, 0x8C, 0x08,        // 0a ROM_CALL CLEARLCD
    0x2A, 0x3C, 0x8C,              // 0e LD HL,(PROGRAM_ADDR)
    0x06, 0x05,                    // 11 LD B,5
    0x11, 0x43, 0x00,              // 13 loop: LD DE,message
    0xCD, 0x0F, 0x8C, 0x3B, 0x00,  // 16 relative call of the routine at 3b
    0xDB, 0x01,                    // 1b IN A,(1)
    0xD3, 0x05,                    // 1d OUT (5),A
    0x10, 0xF2,                    // 1f DJNZ loop
    0xCD, 0xBE, 0x01,              // 21 wait: CALL GET_KEY
    0xFE, 0x0F,                    // 24 CP $0f
    0x20, 0xF9,                    // 26 JR NZ,wait
    0x21, 0x34, 0x12,              // 28 $1234 four times, $4000 three times
    0x22, 0x00, 0x40,              //
    0x21, 0x34, 0x12,              //
    0x22, 0x00, 0x40,              //
    0x21, 0x34, 0x12,              //
    0x22, 0x00, 0x40,              //
    0xC9,                          // 3a RET
    0x01, 0x34, 0x12,              // 3b routine: LD BC,$1234
    0xCD, 0x09, 0x8C, 0x0B,        // 3e ROM_CALL D_ZT_STR
    0xC9,                          // 42 RET
    'H',  'i',  '!',  0x00,        // 43 message
};

Bytes GameFile() { return ZShellFile("It's \"ok\"", kCode); }

// Fixtures are kept with plain line ends; the program writes CR LF.
std::string Fixture(std::string_view name) {
  const std::string text =
      ReadFile(std::string(VELKOR_SOURCE_DIR) + "/tests/fixtures/decoder/" + std::string(name));
  EXPECT_FALSE(text.empty()) << name;
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

TEST(ZShellGolden, ProgramWritesTheListingAndIncludeFile) {
  TempDir dir;
  WriteFile(dir / "GAME.85S", GameFile());
  const ProgramRun run = RunVelkor({"GAME.85S", "OUT", "/R"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "OUT.ASM"), Fixture("game.asm"));
  EXPECT_EQ(ReadFile(dir / "OUT.INC"), Fixture("game.inc"));
}

TEST(ZShellGolden, ListingLayout) {
  const Disassembled d = Disassemble(GameFile(), {"/R", "/L"}, "GAME.85S");
  EXPECT_EQ(d.listing, Fixture("game_listing.asm"));
  EXPECT_EQ(d.include, Fixture("game.inc"));
}

}  // namespace
}  // namespace velkor::test
