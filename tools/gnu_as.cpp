#include "gnu_as.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files.hpp"
#include "stop_signals.hpp"

extern char** environ;

namespace velkor::tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kToolPrefix = "z80-unknown-coff-";
// The Z180 forms that the default table decodes, and every Z80 form that
// --all-instructions writes as an instruction (IXH, SLL, RL (IX+d),B, ...).
constexpr const char* kMarch = "-march=z180+full";

class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velkor-asm-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string operator/(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

struct ToolRun {
  bool started = false;
  bool stopped = false;  // a stop signal ended the run, and the tool with it
  int status = -1;       // exit code, or -1 when it did not exit normally
  std::string output;    // standard output and standard error together
};

// Runs the tool (looked up in PATH) with its output going to a file.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const std::string& outputPath) {
  ToolRun run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The tool takes the stop signals as usual, even while this run blocks them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t mask;
  ChildSignalMask(mask);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, tool.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return run;
  const int status = WaitForChild(pid);
  if (TakeStopSignal() != 0) {
    run.stopped = true;
    return run;
  }
  run.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // posix_spawnp reports a missing program as exit code 127 on some systems.
  run.started = run.status != 127;
  run.output = ReadWholeFile(outputPath).text;
  return run;
}

std::string NotStarted(const std::string& tool) {
  return "velkor-asm: cannot run " + tool +
         " (install GNU binutils for the Z80, the Debian package binutils-z80)\n";
}

std::string FileProblem(const std::string& path, int error) {
  return "velkor-asm: " + path + ": " + std::strerror(error) + "\n";
}

// Every undefined name, at the first line that uses it.
std::string UndefinedReport(const MappedSource& mapped, const std::vector<std::string>& names) {
  std::string r;
  for (const std::string& name : names) {
    const std::optional<SourceLocation> at = FirstUse(mapped, name);
    if (at) r += at->file + ":" + std::to_string(at->line) + ": ";
    r += "Error: undefined name " + name + "\n";
  }
  return r;
}

}  // namespace

AssemblyResult Assemble(const MappedSource& mapped) {
  AssemblyResult result;
  ScratchDir dir;
  if (!dir.ok()) {
    result.toolFailure = true;
    result.messages =
        std::string("velkor-asm: cannot create a temporary folder: ") + std::strerror(errno) + "\n";
    return result;
  }
  const std::string source = dir / "listing.s";
  const std::string object = dir / "listing.o";
  const std::string binary = dir / "listing.bin";
  const std::string log = dir / "log";
  if (const int error = WriteNewFile(source, mapped.text)) {
    result.toolFailure = true;
    result.messages = FileProblem(source, error);
    return result;
  }
  const std::string as = std::string(kToolPrefix) + "as";
  const ToolRun assembled =
      RunTool(as, {kMarch, "--fatal-warnings", "-o", object, source}, log);
  if (assembled.stopped) {
    result.stopped = true;
    return result;
  }
  if (!assembled.started) {
    result.toolFailure = true;
    result.messages = NotStarted(as);
    return result;
  }
  result.messages = RelocateMessages(assembled.output, source, mapped);
  if (assembled.status != 0) return result;

  const std::string nm = std::string(kToolPrefix) + "nm";
  // The explicit target spares nm probing its plugins, which costs far more
  // than the listing itself.
  const ToolRun symbols = RunTool(nm, {"--target=coff-z80", "--undefined-only", object}, log);
  if (symbols.stopped) {
    result.stopped = true;
    return result;
  }
  if (!symbols.started || symbols.status != 0) {
    result.toolFailure = true;
    result.messages += symbols.started ? symbols.output : NotStarted(nm);
    return result;
  }
  const std::vector<std::string> undefined = UndefinedNames(symbols.output);
  if (!undefined.empty()) {
    result.messages += UndefinedReport(mapped, undefined);
    return result;
  }

  const std::string objcopy = std::string(kToolPrefix) + "objcopy";
  const ToolRun copied = RunTool(objcopy, {"-O", "binary", "-j", ".text", object, binary}, log);
  if (copied.stopped) {
    result.stopped = true;
    return result;
  }
  if (!copied.started || copied.status != 0) {
    result.toolFailure = true;
    result.messages += copied.started ? copied.output : NotStarted(objcopy);
    return result;
  }
  const FileContent bytes = ReadWholeFile(binary);
  if (bytes.error != 0) {
    result.toolFailure = true;
    result.messages += FileProblem(binary, bytes.error);
    return result;
  }
  // The fill below the listing's origin is no part of the program.
  const size_t fill = std::min<size_t>(mapped.loadAddress, bytes.text.size());
  result.image.assign(bytes.text.begin() + static_cast<std::ptrdiff_t>(fill), bytes.text.end());
  result.ok = true;
  return result;
}

}  // namespace velkor::tools
