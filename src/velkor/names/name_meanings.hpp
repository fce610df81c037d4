// What the TI-85 and ZShell names mean, in a few words, for the titles of
// the HTML page: every RAM name, ROM routine, ROM call, relative call or
// jump entry of platform_names, and ROM_CALL itself.
#pragma once

#include <string_view>

namespace velkor {

// The meaning of a TI-85 or ZShell name; empty for any other name.
std::string_view MeaningOf(std::string_view name);

}  // namespace velkor
