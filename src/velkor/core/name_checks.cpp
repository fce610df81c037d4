/*
 * Judges a run by its two file names and collects warnings about readings that may surprise the
 * user. The first "." of a whole path decides both the kind of the input and the base name of the
 * output, so a dot in a folder name can change either. RunWarnings joins the checks of the names
 * with the warnings already gathered from the options. The checks return text and change neither
 * the options nor any file.
 */
#include "velkor/core/name_checks.hpp"

namespace velkor {

bool IsZShellName(std::string_view inputName) {
  // The search covers the whole path and stops at its first dot: "game.85p" leaves "85p" and
  // passes, while "game.old.85p" leaves "old.85p" and does not.
  const size_t dot = inputName.find('.');
  const std::string_view rest =
      dot == std::string_view::npos ? inputName : inputName.substr(dot + 1);
  return rest.substr(0, 2) == "85";
}

namespace {

// The file's own name, behind the last "/".
std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether the first "." of the name comes before its last "/".
bool FirstDotInFolder(std::string_view path) {
  const size_t dot = path.find('.');
  const size_t slash = path.rfind('/');
  return dot != std::string_view::npos && slash != std::string_view::npos && dot < slash;
}

bool LooksLikeOption(std::string_view name) {
  if (name.size() < 2 || (name[0] != '/' && name[0] != '-')) return false;
  if (name.find('/', 1) != std::string_view::npos) return false;  // a path such as /tmp/out
  return std::string_view("LOSEDRNClosedrnc").find(name[1]) != std::string_view::npos;
}

}  // namespace

std::string OutputBaseName(std::string_view outputName) {
  return std::string(outputName.substr(0, outputName.find('.')));
}

std::optional<std::string> InputNameWarning(std::string_view inputName) {
  // "my.dir/game.85p" is judged by "dir/game.85p", a raw image, though "game.85p" alone says
  // ZShell, so it warns. When both readings agree, the dot in the folder does no harm and nothing
  // is said.
  if (!FirstDotInFolder(inputName)) return std::nullopt;
  const bool zshell = IsZShellName(inputName);
  if (zshell == IsZShellName(FileNamePart(inputName))) return std::nullopt;
  return std::string(inputName) + ": read as " + (zshell ? "a ZShell program" : "a raw image") +
         ", since the first \".\" of the name is in a folder name";
}

std::vector<std::string> OutputNameWarnings(std::string_view outputName, const Options& options) {
  std::vector<std::string> warnings;
  const std::string name(outputName);
  if (LooksLikeOption(outputName)) {
    warnings.push_back(name + ": taken as the output name (the second parameter), although it "
                              "looks like an option");
  }
  const std::string base = OutputBaseName(outputName);
  // "../out" has its first dot at the very start, so its base is empty and the output would be
  // named ".ASM".
  if (base.empty() || FirstDotInFolder(outputName)) {
    warnings.push_back(name + ": the base name ends at the first \".\", so the output " +
                       (!options.constants ? "file is " + base + ".ASM"
                                    : "files are " + base + ".ASM and " + base + ".INC"));
  }
  return warnings;
}

std::optional<std::string> DescriptionWarning(std::string_view inputName, bool zshell,
                                              const Options& options) {
  // Needs the options after ParseOptionsWithWarnings has finished, since a start offset sets
  // skipDescription there and so silences this warning.
  if (zshell || options.skipDescription) return std::nullopt;
  return std::string(inputName) +
         ": a raw image read without option D: its first bytes, up to a zero byte, become the "
         "description";
}

std::vector<std::string> RunWarnings(std::string_view inputName, std::string_view outputName,
                                     const ParsedOptions& parsed) {
  std::vector<std::string> warnings;
  if (auto w = InputNameWarning(inputName)) warnings.push_back(std::move(*w));
  for (std::string& w : OutputNameWarnings(outputName, parsed.options)) {
    warnings.push_back(std::move(w));
  }
  warnings.insert(warnings.end(), parsed.warnings.begin(), parsed.warnings.end());
  if (auto w = DescriptionWarning(inputName, IsZShellName(inputName), parsed.options)) {
    warnings.push_back(std::move(*w));
  }
  return warnings;
}

}  // namespace velkor
