// Percent-escapes (RFC 3986 section 2.1), both ways.
#pragma once

#include <string>
#include <string_view>

namespace text::percent {

// `text` with every escape decoded; a '%' without two hex digits after it
// stays as it is.
std::string decode(std::string_view text);

// Appends `byte` as an escape, "%2F".
void append_escape(unsigned char byte, std::string& out);

}  // namespace text::percent
