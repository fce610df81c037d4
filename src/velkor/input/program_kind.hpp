// Which shell a ZShell-style program file was made for: the two bytes
// behind the string's size word are the shell's signature (ZShell's is
// 00 FD); a string without one holds data, such as a game's level or
// picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velkor/core/options.hpp"
#include "velkor/input/input.hpp"

namespace velkor {

struct ShellSignature {
  uint8_t second;  // the first byte is 00
  std::string_view shell;
};

inline constexpr std::array<ShellSignature, 6> kShellSignatures = {{
    {0xFD, "ZShell"},
    {0xFC, "Rigel"},
    {0xFB, "Usgard"},
    {0xF9, "Usgard"},
    {0xF8, "Usgard"},
    {0x50, "PhatOS"},
}};

// The signature's offset: behind the length word at 55, the bytes it
// counts, the data length and the string's size word.
int64_t SignatureOffset(uint16_t lengthWord);

struct ProgramKind {
  std::string_view shell;  // empty: no shell's signature (a data string)
  uint8_t signature[2] = {0, 0};
};

// The kind of the program file, or nothing when the file ends before its
// signature.
std::optional<ProgramKind> ReadProgramKind(ByteSource& input);

// One warning line for an input read as a ZShell program that is another
// shell's program or a data string; nothing for a ZShell program, a raw
// image, a run from a start offset (which reads no header) or a file too
// short to tell.
std::optional<std::string> ProgramKindWarning(std::string_view inputName, ByteSource& input,
                                              bool zshell, const Options& options);

}  // namespace velkor
