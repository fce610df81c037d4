// The constants file <base>.INC: one "ConstN = $hhhh" line for every
// constant that was used often enough to be named.
#pragma once

#include <cstdint>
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

// The listing that stands alone: its first line, when it is the line that
// includes <baseName>.INC, replaced by the include file's lines, each with
// that line's indentation (and "0000" in the listing layout). A listing
// without that line (option N, a run stopped before the include file) is
// given back as it is.
std::string ListingWithIncludeInPlace(std::string_view listing, std::string_view baseName,
                                      std::string_view include);

}  // namespace velkor
