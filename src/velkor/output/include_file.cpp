/*
 * Formats constants and equates as "name = $hhhh" lines straight into an output buffer, and
 * expands an #include line into the text it names, working on strings alone.
 */
#include "velkor/output/include_file.hpp"

#include "velkor/names/operand_names.hpp"
#include "velkor/output/renderer.hpp"

namespace velkor {

void WriteIncludeFile(OutputBuffer& out, const SymbolTables& symbols, uint16_t constantThreshold) {
  // A named occurrence counts twice, so the threshold here is one higher.
  const uint32_t threshold = static_cast<uint16_t>(constantThreshold + 1u);
  const AddressTable& constants = symbols.constants();
  for (int32_t i = 0; i < constants.size(); ++i) {
    // The count must exceed the limit: with a constantThreshold of 3 the limit is 4, so 5 is the
    // lowest count that gets a line.
    if (constants.uses(i) <= threshold) continue;
    char* at = RenderEntryName(NameKind::kConstant, i, out.LineRoom());
    at[0] = ' ';
    at[1] = '=';
    at[2] = ' ';
    at[3] = '$';
    at = RenderHexWord(constants.value(i), at + 4);
    at[0] = '\r';
    at[1] = '\n';
    out.CommitLine(at + 2);
  }
}

void WriteEquates(OutputBuffer& out, std::span<const Equate> equates) {
  for (const Equate& equate : equates) {
    out.Put(equate.name);
    out.Put(" = ");
    out.Put(HexText(equate.value, true));
    out.Put("\r\n");
  }
}

std::optional<std::string> IncludeInPlace(std::string_view firstLine, std::string_view baseName,
                                          std::string_view include) {
  const std::string includeLine = "#include " + std::string(baseName) + ".INC";
  if (!firstLine.ends_with(includeLine)) return std::nullopt;
  // What precedes the directive is kept: "0000    #include GAME.INC" with base name GAME leaves
  // "0000    ".
  const std::string_view prefix = firstLine.substr(0, firstLine.size() - includeLine.size());
  std::string lines;
  lines.reserve(include.size() * 2);
  for (size_t at = 0; at < include.size();) {
    const size_t end = include.find("\r\n", at);
    // A last line without CR LF runs to the end of the text, so `next` always moves past `at`.
    const size_t next = end == std::string_view::npos ? include.size() : end + 2;
    lines.append(prefix).append(include.substr(at, next - at));
    at = next;
  }
  // An empty include gives an empty string, not nullopt.
  return lines;
}

}  // namespace velkor
