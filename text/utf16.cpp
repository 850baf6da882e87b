#include "text/utf16.h"

#include "text/utf8.h"

namespace text::utf16 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::optional<std::u16string> from_utf8(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // A malformed sequence becomes U+FFFD, and only its first byte is spent.
    std::optional<utf8::Decoded> decoded = utf8::decode(text.substr(i));
    char32_t cp = decoded ? decoded->code_point : kReplacement;
    i += decoded ? decoded->length : 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      utf8::append(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
      ++i;
    } else {
      utf8::append(unit, out);
    }
  }
  return out;
}

}  // namespace text::utf16
