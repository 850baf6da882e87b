// Byte-level clean-up of the address file's text, which is taken as it is,
// without decoding.
#pragma once

#include <string_view>

namespace address {

// Drops a UTF-8 byte-order mark at the very start only.
std::string_view strip_bom(std::string_view text);

// Drops every character with the Unicode White_Space property, in its UTF-8
// form, from both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace address
