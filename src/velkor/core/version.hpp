// The release both programs report with --version (and velkor in its banner).
#pragma once

#include <string_view>

namespace velkor {

inline constexpr std::string_view kVersion = "1.0b";

}  // namespace velkor
