// What a map says about single statements and numbers, beside its names
// and blocks:
//
//   NAME: const VALUE                  a named number; the listing defines it
//                                      and uses it only where a line below asks
//   operand ADDR "EXPR" ["EXPR"]       the statement at ADDR writes its numeric
//                                      operand (its two, as LD (IX+d),n) as EXPR
//   operand ADDR char|bin|dec|hex      ... as a number in that base ('o',
//                                      %10110000, 24, $18); an item may be
//                                      either, one for each operand
//   note ADDR "TEXT"                   a comment at the end of the statement's line
//   fields FIRST END ix|iy NAME...     from FIRST to END (the byte after the
//                                      last), every (IX+d) whose d is the value
//                                      of one of the constants NAME is written
//                                      (IX+NAME)
//
// The bit number of BIT, SET and RES counts as a numeric operand, the
// first. A statement with one takes one item; given one item, a statement
// with two writes the one that is no displacement (the n of LD (IX+d),n,
// the bit of BIT b,(IX+d)). In a
// data block an operand line writes the item that starts at ADDR: the word
// of a .dw, else the byte, in a .db of its own. A note, a comment or an
// operand line inside a row of data bytes starts a new row there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/knowledge/map_origin.hpp"
#include "velkor/knowledge/operand_expression.hpp"

namespace velkor {

struct MapConstant {
  std::string name;
  int64_t value = 0;
  MapOrigin origin;
};

enum class OperandBase : uint8_t { kExpression, kCharacter, kBinary, kDecimal, kHex };

// One item of an operand line: an expression, or a base alone.
struct MapOperandItem {
  OperandBase base = OperandBase::kExpression;
  OperandExpression expression;  // for kExpression
};

struct MapOperand {
  int64_t address = 0;
  std::vector<MapOperandItem> items;  // one or two
  MapOrigin origin;
};

struct MapNote {
  int64_t address = 0;
  std::string text;
  MapOrigin origin;
};

struct MapFields {
  int64_t first = 0;
  int64_t end = 0;
  bool iy = false;  // through IY, else IX
  std::vector<std::string> names;  // of constants
  MapOrigin origin;
};

struct MapAnnotations {
  std::vector<MapConstant> constants;
  std::vector<MapOperand> operands;
  std::vector<MapNote> notes;
  std::vector<MapFields> fields;

  bool empty() const {
    return constants.empty() && operands.empty() && notes.empty() && fields.empty();
  }
  const MapConstant* Constant(std::string_view name) const;
  void AddConstant(MapConstant constant);
  // Whether the line of that key was read before; it is from now on.
  bool ReadBefore(std::string key) { return !lineKeys_.insert(std::move(key)).second; }

 private:
  // Looked up once a line, so that a map of many lines reads in N log N.
  std::map<std::string, size_t, std::less<>> constantOf_;  // name -> its place in constants
  std::set<std::string> lineKeys_;  // of the operand, note and fields lines read
};

// A word of a map line after the directive's keyword: a string's text
// (quoted) with its escapes undone, or a word as written.
struct MapLineWord {
  std::string_view text;
  bool quoted = false;
};

// Reads the line of an operand, note or fields directive (the keyword)
// into annotations; or what is wrong with it.
std::optional<std::string> ReadAnnotationLine(std::string_view keyword,
                                              std::span<const MapLineWord> words,
                                              const MapOrigin& origin,
                                              MapAnnotations& annotations);
bool IsAnnotationKeyword(std::string_view word);

// The map's lines for the annotations, as --write-map writes them back.
std::string AnnotationLines(const MapAnnotations& annotations);

}  // namespace velkor
