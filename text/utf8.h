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
// U+10FFFF. Surrogates decode, as WTF-8 carries them. Inline, as the loops
// that call it are small.
constexpr std::optional<Decoded> decode(std::string_view bytes) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || length > bytes.size()) return std::nullopt;
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF) return std::nullopt;
  return Decoded{cp, length};
}

// Appends the UTF-8 form of one code point (a surrogate as WTF-8 would).
void append(char32_t code_point, std::string& out);

// The UTF-8 form of one code point, as a string of its own (the host check's
// tests build texts from code points with it).
inline std::string encode(char32_t code_point) {
  std::string out;
  append(code_point, out);
  return out;
}

}  // namespace text::utf8
