#include "gnu_as.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "asm_files.hpp"
#include "asm_signals.hpp"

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
  bool pastFileBound = false;    // ended by SIGXFSZ at kMaxProgramBytes
  bool pastMemoryBound = false;  // out of its kMaxAssemblerMemory
};

// The bound on the resource for a tool: ours, or the caller's lower one.
rlim_t Bound(int resource, size_t ours) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return ours;
  rlim_t bound = static_cast<rlim_t>(ours);
  if (limit.rlim_cur != RLIM_INFINITY) bound = std::min(bound, limit.rlim_cur);
  if (limit.rlim_max != RLIM_INFINITY) bound = std::min(bound, limit.rlim_max);
  return bound;
}

// "64 MiB", or the bytes of a bound that is no whole number of MiB.
std::string SizeText(rlim_t bytes) {
  constexpr rlim_t kMiB = rlim_t{1} << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

// Runs the tool (looked up in PATH) with its output going to a file, and
// within the bounds on what it may write and the memory it may take.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const std::string& outputPath) {
  ToolRun run;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The tool takes the stop signals as usual, even while this run blocks them.
  sigset_t mask;
  ChildSignalMask(mask);
  // This program has one thread: the child may call anything before exec.
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int input = open("/dev/null", O_RDONLY);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(1, 2) < 0) {
      _exit(126);
    }
    for (const auto& [resource, bound] :
         {std::pair{RLIMIT_FSIZE, Bound(RLIMIT_FSIZE, kMaxProgramBytes)},
          std::pair{RLIMIT_AS, Bound(RLIMIT_AS, kMaxAssemblerMemory)}}) {
      rlimit limit{};
      getrlimit(resource, &limit);
      limit.rlim_cur = bound;
      setrlimit(resource, &limit);
    }
    signal(SIGXFSZ, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execvp(tool.c_str(), argv.data());
    _exit(127);
  }
  const int status = WaitForChild(pid);
  if (TakeStopSignal() != 0) {
    run.stopped = true;
    return run;
  }
  run.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.pastFileBound = status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
  // A program that cannot be run ends the child with 127.
  run.started = run.status != 127;
  run.output = ReadWholeFile(outputPath, kMaxProgramBytes).text;
  run.pastMemoryBound = run.output.find(": out of memory allocating") != std::string::npos ||
                        run.output.find("virtual memory exhausted") != std::string::npos;
  return run;
}

// The line for a tool that passed a bound: a .fill, .space, .org or
// repeat that makes more bytes than any listing describes.
std::string PastBound(const ToolRun& run) {
  if (run.pastFileBound) {
    return "velkor-asm: the listing makes more than " +
           SizeText(Bound(RLIMIT_FSIZE, kMaxProgramBytes)) +
           " of program (a .fill, .space, .ds, .org or repeat too large?)\n";
  }
  return "velkor-asm: assembling the listing takes more than " +
         SizeText(Bound(RLIMIT_AS, kMaxAssemblerMemory)) +
         " of memory (a .fill, .space, .ds or repeat too large?)\n";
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
  if (assembled.pastFileBound || assembled.pastMemoryBound) {
    result.messages = PastBound(assembled);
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
  if (copied.pastFileBound || copied.pastMemoryBound) {
    result.messages += PastBound(copied);
    return result;
  }
  if (!copied.started || copied.status != 0) {
    result.toolFailure = true;
    result.messages += copied.started ? copied.output : NotStarted(objcopy);
    return result;
  }
  const FileContent bytes = ReadWholeFile(binary, kMaxProgramBytes);
  if (bytes.error == EFBIG) {
    ToolRun past;
    past.pastFileBound = true;
    result.messages += PastBound(past);
    return result;
  }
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
