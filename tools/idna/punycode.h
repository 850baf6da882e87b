// Punycode (RFC 3492), as it stands in an xn-- label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace idna {

// Whether `label` starts with the ACE prefix xn--, in any case.
bool is_ace(std::string_view label);

// The code points that `encoded`, the part of an xn-- label after its prefix,
// stands for; nothing if it is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

// The part after the prefix of the xn-- label that holds `text`.
std::string punycode_encode(std::u32string_view text);

}  // namespace idna
