// The constants file <base>.INC: one "ConstN = $hhhh" line for every
// constant that was used often enough to be named.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velkor/output/output_file.hpp"
#include "velkor/names/namer.hpp"
#include "velkor/names/symbols.hpp"

namespace velkor {

// Writes the line of every constant whose use counter exceeds the naming
// threshold + 1 (the sum cut to 16 bits): every constant named in the
// source is among them.
void WriteIncludeFile(OutputBuffer& out, const SymbolTables& symbols, uint16_t constantThreshold);

// The lines "name = $hhhh" of the model's names outside the program (in
// the include file after the constants; in the listing when it has none).
void WriteEquates(OutputBuffer& out, std::span<const Equate> equates);

// For the listing that stands alone: the lines that take the place of its
// first line (given without its CR LF) when that is the line that includes
// <baseName>.INC, the include file's lines, each with that line's
// indentation (and "0000" in the listing layout); nothing for another line
// (option N, a run stopped before the include file), which stays.
std::optional<std::string> IncludeInPlace(std::string_view firstLine, std::string_view baseName,
                                          std::string_view include);

}  // namespace velkor
