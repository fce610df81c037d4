// The map's constants, operand lines, notes and fields made ready for the
// model's listing, checked against the program: every operand line's value
// against the operand it writes, every note and operand inside the
// program, every field line over code that uses its index register.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velkor/analysis/data_shapes.hpp"
#include "velkor/knowledge/program_map.hpp"
#include "velkor/analysis/trace_map.hpp"
#include "velkor/names/namer.hpp"

namespace velkor {

// A data item written by an operand line: the word of a .dw, or a byte
// in a .db of its own.
struct DataItemText {
  int64_t address = 0;
  size_t length = 1;
  std::string text;
};

struct StatementNote {
  int64_t address = 0;  // of the statement
  std::string text;     // the notes on it, joined by "; "
};

struct StatementKnowledge {
  std::vector<Equate> constants;
  std::vector<GivenOperandTexts> operandTexts;  // code, by address
  std::vector<GivenFields> fields;
  std::vector<DataItemText> dataItems;  // by address
  std::vector<StatementNote> notes;     // by address
  std::vector<int64_t> rowBreaks;       // where a row of data starts anew, sorted

  const DataItemText* DataItemAt(int64_t address) const;
  const GivenOperandTexts* OperandTextsAt(int64_t address) const;
  const StatementNote* NoteAt(int64_t address) const;
  // Whether a break lies in (first, end): the statement must be split.
  bool BreaksInside(int64_t first, int64_t end) const;
};

// The knowledge of the map for the traced program whose bytes start at
// trace.base(); or the message of the first line that does not fit it
// ("lander.map:7: operand at $0123: rowsize+2 is $0022, the operand is $0018").
std::optional<std::string> PrepareStatementKnowledge(const ProgramMap& map, const TraceMap& trace,
                                                     const DataShapes& shapes,
                                                     std::span<const uint8_t> bytes,
                                                     StatementKnowledge& knowledge);

// The statements split where rows of data start anew: a word in two
// bytes, a text or record at the break, its rest as text or bytes.
void SplitDataRows(const StatementKnowledge& knowledge, std::vector<DataStatement>& statements);

}  // namespace velkor
