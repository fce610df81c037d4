#include "velkor/output/views/page_tokens.hpp"

#include <charconv>

namespace velkor::html {

std::string_view DefinedName(std::string_view statement) {
  if (statement.empty() || !IsSymbolStart(statement[0])) return {};
  const size_t length = SymbolPartLength(statement, 0);
  if (statement.size() == length || statement[length] != ':') return {};
  return statement.substr(0, length);
}

size_t StringLength(std::string_view text, size_t at) {
  const size_t end = text.find('"', at + 1);
  return end == std::string_view::npos ? text.size() - at : end + 1 - at;
}

int64_t ConstantNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "Const";
  if (name.size() <= kPrefix.size() || !name.starts_with(kPrefix)) return -1;
  const std::string_view digits = name.substr(kPrefix.size());
  if (digits.size() > 1 && digits[0] == '0') return -1;
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return -1;
  return number;
}

}  // namespace velkor::html
