/*
 * Reads operand words, steps back and formats captured bytes, with pc advancing by the bytes asked
 * for even when the input delivers fewer.
 */
#include "velkor/fetcher.hpp"

#include "velkor/text.hpp"

namespace velkor {

LineState::LineState() {
  for (std::string* s : {&pre, &cs, &out, &post, &oldp, &ocs, &opost}) s->reserve(256);
}

uint16_t Fetcher::FetchWord() {
  RememberPosition();
  uint8_t bytes[2] = {0, 0};
  r = input_.Read(bytes, 2);
  pc += 2;
  CaptureByte(bytes[0]);
  CaptureByte(bytes[1]);
  // Low byte first: 34 12 gives $1234.
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void Fetcher::StepBack(unsigned n) {
  pc -= n;
  // Restored, not subtracted like pc, since a fetch at the end of input may not have moved the
  // position.
  input_.SetPosition(before_[n - 1]);
}

uint8_t Fetcher::ReadFirstByte() {
  uint8_t byte = 0;
  r = input_.Read(&byte, 1);
  return byte;
}

void Fetcher::AppendHexForm(std::string& s, uint8_t x) {
  AppendHexByte(s, x);
  s.push_back(' ');
}

void Fetcher::AppendCharForm(std::string& s, uint8_t x) {
  if (x < 32) {
    s.append(3, ' ');
    return;
  }
  s.push_back('\'');
  s.push_back(static_cast<char>(x));
  s.append("' ");
}

}  // namespace velkor
