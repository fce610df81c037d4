/*
 * Locates a program file's two signature bytes through its length word and builds a warning when
 * they are not ZShell's. ProgramKindWarning filters out the runs that need no check, then relies
 * on ReadProgramKind. The bytes are read from the source by offset, so no InputFile position is
 * involved.
 */
#include "velkor/input/program_kind.hpp"

#include "velkor/input/range.hpp"

namespace velkor {

namespace {

constexpr int64_t kDataLengthBytes = 2;
constexpr int64_t kSizeWordBytes = 2;

std::string SignatureText(const ProgramKind& kind) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : kind.signature) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace

// A length word of 10 gives 55 + 2 + 10 + 2 + 2 = 71.
int64_t SignatureOffset(uint16_t lengthWord) {
  return kZShellLengthWordOffset + 2 + lengthWord + kDataLengthBytes + kSizeWordBytes;
}

std::optional<ProgramKind> ReadProgramKind(ByteSource& input) {
  uint8_t word[2] = {0, 0};
  // A short read and a negative error result both differ from 2, so either gives no kind.
  if (input.Size() < kZShellLengthWordOffset + 2 ||
      input.ReadAt(kZShellLengthWordOffset, word, 2) != 2) {
    return std::nullopt;
  }
  const int64_t at = SignatureOffset(static_cast<uint16_t>(word[0] | word[1] << 8));
  ProgramKind kind;
  if (input.Size() < at + 2 || input.ReadAt(at, kind.signature, 2) != 2) return std::nullopt;
  // With a nonzero first byte no row can match; shell stays empty, which the warning words as a
  // data string.
  if (kind.signature[0] != 0) return kind;
  for (const ShellSignature& known : kShellSignatures) {
    if (known.second == kind.signature[1]) kind.shell = known.shell;
  }
  return kind;
}

std::optional<std::string> ProgramKindWarning(std::string_view inputName, ByteSource& input,
                                              bool zshell, const Options& options) {
  if (!zshell || options.startOffset != 0) return std::nullopt;
  const std::optional<ProgramKind> kind = ReadProgramKind(input);
  // The first row of kShellSignatures has to stay ZShell's, as its name is the one that gives no
  // warning.
  if (!kind || kind->shell == kShellSignatures[0].shell) return std::nullopt;
  const std::string name(inputName);
  const std::string signature = SignatureText(*kind);
  const std::string what =
      kind->shell.empty()
          ? "a data string, not a program (" + signature + " where a shell's signature stands)"
          : "a " + std::string(kind->shell) + " program (signature " + signature + ")";
  return name + " holds " + what + "; VELKOR reads ZShell programs";
}

}  // namespace velkor
