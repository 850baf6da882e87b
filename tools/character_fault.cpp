#include "tools/character_fault.h"

#include <algorithm>

#include "tools/host_text.h"
#include "tools/idna/unicode_data.h"

namespace browser_host {
namespace {

bool is_noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

std::string forbidden_text(char32_t c) {
  return c == ' ' ? "a space" : "the forbidden character " + describe(c);
}

std::string disallowed(char32_t c) {
  if (is_noncharacter(c)) return describe(c) + ", a noncharacter";
  // What a decoder writes for bytes it cannot read: UTS #46 never allows it.
  if (c == 0xFFFD) return describe(c) + ", the replacement character, which IDNA never allows";
  switch (idna::properties(c).category) {
    case idna::Category::kControl:
      return describe(c) + ", a control character";
    case idna::Category::kPrivateUse:
      return describe(c) + ", a private-use character";
    case idna::Category::kUnassigned:
      return describe(c) + ", which Unicode " + std::string(idna::unicode_version()) +
             " does not assign";
    default:
      return named(c) + ", which the IDNA table of Unicode " +
             std::string(idna::unicode_version()) + ", that of Chrome and Edge, disallows";
  }
}

}  // namespace

std::optional<std::string> character_fault(char32_t c) {
  if (c < 0x80) {
    if (!forbidden_in_domain(c)) return std::nullopt;
    return forbidden_text(c);
  }
  idna::Mapping m = idna::mapping(c);
  if (m.status == idna::Status::kDisallowed) return disallowed(c);
  if (m.status != idna::Status::kMapped) return std::nullopt;
  auto forbidden = std::find_if(m.to.begin(), m.to.end(), forbidden_in_domain);
  if (forbidden == m.to.end()) return std::nullopt;
  if (m.to == U" ") return describe(c) + ", a white-space character";
  return describe(c) + ", which browsers read as " + (m.to.size() > 1 ? "text holding " : "") +
         forbidden_text(*forbidden);
}

}  // namespace browser_host
