// The byte fetcher: reads the input, keeps the program counter in step and
// records every byte's hex and character forms in the line state.
#pragma once

#include <cstdint>
#include <string>

#include "velkor/input.hpp"

namespace velkor {

// The texts of the line being built, and the saved copy that a rejected
// table row is rolled back to.
struct LineState {
  std::string pre;   // address prefix and hex forms of the bytes
  std::string cs;    // character forms (opcode layout only)
  std::string out;   // the statement
  std::string post;  // trailing comment
  std::string oldp, ocs, opost;

  LineState();
  void Clear() {
    pre.clear();
    cs.clear();
    post.clear();
  }
  void Save() {
    oldp = pre;
    ocs = cs;
    opost = post;
  }
  void Restore() {
    pre = oldp;
    cs = ocs;
    post = opost;
  }
};

class Fetcher {
 public:
  // charForms: option O, the character column is captured too.
  Fetcher(InputFile& input, bool charForms) : input_(input), charForms_(charForms) {}

  // Bytes that the read did not deliver read as 0 and are still captured.
  uint8_t FetchByte() {
    RememberPosition();
    uint8_t byte = 0;
    r = input_.Read(&byte, 1);
    ++pc;
    CaptureByte(byte);
    return byte;
  }
  uint16_t FetchWord();
  void CaptureByte(uint8_t x) {
    if (!capture_) return;
    AppendHexForm(line.pre, x);
    if (charForms_) AppendCharForm(line.cs, x);
  }
  void SaveLine() {
    if (capture_) line.Save();
  }
  void RestoreLine() {
    if (capture_) line.Restore();
  }
  // Undoes the last n (1 or 2) FetchByte calls: pc back by n, the input
  // back to where it stood before them (by the bytes actually delivered).
  void StepBack(unsigned n);

  // The first byte of a pass: read without moving pc or capturing.
  uint8_t ReadFirstByte();

  // Whether captures go into the line texts at all: pass 1 writes no line,
  // so it skips building them.
  void SetCapture(bool on) { capture_ = on; }
  bool capturing() const { return capture_; }

  InputFile& input() { return input_; }

  static void AppendHexForm(std::string& s, uint8_t x);
  static void AppendCharForm(std::string& s, uint8_t x);

  int64_t pc = 0;  // address of the byte read last
  unsigned r = 0;  // bytes the latest read delivered
  LineState line;

 private:
  void RememberPosition() {
    before_[1] = before_[0];
    before_[0] = input_.position();
  }

  InputFile& input_;
  bool charForms_;
  bool capture_ = true;
  int64_t before_[2] = {0, 0};  // positions before the last two fetches
};

}  // namespace velkor
