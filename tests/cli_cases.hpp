// The pieces of the command line's end-to-end cases: what a case puts in
// its folder, what it expects there afterwards, and the lists of cases
// (cli_cases.cpp) that cli_test.cpp runs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "support.hpp"
#include "velkor/core/options.hpp"
#include "velkor/knowledge/kept_map.hpp"

namespace velkor::test::cli {

namespace fs = std::filesystem;

// What the folder holds before the run.
struct Prep {
  enum Kind { kFile, kDir, kReadOnlyDir, kFifo, kSymlink, kHardLink, kSparse } kind;
  std::string name;
  Bytes bytes;         // kFile
  std::string target;  // kSymlink, kHardLink
  int64_t size = 0;    // kSparse
  unsigned mode = 0;   // kFile: its mode, when not 0
};

inline Prep File(std::string name, Bytes bytes) {
  return {Prep::kFile, std::move(name), std::move(bytes), ""};
}
inline Prep Text(std::string name, std::string_view text) {
  return File(std::move(name), Bytes(text.begin(), text.end()));
}
inline Prep Dir(std::string name) { return {Prep::kDir, std::move(name), {}, ""}; }
inline Prep ReadOnlyDir(std::string name) { return {Prep::kReadOnlyDir, std::move(name), {}, ""}; }
inline Prep Fifo(std::string name) { return {Prep::kFifo, std::move(name), {}, ""}; }
inline Prep Symlink(std::string name, std::string target) {
  return {Prep::kSymlink, std::move(name), {}, std::move(target)};
}
inline Prep HardLink(std::string name, std::string target) {
  return {Prep::kHardLink, std::move(name), {}, std::move(target)};
}
// A file of `size` bytes that takes no room on the disk.
inline Prep Sparse(std::string name, int64_t size) { return {Prep::kSparse, std::move(name), {}, "", size}; }
inline Prep WithMode(Prep p, unsigned mode) {
  p.mode = mode;
  return p;
}

// One entry of the folder afterwards.
struct Expect {
  enum Kind { kKept, kExact, kTail, kContains } kind;
  std::string name;
  std::string text;   // kExact: the whole file; kTail: its last lines
  size_t lines = 0;   // kTail: the number of lines
  unsigned mode = 0;  // its permission bits, when not 0
  std::vector<std::string> parts = {};  // kContains: texts it holds (none: it is not empty)
};

inline Expect Kept(std::string name) { return {Expect::kKept, std::move(name), "", 0}; }
inline Expect Exact(std::string name, std::string text) {
  return {Expect::kExact, std::move(name), std::move(text), 0};
}
inline Expect Tail(std::string name, std::string text, size_t lines) {
  return {Expect::kTail, std::move(name), std::move(text), lines};
}
inline Expect Contains(std::string name, std::vector<std::string> parts) {
  return {Expect::kContains, std::move(name), "", 0, 0, std::move(parts)};
}
inline Expect NotEmpty(std::string name) { return Contains(std::move(name), {}); }
inline Expect WithMode(Expect e, unsigned mode) {
  e.mode = mode;
  return e;
}

struct Case {
  std::string name;
  std::vector<Prep> prep;
  std::vector<std::string> args;
  int exitCode;
  std::string err;  // pattern for the whole of standard error; empty: nothing
  std::vector<Expect> files;
  bool usage = false;
  std::string skip = {};   // why the case cannot run here
  std::string out = {};    // the whole of standard output, in place of the banner
  std::string shell = {};  // a shell command that runs "$VELKOR" in place of args
  bool silent = false;     // nothing at all on standard output
};

// A usage error: no banner, nothing on standard output.
inline Case Silent(Case c) {
  c.silent = true;
  return c;
}

// A case whose program runs in a shell: a pipe, a umask, a file size limit.
inline Case InShell(Case c, std::string command) {
  c.shell = std::move(command);
  return c;
}

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A pattern that matches the text and nothing else.
inline std::string Literal(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string_view(".[]()*+?$^\\|{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// One line on standard error that names the file and gives the reason.
inline std::string OneLine(std::string_view file, std::string_view reason) {
  return "[^\n]*" + Literal(file) + "[^\n]*" + std::string(reason) + "[^\n]*\n";
}

// The warning lines of a run that starts, exactly.
inline std::string Warnings(std::initializer_list<std::string_view> lines) {
  std::string pattern;
  for (const std::string_view line : lines) {
    pattern += Literal("velkor: warning: " + std::string(line)) + "\n";
  }
  return pattern;
}

inline std::string RawWithoutD(std::string_view input) {
  return Warnings({std::string(input) +
                   ": a raw image read without option D: its first bytes, up to a zero byte, "
                   "become the description"});
}

inline std::string Header(std::initializer_list<std::string_view> rest) {
  std::string s = CrLf({"    #include OUT.INC", "    #include ti-85.h", "    .org    0"});
  return s + CrLf(rest);
}

// Six bytes: LD A,$41 / NOP / RET / 21 34, an LD HL whose word the file cuts.
inline const Bytes kImage = {0x3E, 0x41, 0x00, 0xC9, 0x21, 0x34};
inline const std::string kImageListing = Header({"    LD      A,$41", "    NOP     ", "    RET     ",
                                          "    .db     $21 ; '!'", "    INC     (HL)", "    .end"});
inline const std::string kImageCutWordListing = Header(
    {"    LD      A,$41", "    NOP     ", "    RET     ", "    LD      HL,$0034", "    .end"});
inline const std::string kNothingDecoded = Header({"    .end"});
inline const std::string kEmptyDescription = Header({"    .db     \"\",0", "    .end"});
inline const std::string kPrevious = "previous listing\r\n";

// The listing as option N writes it: no include line.
inline std::string WithoutIncludeLine(const std::string& listing) {
  return listing.substr(listing.find("\r\n") + 2);
}

// LD HL,$1234 named as a constant with /C0 (a single use is enough).
inline const Bytes kConstant = {0x21, 0x34, 0x12};
inline const std::string kConstantListing = Header({"    LD      HL,Const0", "    .end"});
inline const std::string kConstantInclude = CrLf({"Const0 = $1234"});

inline Bytes ZShellPrefix(size_t n) {
  Bytes b = ZShellFile("", {}, 0);
  b.resize(n);
  return b;
}

inline Bytes LengthWordPastEnd() {
  Bytes b = ZShellFile("Hi", {0xC9}, 0);
  b[55] = 0x00;
  b[56] = 0x10;
  return b;
}

inline Bytes DescriptionWithoutZero() {
  Bytes b = ZShellPrefix(64);
  b.push_back('H');
  b.push_back('i');
  return b;
}

// NOPs up to an LD HL,$1234 that ends the file.
inline Bytes NopsThenLoad(size_t size) {
  Bytes b(size, 0x00);
  b[size - 3] = 0x21;
  b[size - 2] = 0x34;
  b[size - 1] = 0x12;
  return b;
}

// The lists of cases, by concern.
Case NoAccess();
Case ReadError();
Case ProcFile();
std::vector<Case> ReplacingCases();
std::vector<Case> MapCases();
std::vector<Case> ViewCases();
std::vector<Case> ProgramKindCases();
std::vector<Case> StandardOutputCases();
std::vector<Case> MapAsOutputCases();
std::vector<Case> NameSlipCases();

}  // namespace velkor::test::cli
