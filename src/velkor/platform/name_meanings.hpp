// What the TI-85 and ZShell names mean, in a few words, for the titles of
// the HTML page: every RAM name, ROM routine, ROM call, relative call or
// jump entry of ti85_names, and ROM_CALL itself.
#pragma once

#include <span>
#include <string_view>

namespace velkor {

struct NameMeaning {
  std::string_view name;
  std::string_view meaning;
};

// Every name that has a meaning, sorted by name: for a lookup table of
// one's own.
std::span<const NameMeaning> NameMeanings();

}  // namespace velkor
