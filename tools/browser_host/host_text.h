// A host's text as code points, and how a reason names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser_host {

// The URL Standard's forbidden domain code points (ASCII).
bool forbidden_in_domain(char32_t c);

// A code point, and the UTF-8 bytes that hold it.
struct Point {
  char32_t value;
  std::string_view bytes;
};

// Strict UTF-8: browsers decode malformed bytes to U+FFFD, which no host may
// hold, so a failure here is theirs too.
std::optional<std::vector<Point>> code_points(std::string_view text);

// The code points of `text`, which is known to be valid UTF-8.
std::vector<Point> points(std::string_view text);

// "U+00A0", or "'a'" for printable ASCII.
std::string describe(char32_t c);

// "U+04C0 CYRILLIC LETTER PALOCHKA", or just "U+04C0" when the ICU here
// knows no name for it (names are all this tool asks of ICU).
std::string named(char32_t c);

// "%C2%A0" when `bytes` were escaped in `host`, "" when written as they are.
std::string escapes_of(std::string_view host, std::string_view bytes);

// The labels of `domain` as UTS #46 splits them, before mapping.
std::vector<std::string_view> labels(std::string_view domain);

}  // namespace browser_host
