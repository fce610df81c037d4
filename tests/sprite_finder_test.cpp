// The data that the traced code draws as sprites: a pointer to it handed to
// a loop that reads through it and stores into the screen, and the near
// misses that are no sprite.
#include <gtest/gtest.h>

#include <vector>

#include "support.hpp"
#include "velkor/analysis/sprite_finder.hpp"
#include "velkor/analysis/trace.hpp"

namespace velkor::test {
namespace {

// A ZShell program: LD HL,(PROGRAM_ADDR) / LD DE,Sprite / ADD HL,DE / a
// load that keeps HL or not / LD DE,Screen / CALL_(Draw) / RET, then Draw:
// LD B,8 / LD A,(DE) / XOR (HL) / LD (DE),A (or NOP) / INC HL / INC DE / DJNZ back
// (or two bytes that are no loop) / RET, then the eight bytes of Sprite at
// $1D up to the program's end.
Bytes Program(uint8_t screenHigh, uint8_t loop, uint8_t load, uint8_t store = 0x12) {
  return {0x2A, 0x3C, 0x8C, 0x11, 0x1D, 0x00, 0x19, load, 0x00, 0x00, 0x11, 0x00, screenHigh,
          0xCD, 0x0F, 0x8C, 0x13, 0x00, 0xC9,
          0x06, 0x08, 0x1A, 0xAE, store, 0x23, 0x13, loop, 0xF9, 0xC9,
          0x18, 0x3C, 0x7E, 0xDB, 0xFF, 0x24, 0x42, 0x81};
}

struct SpriteCase {
  const char* what;
  Bytes program;
  std::vector<FoundSprite> sprites;
};

TEST(SpriteFinder, FindsTheDataThatALoopDrawsIntoTheScreen) {
  constexpr uint8_t kDjnz = 0x10;
  constexpr uint8_t kNop = 0x00;
  constexpr uint8_t kLoadBc = 0x01;  // LD BC,0: the pointer stays
  constexpr uint8_t kLoadHl = 0x21;  // LD HL,0: the pointer is another
  const SpriteCase cases[] = {
      {"XORed into VIDEO_MEM by a loop", Program(0xFC, kDjnz, kLoadBc), {{0x1D, 0x25, 8}}},
      {"into GRAPH_MEM", Program(0x88, kDjnz, kLoadBc), {{0x1D, 0x25, 8}}},
      {"into TEXT_MEM, no picture", Program(0x80, kDjnz, kLoadBc), {}},
      {"no loop", Program(0xFC, kNop, kLoadBc), {}},
      {"a loop that stores nothing", Program(0xFC, kDjnz, kLoadBc, kNop), {}},
      {"the pointer loaded again before the call", Program(0xFC, kDjnz, kLoadHl), {}},
  };
  for (const SpriteCase& c : cases) {
    const TraceMap map = TraceProgram(c.program, {0, true});
    const std::vector<FoundSprite> found = FindSprites(map, true);
    ASSERT_EQ(found.size(), c.sprites.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].first, c.sprites[i].first) << c.what;
      EXPECT_EQ(found[i].end, c.sprites[i].end) << c.what;
      EXPECT_EQ(found[i].width, 8) << c.what;
    }
  }
}

}  // namespace
}  // namespace velkor::test
