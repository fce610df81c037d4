// Helpers shared by the tests: running the library in memory, parts of the
// pipeline on their own, running the built program in a temporary folder,
// and small file utilities.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/analysis/listing_index.hpp"
#include "velkor/knowledge/program_map.hpp"
#include "velkor/core/options.hpp"
#include "velkor/isa/instruction.hpp"
#include "velkor/isa/instruction_table.hpp"
#include "velkor/input/input.hpp"
#include "velkor/names/operand_names.hpp"
#include "velkor/run/run.hpp"

namespace velkor::test {

using Bytes = std::vector<uint8_t>;

// What a run in memory wrote.
struct Disassembled {
  RunResult result;
  std::string listing;
  std::string include;
  bool includeCreated = false;
  std::array<std::string, kViewCount> views;  // those asked for
  ListingIndex index;                          // the views' index, when one was asked for
  const std::string& view(View view) const { return views[static_cast<size_t>(view)]; }
};

// One run of the whole pipeline in memory, set up step by step and then run:
//   MemoryRun(bytes).WithOptions(options).ZShell().WithMap(&map).WithViews({View::kMap}).Run()
// Unless set: the bytes read as a raw image, the default options, no base
// name, no map and no view, a console that lets the run go on, and the
// outputs kept in memory.
class MemoryRun {
 public:
  explicit MemoryRun(Bytes input) : input_(std::move(input)) {}
  // The options of the parameters as the program takes them apart, long
  // options ("--trace") too.
  MemoryRun& Parameters(std::initializer_list<std::string_view> parameters);
  MemoryRun& Parameters(const std::vector<std::string>& parameters);
  MemoryRun& WithOptions(const Options& options);
  MemoryRun& ZShell(bool zshell = true);
  MemoryRun& BaseName(std::string baseName);
  MemoryRun& ProgramName(std::string programName);
  MemoryRun& WithMap(const ProgramMap* map);
  MemoryRun& WithViews(std::initializer_list<View> views);
  // The input read from the source in place of the bytes.
  MemoryRun& From(ByteSource& source);
  MemoryRun& On(Console& console);
  // The outputs written to the files given; the run then gives its result alone.
  MemoryRun& Into(OutputFiles& files);
  Disassembled Run() const;

 private:
  Bytes input_;
  RunConfig config_;
  ByteSource* source_ = nullptr;
  Console* console_ = nullptr;
  OutputFiles* files_ = nullptr;
};

// Runs the whole pipeline in memory. `inputName` decides the file kind.
Disassembled Disassemble(const Bytes& input, std::initializer_list<std::string_view> options = {},
                         std::string_view inputName = "IN.BIN", std::string_view baseName = "OUT");
Disassembled Disassemble(const Bytes& input, const std::vector<std::string>& options,
                         std::string_view inputName = "IN.BIN", std::string_view baseName = "OUT");

// The options of the parameters, without the warnings about them.
Options ParseOptions(std::span<const std::string_view> parameters);

// The operands of a form read from the bytes behind its opcode bytes (0
// past the span's end), as the decoder reads them: for forms made up
// outside the table, such as a template's.
Instruction DecodeForm(const InstructionForm& form, std::span<const uint8_t> bytes,
                       int64_t address);

// The statement as the listing writes it (a data byte as ".db"), as a string.
std::string StatementText(const Instruction& instruction, const OperandNames& names);

// The default table's form for a first byte, and for a prefix and the
// second byte, as decoding finds it; null for none (and for a prefix alone).
const InstructionForm* DefaultForm(uint8_t first);
const InstructionForm* DefaultForm(uint8_t prefix, uint8_t second);

// What a TI-85 or ZShell name means, from the page's table of meanings;
// empty for any other name.
std::string_view MeaningOf(std::string_view name);

// The example programs in examples/, every one of them.
inline constexpr const char* kExampleSources[] = {
    "hello.asm", "worm.asm", "guess.asm", "menu.asm",   "bounce.asm", "tune.asm",
    "rocks.asm", "quiz.asm", "organ.asm", "scores.asm", "lander.asm", "pilot.asm",
    "banner.asm", "signs.asm", "garden.asm", "letters.asm", "duel.asm", "chimes.asm",
    "metro.asm", "delve.asm", "sketch.asm", "steer.asm"};

// Lines joined with CR LF, each ended by one.
std::string CrLf(std::initializer_list<std::string_view> lines);

// A ZShell program file: 55 header bytes, the length word w at 55, w + 7
// skipped bytes, the description with its zero byte, the code, 3 checksum bytes.
Bytes ZShellFile(std::string_view description, const Bytes& code, uint16_t w = 12);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteFile(const std::filesystem::path& path, std::string_view text);
std::string ReadFile(const std::filesystem::path& path);

struct ProgramRun {
  int exitCode = -1;  // exit status, or 128 + signal
  std::string out;    // standard output
  std::string err;    // standard error
};

// Runs a program with the arguments in `dir`, standard input from /dev/null.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir);
// The built velkor program.
ProgramRun RunVelkor(const std::vector<std::string>& args, const std::filesystem::path& dir);

// The path of the program in PATH, if it is there.
std::optional<std::string> FindInPath(std::string_view tool);

// Whether GNU as for the Z80 (z80-unknown-coff-as) is in PATH.
bool HaveGnuAs();

// CI must have GNU as for the Z80; elsewhere its absence skips the test.
#define VELKOR_REQUIRE_GNU_AS()                                                   \
  do {                                                                            \
    if (!::velkor::test::HaveGnuAs()) {                                           \
      if (std::getenv("CI") != nullptr) FAIL() << "z80-unknown-coff-as missing"; \
      GTEST_SKIP() << "z80-unknown-coff-as is not installed";                     \
    }                                                                             \
  } while (false)

// The program's path in var; CI must have it, elsewhere its absence skips
// the test.
#define VELKOR_REQUIRE_TOOL(var, name)                                       \
  const std::optional<std::string> var = ::velkor::test::FindInPath(name);   \
  if (!var) {                                                                \
    if (std::getenv("CI") != nullptr) FAIL() << name << " is not installed"; \
    GTEST_SKIP() << name << " is not installed";                             \
  }

}  // namespace velkor::test
