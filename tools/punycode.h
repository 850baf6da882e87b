// Punycode (RFC 3492), as it stands in an xn-- label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace browser_host {

// Whether `label` starts with the ACE prefix xn--, in any case.
bool is_ace(std::string_view label);

// The code points that `encoded`, the part of an xn-- label after its prefix,
// stands for; nothing if it is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace browser_host
