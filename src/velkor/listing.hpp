// Every line of the assembler source, in the plain, listing (L) and
// opcode (O) layouts. Lines end in CR LF.
#pragma once

#include <cstdint>
#include <string>

#include "velkor/fetcher.hpp"
#include "velkor/options.hpp"
#include "velkor/output_file.hpp"
#include "velkor/symbols.hpp"

namespace velkor {

enum class Layout { kPlain, kListing, kOpcode };

Layout LayoutOf(const Options& options);

class ListingWriter {
 public:
  ListingWriter(OutputBuffer& out, const Options& options, std::string baseName);

  // The include lines, the origin and, unless option D, the ZShell
  // description, which is read through the fetcher (moving pc and the input).
  void WriteHeader(Fetcher& fetcher);
  // Before an item in pass 2: its label and data label lines, the address
  // prefix in pre and, outside the listing layout, the indentation.
  void WriteLabelLines(int64_t pc, const SymbolTables& symbols);
  void StartLine(int64_t pc, LineState& line);
  void WriteInstructionLine(LineState& line);
  void WriteDataByteLine(uint8_t b, LineState& line);
  void WriteClosing(int64_t pc);

 private:
  void WriteDescription(Fetcher& fetcher);
  void HeaderPrefix();

  OutputBuffer& out_;
  Layout layout_;
  bool nod_;
  bool noe_;
  std::string baseName_;
  std::string scratch_;
};

}  // namespace velkor
