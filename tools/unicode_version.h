// Which characters browsers judge alike whatever their Unicode version, and
// which they may not: the host check refuses only for the first kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace browser_host {

// Why every browser refuses the code point `c` wherever it stands, whatever
// its Unicode version, if they do.
std::optional<std::string> lasting_fault(char32_t c);

// Why browsers of different Unicode versions may judge `c` differently, as
// the end of a clause about it, if they may.
std::optional<std::string> unsure_because(char32_t c);

// How the IDNA table of Unicode 16.0 takes a character that of 15.0
// disallows: as it is, mapped to a letter like it, or ignored.
enum class Since16 { kValid, kMapped, kIgnored };

// That for `c`, if 15.0 disallows it and 16.0 does not.
std::optional<Since16> allowed_since_15(char32_t c);

// Whether `c` is a combining mark.
bool is_mark(char32_t c);

// A character that every Unicode's IDNA table takes as it is, of the same
// kind as `c` for the rules that look at more than one character: whether a
// label starts with a combining mark, and the direction of its text.
std::string_view stand_in(char32_t c);

}  // namespace browser_host
