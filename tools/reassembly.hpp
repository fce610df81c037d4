// Turning a listing back into bytes: the mapping of the listing's dialect
// (any of its three layouts, and the constants file it includes) onto the
// syntax of GNU as for the Z80, the translation of the assembler's messages
// back to the listing's lines, and the ZShell program file around an image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkor {

// The label that the mapped source puts at address 0, so that a relative
// jump to a number becomes a jump to a place in the program.
inline constexpr std::string_view kOriginLabel = "__velkor_origin";

// The name under which listings include the platform definitions.
inline constexpr std::string_view kPlatformIncludeName = "ti-85.h";

struct SourceLocation {
  std::string file;
  int line = 0;
};

// Bounds on what a listing can pull in through #include lines, far above
// any real constants file, so that a name such as /dev/zero or an include
// of an include of itself ends with an error, not with all the memory.
inline constexpr size_t kMaxIncludeBytes = size_t{64} << 20;  // all included files together
inline constexpr size_t kMaxIncludedLines = size_t{4} << 20;
// Bounds on the assembler and the tools after it, which no listing that
// velkor writes comes near (a 64 MiB listing holds some 16 MiB of program,
// and takes GNU as about 250 MiB): what each may write (the program, its
// object file, its messages) and the memory it may take, so that a .fill,
// .space or repeat of a large count ends with an error.
inline constexpr size_t kMaxProgramBytes = size_t{64} << 20;
inline constexpr size_t kMaxAssemblerMemory = size_t{2} << 30;

// The text of a file that an #include line names, or nothing when it cannot
// be read; `problem` then says why, when there is more to say than that
// (e.g. "is not a regular file").
struct IncludeText {
  IncludeText() = default;
  // Implicit, so that a reader can return the text (or nullopt) alone.
  IncludeText(std::optional<std::string> content) : text(std::move(content)) {}
  IncludeText(std::nullopt_t, std::string why) : problem(std::move(why)) {}
  std::optional<std::string> text;
  std::string problem;
};

// Reads the file an #include line names (other than the platform include).
using IncludeReader = std::function<IncludeText(std::string_view name)>;

struct MapSettings {
  std::string platformInclude;  // path of the GNU as platform include file
  IncludeReader readInclude;
  size_t maxIncludeBytes = kMaxIncludeBytes;
  size_t maxIncludedLines = kMaxIncludedLines;
};

struct MappedSource {
  std::string text;                    // the GNU as source
  std::vector<SourceLocation> origin;  // origin[i]: where mapped line i + 1 came from
  std::vector<std::string> errors;     // "FILE:LINE: message", e.g. a missing include
  // The address of the first byte, from the listing's first .org: GNU as
  // fills the bytes below it, which are not the program's.
  uint32_t loadAddress = 0;
};

// Maps a whole listing; included constants files are mapped in place.
// Past a bound on the included files the mapping stops with an error.

// Maps a whole listing; included constants files are mapped in place.
MappedSource MapListing(std::string_view listing, std::string_view fileName,
                        const MapSettings& settings);

// The steps of the mapping, one line at a time.
// Whether the listing carries the address and byte column (option L).
bool HasListingColumns(std::string_view listing);
// A line of the listing layout without its address and byte column.
std::string_view StripListingColumns(std::string_view line);
// The line up to its comment: the first ";" outside a string or character.
std::string_view StripComment(std::string_view line);
// One comment-free line (label, statement or both) in GNU as syntax.
std::string MapStatement(std::string_view line);
// The address of an ".org" line ("$9000", "0x9000", decimal), or nothing
// for any other line.
std::optional<uint32_t> OriginOf(std::string_view line);
// The file an "#include" line names, or nothing for any other line.
std::optional<std::string> IncludedName(std::string_view line);

// Rewrites the "FILE:LINE:" of every assembler message about the mapped
// source (written as mappedName) to the place in the listing.
std::string RelocateMessages(std::string_view messages, std::string_view mappedName,
                             const MappedSource& mapped);

// The undefined names in the output of "nm --undefined-only".
std::vector<std::string> UndefinedNames(std::string_view nmOutput);
// The first line of the listing that uses the name as a whole word.
std::optional<SourceLocation> FirstUse(const MappedSource& mapped, std::string_view name);

// The variable name of a ZShell file: at most this many bytes of the name
// given, never cut inside a UTF-8 character.
inline constexpr size_t kZShellNameBytes = 8;
std::string_view ZShellVariableName(std::string_view name);

// A ZShell program file holding the image (description and program), with
// the variable name given (at most 8 characters are kept).
std::vector<uint8_t> WrapZShell(std::span<const uint8_t> image, std::string_view name);
// The largest image that fits the file's 16-bit length fields.
size_t MaxZShellImage();
// A variable name from an output path: its stem, upper case, 8 characters.
std::string ZShellNameFor(std::string_view path);

}  // namespace velkor
