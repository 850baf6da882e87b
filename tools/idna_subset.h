// The part of Unicode's IDNA processing (UTS #46, non-transitional, without
// STD3 rules, as browsers run it on a host) that fits without its tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace browser_host {

// One code point of a host, with the text that wrote it (a percent-escape,
// raw UTF-8 or a plain character), to say where a refused one came from.
struct CodePoint {
  char32_t value;
  std::string_view written;
  char32_t source;  // the code point written, before any mapping
};

// `domain` mapped as browsers map it (upper case lowered, full-width and other
// compatibility forms that fold to ASCII folded, ignorable characters dropped)
// and its labels checked, or why a character or label certainly fails.
// Characters it does not know are kept as they are and taken as valid.
platform::Result<std::vector<CodePoint>> map_domain(const std::vector<CodePoint>& domain);

std::string utf8(std::u32string_view text);

// "U+00A0", or "'a'" for printable ASCII.
std::string describe(char32_t c);

// " (after percent-decoding %2F)" when `written` is escaped, else "".
std::string written_note(std::string_view written);

}  // namespace browser_host
