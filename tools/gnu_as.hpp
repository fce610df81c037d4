// Running GNU as for the Z80 on a mapped listing: assemble, refuse names
// left undefined, and extract the bytes of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reassembly.hpp"

namespace velkor::tools {

struct AssemblyResult {
  bool ok = false;
  std::vector<uint8_t> image;
  std::string messages;      // the assembler's messages, at the listing's lines
  bool toolFailure = false;  // a tool or the temporary folder could not be used
  bool stopped = false;      // a stop signal arrived (see asm_signals.hpp)
};

// Assembles the mapped source in a temporary folder with z80-unknown-coff-as
// (-march=z180+full: the Z180 forms of the default table and the complete
// Z80 set, undocumented forms included, of --all-instructions listings),
// checks its symbols with nm and copies out .text. Warnings
// count as errors: GNU as would otherwise cut an overflowing value and go on.
AssemblyResult Assemble(const MappedSource& mapped);

}  // namespace velkor::tools
