// The expressions of a map's operand lines: names and numbers joined by
// + - * / & | << >> and parentheses, with a leading minus. They are read
// with the operator precedence of GNU as, which assembles the listing:
// * / << >> bind tightest, then & and |, then + and -; each level from left
// to right. So "1+2<<3" is 17 in both.
//
// Numbers: $1f and 0x1f hex, %1011 binary, 'o' a character (printable
// ASCII but the quote and the backslash), 31 decimal and, as the map reads
// its numbers, 017 octal. The listing writes the expression without blanks
// and an octal number in hex, since GNU as reads "017" as decimal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct OperandExpression {
  // One step of the expression in postfix order: a number, a name or an
  // operator on the values before it.
  struct Step {
    enum Kind : uint8_t { kNumber, kName, kNegate, kAdd, kSubtract, kMultiply, kDivide,
                          kAnd, kOr, kShiftLeft, kShiftRight };
    Kind kind = kNumber;
    int64_t number = 0;
    std::string name;
  };
  std::vector<Step> steps;
  std::string text;  // as the listing writes it
};

// Longest expression text the listing writes: two fit in a statement.
inline constexpr size_t kMaxExpressionText = 64;

// The expression, or what is wrong with its text.
struct ExpressionParse {
  std::optional<OperandExpression> expression;
  std::string error;
};
ExpressionParse ParseOperandExpression(std::string_view text);

// The value of a name, or nothing for a name that is not known.
using ExpressionNames = std::function<std::optional<int64_t>(std::string_view name)>;

struct ExpressionValue {
  std::optional<int64_t> value;
  std::string error;  // an unknown name, a division by zero, a value too large
};
ExpressionValue EvaluateOperandExpression(const OperandExpression& expression,
                                          const ExpressionNames& names);

}  // namespace velkor
