// Checks of the disassembly's output that the fuzz target applies to every
// input. Compiled without coverage instrumentation: the checks themselves
// are no part of what the fuzzer should explore.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/core/options.hpp"
#include "velkor/run/run.hpp"

namespace velkor::fuzz {

using Bytes = std::span<const uint8_t>;

struct Output {
  RunStatus status;
  std::string listing;
  std::string include;
  bool includeCreated;
};

// One line of the body, reduced to what every layout shows the same way.
struct Item {
  std::string text;            // "Label3:", "Data0:", a statement or ".db $hh"
  bool isCode = false;         // a statement or data-byte line
  int address = -1;            // listing layout only, low 16 bits
  std::vector<uint8_t> bytes;  // listing and opcode layouts only
};

struct Parsed {
  std::vector<Item> items;
  std::string closing;
};

enum class Layout { kPlain, kListing, kOpcode };

// Prints what broke and aborts, which the fuzzer reports as a crash.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});
inline void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

// The header, the body lines and the names of one layout's output; in the
// listing layout also the byte columns against the file.
Parsed CheckLayout(const Output& out, bool zshell, Bytes file, const Options& options,
                   Layout layout);

// The same lines in the same order; with bytes, the same byte columns too.
void CheckSameLines(const Parsed& a, const Parsed& b, const char* what, bool bytes);

}  // namespace velkor::fuzz
