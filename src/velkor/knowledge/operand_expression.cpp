/*
 * Turns the text of an operand expression into postfix steps by recursive descent, and works out
 * such steps on a stack of 64-bit values. The parser looks one token ahead, and scanning a token
 * also appends its text to the written expression, so steps and text come from one pass. Sum calls
 * Bitwise, Bitwise calls Product and so on to Primary, loosest binding first, and an operator's
 * step goes out after the steps of both its operands. The evaluator relies on that order: it pops
 * its stack without looking whether anything is there, so it needs steps from a parse that
 * succeeded.
 */
#include "velkor/knowledge/operand_expression.hpp"

#include "velkor/core/text.hpp"

namespace velkor {

namespace {

using Step = OperandExpression::Step;

// Every value on the way stays within 32 bits, as the map's numbers do.
constexpr int64_t kLargest = 0xFFFFFFFF;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Takes hex digits whatever the base, so the caller still has to compare the result with its base.
std::optional<unsigned> DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

struct Token {
  enum Kind : uint8_t { kEnd, kNumber, kName, kOperator, kOpen, kClose };
  Kind kind = kEnd;
  int64_t number = 0;
  std::string text;  // a name, an operator, or a number as the listing writes it
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Sum stops at the first token it cannot use, so what is left must be the end: for "1 2" it
  // reads 1 and the 2 is reported as unexpected. The length limit applies to the text as written
  // for the listing, so blanks in the map do not count.
  ExpressionParse Parse() {
    if (!Advance()) return Failed();
    if (token_.kind == Token::kEnd) return {std::nullopt, "the expression is empty"};
    if (!Sum() || !error_.empty()) return Failed();
    if (token_.kind != Token::kEnd) return {std::nullopt, "unexpected " + token_.text};
    if (expression_.text.size() > kMaxExpressionText) {
      return {std::nullopt, "the expression is longer than " +
                                std::to_string(kMaxExpressionText) + " characters"};
    }
    return {std::move(expression_), {}};
  }

 private:
  ExpressionParse Failed() { return {std::nullopt, error_}; }

  // Keeps the first message and returns false, so a caller can fail with one return statement.
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // The next token into token_; its text joins the written expression.
  bool Advance() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    // A fresh token is of kind kEnd, so running out of text is a success that leaves the end
    // token, not an error.
    token_ = Token{};
    if (at_ >= text_.size()) return true;
    const char c = text_[at_];
    if (IsNameStart(c)) {
      const size_t start = at_;
      while (at_ < text_.size() && IsNamePart(text_[at_])) ++at_;
      token_ = {Token::kName, 0, std::string(text_.substr(start, at_ - start))};
    } else if (c == '$' || c == '%' || (c >= '0' && c <= '9') || c == '\'') {
      if (!Number()) return false;
    } else if (c == '(' || c == ')') {
      token_ = {c == '(' ? Token::kOpen : Token::kClose, 0, std::string(1, c)};
      ++at_;
    } else if (c == '<' || c == '>') {
      // A lone "<" or ">" is no operator; the pair is taken as one token, so "<" and ">" mixed do
      // not make a shift.
      if (at_ + 1 >= text_.size() || text_[at_ + 1] != c) {
        const std::string shift(2, c);
        return Fail("unexpected " + shift.substr(1) + " (a shift is " + shift + ")");
      }
      token_ = {Token::kOperator, 0, std::string(2, c)};
      at_ += 2;
    } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '&' || c == '|') {
      token_ = {Token::kOperator, 0, std::string(1, c)};
      ++at_;
    } else if (c >= ' ' && c <= '~') {
      std::string message = "unexpected ";
      message.push_back(c);
      return Fail(std::move(message));
    } else {
      return Fail("a character that is not printable ASCII");
    }
    // Joined when scanned, one token ahead of the steps. A parse that succeeds has scanned up to
    // the end, so the text is complete by then; a number joins in its rewritten form.
    expression_.text += token_.text;
    return true;
  }

  bool Number() {
    const char c = text_[at_];
    if (c == '\'') {
      // The closing quote must stand two places on, which refuses "'a" at the end of the text as
      // well as "'ab'".
      if (at_ + 2 >= text_.size() || text_[at_ + 2] != '\'') {
        return Fail("a character is one in single quotes, as 'o'");
      }
      const char quoted = text_[at_ + 1];
      if (quoted < ' ' || quoted > '~' || quoted == '\'' || quoted == '\\') {
        return Fail("a character in single quotes is printable ASCII other than ' and \\");
      }
      token_ = {Token::kNumber, static_cast<unsigned char>(quoted),
                std::string(text_.substr(at_, 3))};
      at_ += 3;
      return true;
    }
    const size_t start = at_;
    unsigned base = 10;
    size_t digits = at_;
    if (c == '$') {
      base = 16;
      digits = at_ + 1;
    } else if (c == '%') {
      base = 2;
      digits = at_ + 1;
    } else if (c == '0' && at_ + 1 < text_.size() && (text_[at_ + 1] == 'x' || text_[at_ + 1] == 'X')) {
      base = 16;
      // A "0" followed by a digit is octal, so "08" is a bad number and not 8; "0" alone stays
      // decimal.
      digits = at_ + 2;
    } else if (c == '0' && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' && text_[at_ + 1] <= '9') {
      base = 8;
      digits = at_ + 1;
    }
    // Takes letters and "_" along with the digits, so "12ab" is one bad number and not 12 followed
    // by a name.
    size_t end = digits;
    while (end < text_.size() && IsNamePart(text_[end])) ++end;
    const std::string_view word = text_.substr(start, end - start);
    // A prefix with nothing after it, such as "$" or "0x".
    if (end == digits) return Fail("bad number " + std::string(word));
    int64_t value = 0;
    for (size_t i = digits; i < end; ++i) {
      const auto digit = DigitValue(text_[i]);
      if (!digit || *digit >= base) return Fail("bad number " + std::string(word));
      value = value * base + *digit;
      // Checked after each digit: the value is then below 2^32 before the next multiplication by
      // at most 16, which 64 bits hold easily.
      if (value > kLargest) return Fail("number " + std::string(word) + " is past 32 bits");
    }
    at_ = end;
    // GNU as reads a leading 0 as decimal: the listing writes the octal number in hex.
    std::string written(base == 8 ? "$" : "");
    // "017" has the value 15 and is written as "$" and hex digits; a number in another base keeps
    // the user's spelling.
    written += base == 8 ? HexAtLeast(static_cast<uint64_t>(value), 2) : std::string(word);
    token_ = {Token::kNumber, value, std::move(written)};
    return true;
  }

  bool IsOperator(std::string_view which) const {
    return token_.kind == Token::kOperator && token_.text == which;
  }

  // Each level takes its operands from the next one up, from left to right.
  bool Sum() {
    if (!Bitwise()) return false;
    while (IsOperator("+") || IsOperator("-")) {
      // The kind has to be saved first, since Advance replaces the token it is read from.
      const Step::Kind kind = IsOperator("+") ? Step::kAdd : Step::kSubtract;
      // For "1+2<<3" this Bitwise call takes all of "2<<3" through Product, so the steps are 1 2 3
      // << + and the sum is 1 + 16.
      if (!Advance() || !Bitwise()) return false;
      Emit(kind);
    }
    return true;
  }

  bool Bitwise() {
    if (!Product()) return false;
    while (IsOperator("&") || IsOperator("|")) {
      const Step::Kind kind = IsOperator("&") ? Step::kAnd : Step::kOr;
      if (!Advance() || !Product()) return false;
      Emit(kind);
    }
    return true;
  }

  bool Product() {
    if (!Unary()) return false;
    while (IsOperator("*") || IsOperator("/") || IsOperator("<<") || IsOperator(">>")) {
      const Step::Kind kind = IsOperator("*")    ? Step::kMultiply
                              : IsOperator("/")  ? Step::kDivide
                              : IsOperator("<<") ? Step::kShiftLeft
                                                 : Step::kShiftRight;
      if (!Advance() || !Unary()) return false;
      Emit(kind);
    }
    return true;
  }

  // Calls itself for a further minus, so "--1" gives two negations. In "-2*3" the 2 is negated
  // before Product sees the "*".
  bool Unary() {
    if (IsOperator("-")) {
      if (!Advance() || !Unary()) return false;
      Emit(Step::kNegate);
      return true;
    }
    return Primary();
  }

  // Adds the step for one value and moves on, so the callers find the operator after it in token_.
  bool Primary() {
    switch (token_.kind) {
      case Token::kNumber:
        expression_.steps.push_back({Step::kNumber, token_.number, {}});
        return Advance();
      case Token::kName:
        expression_.steps.push_back({Step::kName, 0, token_.text});
        return Advance();
      case Token::kOpen:
        // Starts again at the loosest level. The parentheses leave no step of their own, as the
        // order of the steps carries the grouping: "(1+2)*3" becomes 1 2 + 3 *.
        if (!Advance() || !Sum()) return false;
        if (token_.kind != Token::kClose) return Fail("a ( without its )");
        return Advance();
      case Token::kEnd: return Fail("the expression ends where a value is expected");
      default: return Fail("unexpected " + token_.text + " where a value is expected");
    }
  }

  void Emit(Step::Kind kind) { expression_.steps.push_back({kind, 0, {}}); }

  std::string_view text_;
  size_t at_ = 0;
  Token token_;
  OperandExpression expression_;
  std::string error_;
};

}  // namespace

ExpressionParse ParseOperandExpression(std::string_view text) { return Parser(text).Parse(); }

ExpressionValue EvaluateOperandExpression(const OperandExpression& expression,
                                          const ExpressionNames& names) {
  std::vector<int64_t> stack;
  for (const Step& step : expression.steps) {
    if (step.kind == Step::kNumber) {
      stack.push_back(step.number);
      continue;
    }
    if (step.kind == Step::kName) {
      const auto value = names(step.name);
      if (!value) return {std::nullopt, "unknown name " + step.name};
      stack.push_back(*value);
      continue;
    }
    if (step.kind == Step::kNegate) {
      stack.back() = -stack.back();
      continue;
    }
    // The right operand was pushed last; the result then replaces the left one in place.
    const int64_t right = stack.back();
    stack.pop_back();
    int64_t& left = stack.back();
    switch (step.kind) {
      case Step::kAdd: left += right; break;
      case Step::kSubtract: left -= right; break;
      case Step::kMultiply:
        // On overflow the builtin stores the wrapped product. A value just past the limit takes
        // its place, so that the range check after the switch refuses it.
        if (__builtin_mul_overflow(left, right, &left)) left = kLargest + 1;
        break;
      case Step::kDivide:
        if (right == 0) return {std::nullopt, "division by zero"};
        left /= right;  // toward zero, as GNU as divides
        break;
      case Step::kAnd: left &= right; break;
      case Step::kOr: left |= right; break;
      case Step::kShiftLeft:
      case Step::kShiftRight:
        if (right < 0 || right > 31) return {std::nullopt, "a shift by " + std::to_string(right)};
        if (step.kind == Step::kShiftRight) {
          // Rounds down for a negative value, unlike the division: -3>>1 is -2, while -3/2 is -1.
          left >>= right;
        } else if (__builtin_mul_overflow(left, int64_t{1} << right, &left)) {
          left = kLargest + 1;
        }
        break;
      default: break;
    }
    // Checked after each operator with two operands, so "$ffffffff+1-1" fails at the addition
    // although the final value would fit.
    if (left > kLargest || left < -kLargest) return {std::nullopt, "a value past 32 bits"};
  }
  return {stack.back(), {}};
}

}  // namespace velkor
