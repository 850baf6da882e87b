// UTF-8 <-> UTF-16 for the Win32 boundary. Lone surrogates, which Windows
// file names may hold, survive a round trip (as WTF-8 would carry them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text::utf16 {

// Nothing when `text` holds a NUL, which no NUL-terminated string can carry.
// Malformed bytes become U+FFFD.
std::optional<std::u16string> from_utf8(std::string_view text);

std::string to_utf8(std::u16string_view text);

}  // namespace text::utf16
