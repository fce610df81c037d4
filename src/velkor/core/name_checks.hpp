// What the program makes of the two file names of its command line, and
// the warnings for names and options that make a listing look wrong
// although they are no errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/core/options.hpp"

namespace velkor {

// A ZShell program file: the two characters after the first "." of the
// input's name (or its first two without a dot) are "85".
bool IsZShellName(std::string_view inputName);

// The output base name: the second parameter up to its first ".".
std::string OutputBaseName(std::string_view outputName);

// The first "." of the input name lies in a folder name, and the input is
// therefore read as another kind than its own file name says.
std::optional<std::string> InputNameWarning(std::string_view inputName);

// The base name is empty or ends inside a folder name; the output name
// looks like an option (as /S0x38 does when the output name is left out).
std::vector<std::string> OutputNameWarnings(std::string_view outputName, const Options& options);

// A raw image without D: its first bytes, up to a zero, become the
// ZShell description.
std::optional<std::string> DescriptionWarning(std::string_view inputName, bool zshell,
                                              const Options& options);

// All of the above and the options' own, in the order of the parameters.
std::vector<std::string> RunWarnings(std::string_view inputName, std::string_view outputName,
                                     const ParsedOptions& parsed);

}  // namespace velkor
