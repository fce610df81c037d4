// The velkor program: banner, usage, the files of a run, and exit codes.
#include <algorithm>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_io.hpp"
#include "app/signals.hpp"
#include "app/terminal_console.hpp"
#include "system/files.hpp"
#include "velkor/run/console.hpp"
#include "velkor/core/text.hpp"
#include "velkor/input/input.hpp"
#include "velkor/input/program_kind.hpp"
#include "velkor/core/name_checks.hpp"
#include "velkor/input/range.hpp"
#include "velkor/core/options.hpp"
#include "velkor/run/run.hpp"
#include "velkor/core/version.hpp"

namespace {

using velkor::app::ProgramOutputFiles;

// On standard output, or on standard error when the listing goes there.
void PrintBanner(FILE* to) {
  std::fputs("VELKOR - Z80 Decompiler v1.0b\n", to);
  std::fputs("Disassembles TI-85 ZShell programs and raw Z80 images.\n\n", to);
}

// The output name that puts the listing on standard output.
constexpr std::string_view kStandardOutputName = "-";
constexpr const char* kStandardOutputNote =
    "fileout - puts the listing on standard output, the include file's lines in it\n";

void PrintUsage(const char* path) {
  std::printf("SYNTAX : %s filein[.BIN/.85S] fileout [Options]\n", path);
  std::printf("i.e    : %s ROMDUMP.BIN /S0x38 /E0x100 /D /N\n", path);
  std::fputs(
      "Options: L - Produce Listing\n"
      "         O - Show OpCodes (Ignore of Option L)\n"
      "  S[DWORD] - Start Offset\n"
      "  E[DWORD] - End Offset\n"
      "         D - Do not read in ZShell description\n"
      "         R - Check for Data\n"
      "         N - NO Constants\n"
      "   C[BYTE] - Minimum uses of a Constant\n",
      stdout);
}

int Report(const std::string& file, int error) {
  std::fflush(stdout);
  std::fprintf(stderr, "velkor: %s: %s\n", file.c_str(), std::strerror(error));
  return error;
}

// Two files of the run are one: "velkor: OUT.ASM: the --graph file is the listing".
int SameFile(const std::string& path, const std::string& which, const std::string& isWhat) {
  std::fprintf(stderr, "velkor: %s: %s is %s\n", path.c_str(), which.c_str(), isWhat.c_str());
  return 1;
}

int IncludeIsListing(const std::string& includePath) {
  std::fprintf(stderr, "velkor: %s: the include file is the listing\n", includePath.c_str());
  return 1;
}

// The views and the options that ask for them.
struct ViewOption {
  velkor::View view;
  std::string_view option;
};
constexpr ViewOption kViewOptions[] = {
    {velkor::View::kMap, "write-map"},
    {velkor::View::kGraph, "graph"},
    {velkor::View::kHtml, "html"},
};

struct ViewPath {
  velkor::View view;
  std::string path;
  std::string_view option;

  std::string What() const { return "the --" + std::string(option) + " file"; }
};

// The views asked for, each at the path of the option's last use.
std::vector<ViewPath> ViewPaths(const velkor::CommandLine& line) {
  std::vector<ViewPath> paths;
  for (const ViewOption& option : kViewOptions) {
    if (const auto value = line.LastValue(option.option)) {
      paths.push_back({option.view, std::string(*value), option.option});
    }
  }
  return paths;
}

void AskForViews(const std::vector<ViewPath>& views, velkor::RunConfig& config) {
  for (const ViewPath& view : views) {
    config.writeMap |= view.view == velkor::View::kMap;
    config.writeGraph |= view.view == velkor::View::kGraph;
    config.writeHtml |= view.view == velkor::View::kHtml;
  }
}

// The file name of the path, without its folders.
std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The input's file name up to its first ".": HELLO for games/HELLO.85S.
std::string InputStem(std::string_view input) {
  const std::string name = LastComponent(std::string(input));
  return name.substr(0, name.find('.'));
}

// An output name that can only be a folder: it ends in "/", its last part
// is "." or "..", or it names a folder already. The files would land in
// it as the hidden .ASM and .INC, or fail.
bool NamesAFolder(std::string_view output) {
  if (output.empty() || output == kStandardOutputName) return false;
  if (output.back() == '/') return true;
  const std::string last = LastComponent(std::string(output));
  if (last == "." || last == "..") return true;
  struct stat st {};
  return stat(std::string(output).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Standard output as a regular file (a shell's > or >>), or nothing.
std::optional<struct stat> StandardOutputFile() {
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st;
}

int StandardOutputIsMap(std::string_view map) {
  std::fprintf(stderr, "velkor: standard output is a map read: %.*s\n", static_cast<int>(map.size()),
               map.data());
  return 1;
}

// The names of the command line that cannot make a run, said before the
// banner: -o (velkor takes its names in order), an output that is a
// folder, standard output that is a map given: the exit code, or nothing.
std::optional<int> RefuseNames(const velkor::CommandLine& line) {
  const std::vector<std::string_view>& names = line.parameters;
  const auto outputFlag = std::find(names.begin(), names.begin() + 2, std::string_view("-o"));
  if (outputFlag != names.begin() + 2) {
    // velkor -o OUT.ASM HELLO.85S, or velkor HELLO.85S -o OUT.ASM
    const bool first = outputFlag == names.begin();
    const std::string_view input = first ? (names.size() > 2 ? names[2] : "HELLO.85S") : names[0];
    const std::string_view output = first ? names[1] : (names.size() > 2 ? names[2] : "OUT");
    const std::string base = velkor::OutputBaseName(output);
    std::fprintf(stderr,
                 "velkor: -o: velkor takes no option for its names: the input comes first, then "
                 "the output's base name (velkor %.*s %s writes %s.ASM and %s.INC)\n",
                 static_cast<int>(input.size()), input.data(), base.c_str(), base.c_str(),
                 base.c_str());
    return 2;
  }
  if (NamesAFolder(names[1])) {
    std::string suggestion(names[1]);
    if (suggestion.back() != '/') suggestion += '/';
    suggestion += InputStem(names[0]).empty() ? "OUT" : InputStem(names[0]);
    std::fprintf(stderr, "velkor: %.*s: an output name, not a folder; try %s\n",
                 static_cast<int>(names[1].size()), names[1].data(), suggestion.c_str());
    return 2;
  }
  // The banner would go into the map before any check after the reads.
  if (const std::optional<struct stat> standardOutput = StandardOutputFile()) {
    for (const std::string_view given : line.Values("map")) {
      if (velkor::system::SameFile(*standardOutput, std::string(given))) {
        return StandardOutputIsMap(given);
      }
    }
  }
  return std::nullopt;
}

// Every --map in the order given, into one map: 0, or the exit code after
// the message (a file that cannot be read as for the input; else 2). The
// one that --write-map names is read as the map written back into.
int ReadMaps(const velkor::CommandLine& line, velkor::app::MapFileReader& reader,
             velkor::ProgramMap& map) {
  const std::optional<std::string_view> written = line.LastValue("write-map");
  for (const std::string_view given : line.Values("map")) {
    const std::string path(given);
    const bool writtenBack = written && velkor::system::SameTarget(std::string(*written), path);
    const std::optional<velkor::MapError> error = velkor::ReadMap(path, reader, map, writtenBack);
    if (!error) continue;
    if (error->errorNumber != 0) return Report(path, error->errorNumber);
    std::fflush(stdout);
    std::fprintf(stderr, "velkor: %s\n", error->message.c_str());
    return 2;
  }
  return 0;
}

// Whether the written map goes over a map given with --map: it was read
// whole before the run, and is replaced whole after it, so the map a user
// edits is brought up to date in place.
bool UpdatesGivenMap(const ViewPath& view, const velkor::CommandLine& line) {
  if (view.view != velkor::View::kMap) return false;
  for (const std::string_view given : line.Values("map")) {
    if (velkor::system::SameTarget(view.path, std::string(given))) return true;
  }
  return false;
}

// A view must replace neither a map read (but the written map a given
// one) nor another output of the run: 0, or the exit code after the
// message.
int CheckViewTargets(const std::vector<ViewPath>& views, const velkor::CommandLine& line,
                     const velkor::app::MapFileReader& reader, const std::string& listingPath,
                     const std::optional<std::string>& includePath) {
  for (size_t i = 0; i < views.size(); ++i) {
    const std::string& path = views[i].path;
    const std::string what = views[i].What();
    if (velkor::system::SameTarget(path, listingPath)) return SameFile(path, what, "the listing");
    if (includePath && velkor::system::SameTarget(path, *includePath)) {
      return SameFile(path, what, "the include file");
    }
    for (size_t j = 0; j < i; ++j) {
      if (velkor::system::SameTarget(path, views[j].path)) {
        return SameFile(path, what, "also " + views[j].What());
      }
    }
    if (UpdatesGivenMap(views[i], line)) continue;
    for (const struct stat& map : reader.filesRead()) {
      if (velkor::system::SameFile(map, path)) return SameFile(path, what, "a map read (--map)");
    }
  }
  return 0;
}

// The files a run reads and writes, by the names given.
struct RunPaths {
  std::string input;
  std::string output;  // as given
  std::string base;    // the output without its extension
  std::string listing;
  std::string include;
  std::vector<ViewPath> views;
  bool toStandardOutput = false;  // output "-": the listing on standard output, whole
};

// The listing, then the views: 0, or the exit code after the message.
int OpenOutputs(ProgramOutputFiles& files, const RunPaths& paths) {
  const std::vector<ViewPath>& views = paths.views;
  if (paths.toStandardOutput) {
    files.ListingToStandardOutput(paths.base);
  } else if (const int error = files.OpenListing(paths.listing); error != 0) {
    return Report(paths.listing, error);
  }
  for (const ViewPath& view : views) {
    if (const int error = files.OpenView(view.view, view.path); error != 0) {
      return Report(view.path, error);
    }
  }
  return 0;
}

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "velkor: warning: %s\n", warning.c_str());
  }
}

// What the command line asks for without a run (a usage error, --version,
// the usage): its exit code; nothing for a run.
std::optional<int> AnswerWithoutRun(const velkor::CommandLine& line, const char* program) {
  // A long option that is not known, or lacks its value, stops everything.
  if (!line.error.empty()) {
    std::fprintf(stderr, "velkor: %s\n", line.error.c_str());
    return 2;
  }
  // A ZShell program's addresses are its own: they start at 0 where
  // PROGRAM_ADDR points.
  if (line.Has("origin") && !line.parameters.empty() &&
      velkor::IsZShellName(line.parameters[0])) {
    std::fprintf(stderr,
                 "velkor: option --origin is for raw images; %.*s is read as a ZShell program, "
                 "whose addresses start at 0\n",
                 static_cast<int>(line.parameters[0].size()), line.parameters[0].data());
    return 2;
  }
  // --version anywhere among the parameters: the release alone, no run.
  if (line.Has("version")) {
    std::printf("velkor %.*s\n", static_cast<int>(velkor::kVersion.size()),
                velkor::kVersion.data());
    if (std::fflush(stdout) != 0) return Report("standard output", errno);
    return 0;
  }
  if (!line.Has("help") && line.parameters.size() >= 2) {
    if (const std::optional<int> exitCode = RefuseNames(line)) return exitCode;
  }
  const bool listingOnStandardOutput =
      line.parameters.size() >= 2 && line.parameters[1] == kStandardOutputName;
  PrintBanner(listingOnStandardOutput ? stderr : stdout);
  if (line.Has("help")) {
    PrintUsage(program);
    std::fputs("Long options:\n", stdout);
    std::fputs(velkor::LongOptionsUsage().c_str(), stdout);
    std::fputs(kStandardOutputNote, stdout);
    if (std::fflush(stdout) != 0) return Report("standard output", errno);
    return 0;
  }
  if (line.parameters.size() < 2) {
    PrintUsage(program);
    // The usage is all this run puts out: a failed write of it is no success.
    if (std::fflush(stdout) != 0) return Report("standard output", errno);
    return 0;
  }
  return std::nullopt;
}

RunPaths PathsOf(const velkor::CommandLine& line) {
  RunPaths paths;
  paths.input = line.parameters[0];
  paths.output = line.parameters[1];
  paths.toStandardOutput = paths.output == kStandardOutputName;
  paths.base = velkor::OutputBaseName(paths.output);
  // Standard output is where no view may go either.
  paths.listing = paths.toStandardOutput ? "/dev/stdout" : paths.base + ".ASM";
  paths.include = paths.base + ".INC";
  paths.views = ViewPaths(line);
  return paths;
}

velkor::RunConfig ConfigOf(const velkor::CommandLine& line, const velkor::ParsedOptions& parsed,
                           const RunPaths& paths) {
  velkor::RunConfig config;
  config.options = parsed.options;
  velkor::ApplyLongOptions(line, config.options);
  config.zshell = velkor::IsZShellName(paths.input);
  config.baseName = paths.base;
  config.programName = LastComponent(paths.input);
  AskForViews(paths.views, config);
  return config;
}

// Opens the input, which no output of the run may replace: 0, or the exit
// code after the message.
int OpenProgram(const RunPaths& paths, std::unique_ptr<velkor::ByteSource>& input) {
  const int inputFd = velkor::app::OpenToRead(paths.input);
  if (inputFd < 0) return Report(paths.input, -inputFd);
  std::vector<std::pair<std::string, std::string>> outputs = {{paths.listing, "the listing"}};
  if (!paths.toStandardOutput) outputs.emplace_back(paths.include, "the include file");
  for (const ViewPath& view : paths.views) outputs.emplace_back(view.path, view.What());
  for (const auto& [path, what] : outputs) {
    if (velkor::system::SameFile(inputFd, path)) {
      close(inputFd);
      return SameFile(path, what, "the input");
    }
  }
  if (const int error = velkor::app::OpenSource(inputFd, input); error != 0) {
    return Report(paths.input, error);
  }
  return 0;
}

// A listing named as the input, most often with the names swapped
// (velkor OUT.ASM HELLO.85S): a name ending in .ASM whose first bytes are
// text. Disassembling it would only turn its characters into
// instructions: the exit code after the message, or nothing.
std::optional<int> RefuseListingAsInput(const RunPaths& paths, velkor::ByteSource& input) {
  const size_t dot = paths.input.rfind('.');
  if (dot == std::string::npos || velkor::UpperCase(paths.input.substr(dot)) != ".ASM") {
    return std::nullopt;
  }
  uint8_t head[512];
  const int64_t got = input.ReadAt(0, head, sizeof head);
  if (got <= 0) return std::nullopt;
  for (int64_t i = 0; i < got; ++i) {
    const uint8_t c = head[i];
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return std::nullopt;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "velkor: %s: looks like a listing, not a program; the input comes first",
               paths.input.c_str());
  if (!paths.toStandardOutput) {
    std::fprintf(stderr, " (velkor %s %s)", paths.output.c_str(),
                 velkor::OutputBaseName(LastComponent(paths.input)).c_str());
  }
  std::fputc('\n', stderr);
  return 2;
}

// The outputs must not replace one another nor a map read: 0, or the exit
// code after the message.
int CheckOutputTargets(const velkor::RunConfig& config, const velkor::CommandLine& line,
                       const velkor::app::MapFileReader& mapReader, const RunPaths& paths) {
  // <base>.INC that ends at <base>.ASM, made or yet to be made, would
  // replace the listing.
  if (config.options.constants && !paths.toStandardOutput &&
      velkor::system::SameTarget(paths.listing, paths.include)) {
    return IncludeIsListing(paths.include);
  }
  const std::optional<std::string> writtenInclude =
      config.options.constants && !paths.toStandardOutput ? std::optional(paths.include)
                                                          : std::nullopt;
  const std::vector<struct stat>& maps = mapReader.filesRead();
  for (size_t i = 0; i < maps.size(); ++i) {
    // A map included by one given (which the early check did not see),
    // or the listing that goes there: the banner held in the buffer is
    // dropped, so that nothing reaches the map.
    if (const std::optional<struct stat> standardOutput = StandardOutputFile();
        standardOutput && standardOutput->st_dev == maps[i].st_dev &&
        standardOutput->st_ino == maps[i].st_ino) {
      __fpurge(stdout);
      return StandardOutputIsMap(mapReader.namesRead()[i]);
    }
    if (!paths.toStandardOutput && velkor::system::SameFile(maps[i], paths.listing)) {
      return SameFile(paths.listing, "the listing", "a map read (--map)");
    }
    if (writtenInclude && velkor::system::SameFile(maps[i], *writtenInclude)) {
      return SameFile(*writtenInclude, "the include file", "a map read (--map)");
    }
  }
  return CheckViewTargets(paths.views, line, mapReader, paths.listing, writtenInclude);
}

// Whether a caught signal ends the program, after a run (or its renames)
// that succeeded or failed: every one does, but the SIGXFSZ that a write
// past the file size limit raises with its EFBIG, which is reported as the
// write's failure.
bool EndsTheRun(int signal, bool succeeded) {
  return signal != 0 && (succeeded || signal != SIGXFSZ);
}

// The files of a run that went as it should, put in place under the lock
// on their folder: 0, or the exit code after the message.
int PutInPlace(ProgramOutputFiles& files, const RunPaths& paths) {
  // Another run to the same folder renames its files first (a listing on
  // standard output makes no pair of files to keep together).
  const std::optional<velkor::app::FolderLock> lock =
      paths.toStandardOutput ? std::nullopt : std::make_optional<velkor::app::FolderLock>(paths.listing);
  // A signal caught while waiting for it: the files are not put in place.
  if (const int signal = velkor::app::CaughtStopSignal(); signal != 0) {
    files.Discard();
    velkor::app::ExitBySignal(signal);
  }
  std::string failedName;
  const int error = files.Commit(failedName);
  // A signal held back during the renames ends the program now; so does
  // the SIGPIPE of a write to a closed pipe, quietly as at its default.
  if (const int signal = velkor::app::CaughtStopSignal(); EndsTheRun(signal, error == 0)) {
    files.Discard();
    velkor::app::ExitBySignal(signal);
  }
  if (error != 0) return Report(failedName, error);
  return 0;
}

// The exit code of a run that ended: the files put in place after a
// completed or stopped run; on a failure the files' temporaries go with
// them, earlier files stay.
int Finish(const velkor::RunResult& result, ProgramOutputFiles& files, const RunPaths& paths) {
  switch (result.status) {
    case velkor::RunStatus::kCompleted:
    case velkor::RunStatus::kStopped: return PutInPlace(files, paths);
    case velkor::RunStatus::kListingError: return Report(paths.listing, result.error);
    case velkor::RunStatus::kIncludeError: return Report(paths.include, result.error);
    case velkor::RunStatus::kInputError: return Report(paths.input, result.error);
    case velkor::RunStatus::kMapError:
      std::fprintf(stderr, "velkor: %s\n", result.message.c_str());
      return 2;
    case velkor::RunStatus::kViewError: return Report(files.ViewName(result.view), result.error);
  }
  return 0;
}

// The pass lines go where the banner went: with the listing on standard
// output, to standard error if it is a terminal. Keys are read only when
// no program after a pipe (a pager) may read the same terminal.
velkor::app::TerminalConsole::Terminals Terminals(const RunPaths& paths) {
  velkor::app::TerminalConsole::Terminals terminals = velkor::app::TerminalConsole::Detect();
  if (!paths.toStandardOutput) return terminals;
  terminals.display = isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
  if (!isatty(STDOUT_FILENO)) terminals.keys = -1;
  return terminals;
}

// The run on the terminal: a stop signal that comes during it discards
// every output and ends the program by that signal.
int RunToTheEnd(const velkor::RunConfig& config, velkor::ByteSource& input,
                ProgramOutputFiles& files, const RunPaths& paths) {
  velkor::app::TerminalConsole console(Terminals(paths));
  const velkor::RunResult result = velkor::Run(config, input, files, console);
  console.Finish();
  const bool ranToStop = result.status == velkor::RunStatus::kCompleted ||
                         result.status == velkor::RunStatus::kStopped;
  if (const int signal = velkor::app::CaughtStopSignal(); EndsTheRun(signal, ranToStop)) {
    files.Discard();
    velkor::app::ExitBySignal(signal);
  }
  return Finish(result, files, paths);
}

int Main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const velkor::CommandLine line = velkor::SplitCommandLine(arguments);
  if (const std::optional<int> exitCode = AnswerWithoutRun(line, argv[0])) return *exitCode;
  const RunPaths paths = PathsOf(line);
  const velkor::ParsedOptions parsed =
      velkor::ParseOptionsWithWarnings(std::span(line.parameters).subspan(2));
  velkor::RunConfig config = ConfigOf(line, parsed, paths);

  std::unique_ptr<velkor::ByteSource> input;
  if (const int exitCode = OpenProgram(paths, input); exitCode != 0) return exitCode;
  if (const std::optional<int> exitCode = RefuseListingAsInput(paths, *input)) return *exitCode;
  // The maps are read, and refused, before any output is made.
  velkor::app::MapFileReader mapReader;
  velkor::ProgramMap map;
  if (const int exitCode = ReadMaps(line, mapReader, map); exitCode != 0) return exitCode;
  if (line.Has("map")) config.map = &map;
  if (const int exitCode = CheckOutputTargets(config, line, mapReader, paths); exitCode != 0) {
    return exitCode;
  }
  // The banner, held until no output can be a map read.
  std::fflush(stdout);
  // Caught from before the first temporary file is made, so that no stop
  // signal can end the program with one left.
  velkor::app::InstallStopSignals();
  ProgramOutputFiles files(paths.include);
  if (const int exitCode = OpenOutputs(files, paths); exitCode != 0) {
    return exitCode;
  }
  // Only a run that starts says what its parameters made it ignore.
  std::vector<std::string> warnings = velkor::RunWarnings(paths.input, paths.output, parsed);
  if (auto kind = velkor::ProgramKindWarning(paths.input, *input, config.zshell, config.options)) {
    warnings.push_back(std::move(*kind));
  }
  PrintWarnings(warnings);
  return RunToTheEnd(config, *input, files, paths);
}

}  // namespace

int main(int argc, char** argv) {
  // Unwinding puts the terminal back even after an unexpected failure.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velkor: %s\n", e.what());
    return 1;
  }
}
