/*
 * Writes a CRLF-ended definition for each value in the equs table used often enough, named by its
 * table index, so the numbers can have gaps.
 */
#include "velkor/include_file.hpp"

#include <string>

#include "velkor/text.hpp"

namespace velkor {

void WriteIncludeFile(OutputBuffer& out, const SymbolTables& symbols, uint16_t mineq) {
  // With mineq 4 the threshold is 5, so a sixth use is needed.
  const uint32_t threshold = static_cast<uint16_t>(mineq + 1u);
  const AddressTable& equs = symbols.equs();
  std::string line;
  for (int32_t i = 0; i < equs.size(); ++i) {
    if (equs.uses(i) <= threshold) continue;
    line = "Const";
    AppendDecimal(line, i);
    line += " = $";
    AppendHexWord(line, equs.value(i));
    line += "\r\n";
    out.Put(line);
  }
}

}  // namespace velkor
