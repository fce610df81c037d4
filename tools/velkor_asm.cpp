// velkor-asm: assembles a listing written by velkor (any layout) with GNU as
// for the Z80 and writes the program's bytes, raw or as a ZShell file.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm_files.hpp"
#include "gnu_as.hpp"
#include "reassembly.hpp"
#include "asm_signals.hpp"
#include "system/files.hpp"
#include "system/stop_signals.hpp"
#include "velkor/core/text.hpp"
#include "velkor/core/version.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kExitListing = 1;  // the listing does not assemble
constexpr int kExitUsage = 2;
constexpr int kExitSystem = 3;  // a file or the assembler could not be used

constexpr const char* kPlatformFile = "ti-85.inc";
// The listing name that reads standard input.
constexpr std::string_view kStandardInput = "-";
// The output name that writes standard output, as for velkor.
constexpr std::string_view kStandardOutput = "-";
constexpr const char* kFifoRefused =
    "a FIFO is not read as a listing (give a regular file, or a pipe such as /dev/stdin)";

void PrintHelp() {
  std::fputs(
      "Usage: velkor-asm [OPTIONS] LISTING\n"
      "Assembles a listing written by velkor (plain, L or O layout) with GNU as\n"
      "for the Z80 and writes the program's bytes. LISTING - reads standard input.\n"
      "\n"
      "  -o FILE      write to FILE (default: LISTING with .bin or .85s;\n"
      "               needed for a listing from standard input); - writes\n"
      "               to standard output (not a terminal)\n"
      "  --85s        write a ZShell program file instead of the raw image\n"
      "  --name NAME  variable name in the ZShell file (default: from FILE)\n"
      "  -I DIR       look for ti-85.inc in DIR first\n"
      "  --help       show this help\n"
      "  --version    show the version\n"
      "\n"
      "Exit codes: 0 written, 1 the listing does not assemble, 2 bad command\n"
      "line, 3 a file or the assembler could not be used. Stopped by a signal\n"
      "(SIGINT, SIGTERM, SIGHUP, SIGPIPE, ...: any whose default action ends a\n"
      "program, but the faults), it removes its temporary files and ends by the\n"
      "signal.\n",
      stdout);
}

struct Settings {
  std::string listing;
  std::string output;
  std::string name;
  bool zshell = false;
  std::vector<std::string> includeDirs;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "velkor-asm: %s\nTry 'velkor-asm --help'.\n", message.c_str());
  return kExitUsage;
}

// Parses the arguments; returns an exit code when the run ends here.
std::optional<int> ParseArguments(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    } else if (a == "--version") {
      std::printf("velkor-asm %.*s\n", static_cast<int>(velkor::kVersion.size()),
                  velkor::kVersion.data());
      return 0;
    } else if (a == "--85s") {
      s.zshell = true;
    } else if (a == "-o" || a == "--output" || a == "--name" || a == "-I") {
      const std::optional<std::string> v = value();
      if (!v) return UsageError("option " + std::string(a) + " needs a value");
      if (a == "--name") {
        s.name = *v;
      } else if (a == "-I") {
        s.includeDirs.push_back(*v);
      } else {
        s.output = *v;
      }
    } else if (a.starts_with("-o") && a.size() > 2) {
      s.output = std::string(a.substr(2));
    } else if (a.starts_with("--output=")) {
      s.output = std::string(a.substr(9));
    } else if (a.starts_with("--name=")) {
      s.name = std::string(a.substr(7));
    } else if (a.starts_with("-I") && a.size() > 2) {
      s.includeDirs.emplace_back(a.substr(2));
    } else if (a.size() > 1 && a[0] == '-' && a != kStandardInput) {
      return UsageError("unknown option " + std::string(a));
    } else if (!s.listing.empty()) {
      return UsageError("more than one listing given");
    } else {
      s.listing = std::string(a);
    }
  }
  if (s.listing.empty()) return UsageError("no listing given");
  if (s.listing == kStandardInput && s.output.empty()) {
    return UsageError("a listing from standard input needs -o FILE");
  }
  // A program's bytes would garble the terminal.
  if (s.output == kStandardOutput && isatty(STDOUT_FILENO)) {
    return UsageError("-o - writes the program's bytes to standard output, which is a terminal "
                      "(redirect it, or give -o FILE)");
  }
  if (s.zshell && s.name.size() > velkor::kZShellNameBytes) {
    const std::string cut(velkor::ZShellVariableName(s.name));
    std::fprintf(stderr, "velkor-asm: warning: --name %s is cut to %zu characters: %s\n",
                 s.name.c_str(), velkor::kZShellNameBytes, cut.c_str());
  }
  return std::nullopt;
}

// GAME.ASM gives GAME.BIN or GAME.85S; game.asm gives game.bin or game.85s.
std::string DefaultOutput(const std::string& listing, bool zshell) {
  const fs::path path(listing);
  const std::string ext = path.extension().string();
  const bool upper = !ext.empty() && velkor::UpperCase(ext) == ext;
  std::string suffix = zshell ? ".85s" : ".bin";
  if (upper) suffix = velkor::UpperCase(suffix);
  fs::path out = path;
  out.replace_extension(suffix);
  return out.string();
}

fs::path ProgramDir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

std::optional<std::string> FindPlatformInclude(const Settings& s) {
  std::vector<fs::path> dirs(s.includeDirs.begin(), s.includeDirs.end());
  const fs::path here = ProgramDir();
  if (!here.empty()) {
    dirs.push_back(here);
    dirs.push_back(here.parent_path() / "share" / "velkor");
  }
  dirs.emplace_back(VELKOR_ASM_DATADIR);
  for (const fs::path& dir : dirs) {
    std::error_code error;
    const fs::path candidate = dir / kPlatformFile;
    if (fs::is_regular_file(candidate, error)) return fs::absolute(candidate, error).string();
  }
  return std::nullopt;
}

// The files a run reads, which its output must not replace, with what
// each is: "the listing", "the include file OUT.INC".
struct Input {
  struct stat identity;
  std::string what;
};
using Inputs = std::vector<Input>;

// One included file: its text, or why it cannot be used.
velkor::IncludeText ReadInclude(const std::string& path, std::string_view name, Inputs& inputs) {
  const velkor::tools::FileContent file = velkor::tools::ReadWholeFile(
      path, velkor::kMaxIncludeBytes, velkor::tools::FileKinds::kRegularOnly);
  if (file.refused) return {std::nullopt, "is not a regular file"};
  if (file.error == EFBIG) {
    return {std::nullopt,
            "is larger than " + std::to_string(velkor::kMaxIncludeBytes >> 20) + " MiB"};
  }
  if (file.error != 0) {
    return {std::nullopt, std::string("cannot be read: ") + std::strerror(file.error)};
  }
  inputs.push_back({file.identity, "the include file " + std::string(name)});
  return std::optional<std::string>(file.text);
}

// Included files are looked for beside the listing, as named, then with the
// name in upper and in lower case (the listing writes DOS-style names).
velkor::IncludeReader ReaderBeside(const std::string& listing, Inputs& inputs) {
  const fs::path dir = fs::path(listing).parent_path();
  return [dir, &inputs](std::string_view name) -> velkor::IncludeText {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& variant : {std::string(name), velkor::UpperCase(name), lower}) {
      const std::string path = (dir / variant).string();
      struct stat st {};
      if (stat(path.c_str(), &st) == 0) return ReadInclude(path, name, inputs);
    }
    return {};
  };
}

int Report(const std::string& file, const char* problem) {
  std::fprintf(stderr, "velkor-asm: %s: %s\n", file.c_str(), problem);
  return kExitSystem;
}

// The output may replace none of the files read: the listing, the files
// it includes and the platform include (also through a link, or by the
// default name, as for a listing named GAME.BIN).
const Input* InputAtOutput(const std::string& output, const Inputs& inputs) {
  for (const Input& input : inputs) {
    if (velkor::system::SameFile(input.identity, output)) return &input;
  }
  return nullptr;
}

// A listing is text: a file with NUL bytes, or a TI-85 file's header, is a
// program given in its place. One line says so, not the assembler's errors.
const char* NotAListing(std::string_view text) {
  if (text.starts_with("**TI85**") || text.starts_with("**TI86**")) {
    return "is a TI-85 program file, not a listing (disassemble it with velkor first)";
  }
  if (text.find('\0') != std::string_view::npos) {
    return "is not a listing: it holds NUL bytes (a program's bytes? disassemble them with velkor "
           "first)";
  }
  return nullptr;
}

// Where the output goes and how messages name it: "-" is standard output.
struct OutputTarget {
  std::string path;
  std::string name;
};

OutputTarget TargetOf(const std::string& output) {
  if (output == kStandardOutput) return {"/dev/stdout", "standard output"};
  return {output, output};
}

int WriteOutput(const OutputTarget& target, const std::vector<uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const int error = velkor::tools::ReplaceFile(target.path, text);
  // A stop signal ends the run in main, with the output left as it was; so
  // does the SIGPIPE of a reader that went away.
  if (error == ECANCELED) return kExitSystem;
  if (error == EPIPE && velkor::tools::TakeStopSignal() == SIGPIPE) return kExitSystem;
  if (error != 0) return Report(target.name, std::strerror(error));
  return 0;
}

int Main(int argc, char** argv) {
  Settings s;
  if (const std::optional<int> done = ParseArguments(argc, argv, s)) return *done;
  if (s.output.empty()) s.output = DefaultOutput(s.listing, s.zshell);
  // The listing is bounded as its includes are: /dev/zero would never end.
  const bool fromStandardInput = s.listing == kStandardInput;
  const std::string listingName = fromStandardInput ? "standard input" : s.listing;
  const velkor::tools::FileContent listing = velkor::tools::ReadWholeFile(
      fromStandardInput ? "/dev/stdin" : s.listing, velkor::kMaxIncludeBytes,
      fromStandardInput ? velkor::tools::FileKinds::kAny : velkor::tools::FileKinds::kNoNamedFifo);
  if (listing.refused) return Report(listingName, kFifoRefused);
  if (listing.error != 0) return Report(listingName, std::strerror(listing.error));
  if (const char* problem = NotAListing(listing.text)) {
    std::fprintf(stderr, "velkor-asm: %s: %s\n", listingName.c_str(), problem);
    return kExitListing;
  }
  // From here on the run has a temporary folder or file to remove first.
  velkor::tools::BlockStopSignals();
  const std::optional<std::string> platform = FindPlatformInclude(s);
  if (!platform) {
    std::fprintf(stderr, "velkor-asm: cannot find %s (give its folder with -I)\n", kPlatformFile);
    return kExitSystem;
  }
  Inputs inputs = {{listing.identity, "the listing"}};
  struct stat platformFile {};
  if (stat(platform->c_str(), &platformFile) == 0) {
    inputs.push_back({platformFile, std::string("the platform include ") + kPlatformFile});
  }
  const velkor::MappedSource mapped =
      velkor::MapListing(listing.text, listingName, {*platform, ReaderBeside(s.listing, inputs)});
  const OutputTarget target = TargetOf(s.output);
  if (const Input* input = InputAtOutput(target.path, inputs)) {
    return Report(target.name, ("the output is " + input->what).c_str());
  }
  for (const std::string& error : mapped.errors) std::fprintf(stderr, "%s\n", error.c_str());
  if (!mapped.errors.empty()) return kExitListing;

  const velkor::tools::AssemblyResult result = velkor::tools::Assemble(mapped);
  std::fputs(result.messages.c_str(), stderr);
  if (result.stopped) return kExitSystem;
  if (!result.ok) return result.toolFailure ? kExitSystem : kExitListing;
  if (!s.zshell) return WriteOutput(target, result.image);
  if (result.image.size() > velkor::MaxZShellImage()) {
    std::fprintf(stderr, "velkor-asm: the program is too large for a ZShell file\n");
    return kExitListing;
  }
  // On standard output the name comes from the listing's (PROGRAM from
  // standard input).
  const std::string& namedBy =
      s.output != kStandardOutput ? s.output : fromStandardInput ? std::string() : s.listing;
  const std::string name = s.name.empty() ? velkor::ZShellNameFor(namedBy) : s.name;
  return WriteOutput(target, velkor::WrapZShell(result.image, name));
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Main(argc, argv);
  // The temporary files are gone by now: end as the signal would have.
  if (const int signal = velkor::tools::TakeStopSignal(); signal != 0) {
    velkor::system::EndBySignal(signal);
  }
  return code;
}
