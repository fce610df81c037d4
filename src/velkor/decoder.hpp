// Decoding one item: finding the table row for the bytes at pc (the
// matcher) and turning the row's operand template into text (the operand
// expansion), with the names of the symbol and platform tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velkor/fetcher.hpp"
#include "velkor/instructions.hpp"
#include "velkor/listing.hpp"
#include "velkor/symbols.hpp"

namespace velkor {

struct DecodeContext {
  int pass = 1;
  int64_t mpc = 0;
  uint16_t mineq = 4;
  // Off, no statement text is built, only the bytes are read and the
  // tables consulted (pass 1 of a run writes no line).
  bool statementText = true;
};

class Decoder {
 public:
  // listing: where pass 2 writes the instruction line (may be null).
  Decoder(Fetcher& fetcher, SymbolTables& symbols, ListingWriter* listing,
          const DecodeContext& context);

  // b is the first byte, at pc, with the input just behind it. On a match
  // the whole instruction is consumed (pc at its last byte), `out` and
  // `post` hold the statement (empty without statementText) and, in pass 2,
  // its line is written. Without one, pc, the input and the line
  // state are as on entry.
  bool MatchInstruction(uint8_t b);

  // Walks the template: plain characters are copied, placeholders read
  // their operand bytes and append a name or a hex number to `out`.
  void ExpandOperands(std::string_view par, uint8_t opcode);

 private:
  const TInstruction* FindRow(uint8_t b);
  const TInstruction* FindPrefixedRow(const TInstruction* first, const TInstruction* last);
  bool Fits(const TInstruction& row, int64_t start) const;
  void BuildIndexedBitOperation(uint8_t prefix);
  void ExpandAddress();
  void ExpandWord(uint8_t opcode);
  void ExpandByte(uint8_t opcode);
  void ExpandRelative();
  void AppendName(std::string_view prefix, int32_t index);
  // Whether the statement text is built (pass 1 shows none).
  bool Text() const { return context_.statementText; }
  void AppendHex(uint16_t word);
  void AppendLabelOrHex(uint16_t address);

  Fetcher& f_;
  SymbolTables& symbols_;
  ListingWriter* listing_;
  const DecodeContext& context_;
  std::string& out_;
  std::string builtAsc_;
  std::string builtPar_;
};

}  // namespace velkor
