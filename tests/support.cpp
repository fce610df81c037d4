/*
 * Runs the disassembler for the tests in two ways, inside the test process or as a child process.
 * The in-process way collects options, input and outputs in a MemoryRun, whose setters return the
 * object for chaining, and Run then hands them to velkor::Run; Disassemble is the short form of
 * such a chain. The child way starts a binary in a chosen directory and brings back its exit code
 * and captured output. Around these stand single-instruction decoding and rendering, lookups in
 * the instruction and name tables, a builder for ZShell files, and file helpers.
 */
#include "support.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "velkor/input/input.hpp"
#include "velkor/core/options.hpp"
#include "velkor/core/name_checks.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/platform/name_meanings.hpp"
#include "velkor/output/renderer.hpp"
#include "velkor/input/range.hpp"

namespace velkor::test {

// Keeps the options and drops the warnings that came with them.
Options ParseOptions(std::span<const std::string_view> parameters) {
  return ParseOptionsWithWarnings(parameters).options;
}

namespace {

// The bytes of a span as the decoder reads them, 0 past the end.
struct SpanBytes {
  std::span<const uint8_t> bytes;
  uint8_t At(unsigned k) const { return k < bytes.size() ? bytes[k] : 0; }
};

}  // namespace

// Applies the given row directly, with no lookup from the opcode bytes, so a test can pair a row
// with bytes of its choice. A short span is filled up with zeros: with 21 34 the third byte reads
// as 0.
Instruction DecodeForm(const InstructionForm& form, std::span<const uint8_t> bytes,
                       int64_t address) {
  SpanBytes span{bytes};
  Instruction instruction;
  decoder_detail::DecodeWithForm(form, span, address, instruction);
  return instruction;
}

// The renderers return the end of what they wrote into room, and the length comes from that
// pointer, not from a terminating zero.
std::string StatementText(const Instruction& instruction, const OperandNames& names) {
  char room[kStatementRoom];
  const char* end = instruction.isDataByte() ? RenderDataByte(instruction.bytes[0], room)
                                             : RenderStatement(instruction, names, room);
  return std::string(room, static_cast<size_t>(end - room));
}

// Null both for a byte without a row and for a prefix byte, which selects a row only together with
// its second byte.
const InstructionForm* DefaultForm(uint8_t first) {
  const FormEntry entry = DefaultEntry(first);
  const bool none = entry.length == 0 || (entry.flags & FormEntry::kPrefix) != 0;
  return none ? nullptr : &InstructionForms[entry.row];
}

// Null as well when the first byte is no prefix, so the second byte is then never looked at.
const InstructionForm* DefaultForm(uint8_t prefix, uint8_t second) {
  const FormEntry entry = DefaultEntry(prefix);
  if ((entry.flags & FormEntry::kPrefix) == 0) return nullptr;
  const FormEntry prefixed = DefaultPrefixedEntry(entry, second);
  return prefixed.length == 0 ? nullptr : &InstructionForms[prefixed.row];
}

std::string_view MeaningOf(std::string_view name) {
  const std::span<const NameMeaning> meanings = NameMeanings();
  // The binary search needs the table sorted by name. It stops at the first name not less than the
  // wanted one, which may be a different name, hence the comparison below.
  const auto row = std::ranges::lower_bound(meanings, name, {}, &NameMeaning::name);
  if (row == meanings.end() || row->name != name) return {};
  return row->meaning;
}

MemoryRun& MemoryRun::Parameters(std::initializer_list<std::string_view> parameters) {
  return Parameters(std::vector<std::string>(parameters.begin(), parameters.end()));
}

MemoryRun& MemoryRun::Parameters(const std::vector<std::string>& parameters) {
  // Long options ("--all-instructions") are taken apart as the program does.
  const std::vector<std::string_view> views(parameters.begin(), parameters.end());
  const CommandLine line = SplitCommandLine(views);
  // This replaces the whole option set, including one from WithOptions, so the long options have
  // to be applied after it.
  config_.options = ParseOptions(line.parameters);
  ApplyLongOptions(line, config_.options);
  return *this;
}

MemoryRun& MemoryRun::WithOptions(const Options& options) {
  config_.options = options;
  return *this;
}

MemoryRun& MemoryRun::ZShell(bool zshell) {
  config_.zshell = zshell;
  return *this;
}

MemoryRun& MemoryRun::BaseName(std::string baseName) {
  config_.baseName = std::move(baseName);
  return *this;
}

MemoryRun& MemoryRun::ProgramName(std::string programName) {
  config_.programName = std::move(programName);
  return *this;
}

MemoryRun& MemoryRun::WithMap(const ProgramMap* map) {
  config_.map = map;
  return *this;
}

MemoryRun& MemoryRun::WithViews(std::initializer_list<View> views) {
  // The list is the complete choice: views set earlier are switched off first, and an empty list
  // leaves none.
  config_.writeMap = config_.writeGraph = config_.writeHtml = false;
  for (const View view : views) {
    switch (view) {
      case View::kMap: config_.writeMap = true; break;
      case View::kGraph: config_.writeGraph = true; break;
      case View::kHtml: config_.writeHtml = true; break;
    }
  }
  return *this;
}

// Only the address is kept here, as in On and Into, so the object must outlive the call of Run.
MemoryRun& MemoryRun::From(ByteSource& source) {
  source_ = &source;
  return *this;
}

MemoryRun& MemoryRun::On(Console& console) {
  console_ = &console;
  return *this;
}

MemoryRun& MemoryRun::Into(OutputFiles& files) {
  files_ = &files;
  return *this;
}

// The defaults are local, so each call starts with a fresh memory source, console and set of
// output strings. The qualified velkor::Run is needed because this member hides the free function.
Disassembled MemoryRun::Run() const {
  MemorySource memory(input_);
  Console quiet;
  StringOutputFiles strings;
  Disassembled d;
  d.result = velkor::Run(config_, source_ != nullptr ? *source_ : memory,
                         files_ != nullptr ? *files_ : strings,
                         console_ != nullptr ? *console_ : quiet);
  // With the caller's own files the outputs went there, and only the result is filled in.
  if (files_ != nullptr) return d;
  d.listing = strings.listing();
  d.include = strings.include();
  d.includeCreated = strings.includeCreated();
  for (const View view : {View::kMap, View::kGraph, View::kHtml}) {
    d.views[static_cast<size_t>(view)] = strings.view(view);
  }
  d.index = strings.index();
  return d;
}

// The input's name alone decides whether the bytes are taken as a ZShell file; their content is
// not examined for it.
Disassembled Disassemble(const Bytes& input, const std::vector<std::string>& options,
                         std::string_view inputName, std::string_view baseName) {
  return MemoryRun(input)
      .Parameters(options)
      .ZShell(IsZShellName(inputName))
      .BaseName(std::string(baseName))
      .Run();
}

Disassembled Disassemble(const Bytes& input, std::initializer_list<std::string_view> options,
                         std::string_view inputName, std::string_view baseName) {
  return Disassemble(input, std::vector<std::string>(options.begin(), options.end()), inputName,
                     baseName);
}

// The last line gets its line end too.
std::string CrLf(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (const std::string_view line : lines) {
    s += line;
    s += "\r\n";
  }
  return s;
}

// The size word w stands at offset 55 and the description starts at 64 + w. For w = 0 the zeros
// fill 57 to 63, FD lands on 62, and the description begins at 64.
Bytes ZShellFile(std::string_view description, const Bytes& code, uint16_t w) {
  Bytes file;
  // The last 4 are the description's zero byte and the three checksum bytes.
  file.reserve(64 + w + description.size() + code.size() + 4);
  for (const char c : std::string_view("**TI85**\x1a\x0c")) file.push_back(static_cast<uint8_t>(c));
  while (file.size() < 55) file.push_back(' ');
  file.push_back(static_cast<uint8_t>(w & 0xFF));
  file.push_back(static_cast<uint8_t>(w >> 8));
  for (int i = 0; i < w + 7; ++i) file.push_back(0);
  file[61 + w + 1] = 0xFD;  // ZShell's signature, 00 FD, behind the string's size word
  for (const char c : description) file.push_back(static_cast<uint8_t>(c));
  file.push_back(0);
  for (const uint8_t b : code) file.push_back(b);
  for (const uint8_t checksum : {0xAA, 0xBB, 0xCC}) file.push_back(checksum);
  return file;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkor-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so it needs a writable buffer, and the path is taken
  // only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream f(path, std::ios::binary);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {

// Stops at the end of the file and equally on a read error, so a descriptor of -1 yields an empty
// string.
std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir) {
  // Output goes to files instead of pipes, so the parent can wait first and read later without a
  // full pipe blocking the child.
  TempDir captures;
  const std::string outPath = (captures / "out").string();
  const std::string errPath = (captures / "err").string();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit, so it runs no destructors or exit handlers of the test process;
    // captures would otherwise be deleted under the parent. A relative program path is resolved
    // after this change of directory.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramRun run;
  // Death by a signal becomes 128 plus its number, as in a shell: signal 11 gives 139. 127 may
  // also mean that the directory change or execv failed.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const int outFd = open(outPath.c_str(), O_RDONLY);
  const int errFd = open(errPath.c_str(), O_RDONLY);
  run.out = Drain(outFd);
  run.err = Drain(errFd);
  close(outFd);
  close(errFd);
  return run;
}

ProgramRun RunVelkor(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  return RunProgram(VELKOR_BINARY, args, dir);
}

std::optional<std::string> FindInPath(std::string_view tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry means the current directory.
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / tool;
    std::error_code error;
    // Directories can carry the execute bit too, so access alone would accept them.
    if (std::filesystem::is_regular_file(candidate, error) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return std::nullopt;
}

bool HaveGnuAs() { return FindInPath("z80-unknown-coff-as").has_value(); }

}  // namespace velkor::test
