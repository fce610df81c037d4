/*
 * Turns command-line parameters into Options: each is cut to kMaxText, upper-cased and dispatched
 * on its first letter, and the rules between options run last.
 */
#include "velkor/options.hpp"

#include "velkor/text.hpp"

namespace velkor {

int32_t GetValue(std::string_view s) {
  // Only an upper-case prefix matches; ApplyOption's upper-casing is what lets "0x38" through as
  // hex.
  if (s.substr(0, 2) == "0X") return HexToLong(s.substr(2));
  return StrToInt(s);
}

void ApplyOption(Options& o, std::string_view parameter) {
  // A parameter is a text of at most 255 characters.
  const std::string upper = UpperCase(parameter.substr(0, kMaxText));
  std::string_view p = upper;
  if (!p.empty() && (p.front() == '/' || p.front() == '-')) p.remove_prefix(1);
  if (p.empty()) return;
  const std::string_view value = p.substr(1);
  switch (p.front()) {
    case 'L': o.list = true; break;
    case 'O': o.sops = true; break;
    case 'S': o.sov = GetValue(value); break;
    case 'E': o.foe = GetValue(value); break;
    case 'D': o.nod = true; break;
    case 'R': o.nde = false; break;
    case 'N': o.noe = true; break;
    // C3 stores 4. Adding as unsigned avoids signed overflow at the largest int32_t.
    case 'C': o.mineq = static_cast<uint16_t>(static_cast<uint32_t>(GetValue(value)) + 1u); break;
    default: break;
  }
}

Options ParseOptions(std::span<const std::string_view> parameters) {
  Options o;
  for (const std::string_view p : parameters) ApplyOption(o, p);
  // Done after the loop, so L overrides O whichever came first.
  if (o.list) o.sops = false;
  if (o.sov != 0) o.nod = true;
  return o;
}

}  // namespace velkor
