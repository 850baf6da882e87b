// UTF-8, one code point at a time, both ways.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text::utf8 {

struct Decoded {
  char32_t code_point;
  std::size_t length;  // in bytes
};

// The code point that non-empty `bytes` starts with; nothing for a stray
// continuation byte, a sequence cut short, an overlong form or a value past
// U+10FFFF. Surrogates decode, as WTF-8 carries them: strict UTF-8 refuses
// them with is_surrogate.
std::optional<Decoded> decode(std::string_view bytes);

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Appends the UTF-8 form of one code point (a surrogate as WTF-8 would).
void append(char32_t code_point, std::string& out);

}  // namespace text::utf8
