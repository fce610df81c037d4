// The inputs that the benchmarks run on, generated from fixed seeds so that
// every run and every machine sees the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velkor::bench {

using Bytes = std::vector<uint8_t>;

// n bytes of a fixed pseudo-random sequence.
Bytes RandomBytes(size_t n, uint64_t seed);

// n bytes of plausible Z80 code: rows of the instruction table with jump
// and call targets at nearby instruction starts, ROM_CALLs, relative call
// macros, RAM names and a small pool of repeated words.
Bytes CodeBytes(size_t n, uint64_t seed);

// A ZShell program file holding the description and the code.
Bytes ZShellProgram(const std::string& description, const Bytes& code);

struct Workload {
  std::string name;                  // W1, W2, W2R, ...
  std::string fileName;              // decides the file kind: .BIN raw, .85S ZShell
  std::vector<std::string> options;  // velkor's options
  bool z80dasm = false;              // compare with z80dasm on the same bytes
  Bytes bytes;
  std::vector<std::pair<std::string, std::string>> files = {};  // more files beside: name, text
};

// Every workload; W3 is 16 MiB, W3S the 1 MiB image it is measured against,
// W3SL and W3SO the same in the L and O layouts. W1H, W1V and W3V ask for
// views: the page, and all three.
std::vector<Workload> AllWorkloads();

}  // namespace velkor::bench
