/*
 * Splits a host's UTF-8 into code points and labels, and writes code points and bytes the way a
 * reason quotes them. points and labels both rest on code_points, and what the three return holds
 * views into the caller's text, which must outlive them.
 */
#include "tools/browser_host/host_text.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "text/ascii.h"
#include "text/percent.h"
#include "text/utf8.h"

namespace browser_host {

bool forbidden_in_domain(char32_t c) {
  return c <= 0x20 || c == 0x7F ||
         std::u32string_view(U"#%/:<>?@[\\]^|").find(c) != std::u32string_view::npos;
}

std::optional<std::vector<Point>> code_points(std::string_view text) {
  std::vector<Point> out;
  for (size_t i = 0; i < text.size();) {
    std::optional<text::utf8::Decoded> d = text::utf8::decode(text.substr(i));
    if (!d || (d->code_point >= 0xD800 && d->code_point <= 0xDFFF)) return std::nullopt;
    out.push_back({d->code_point, text.substr(i, d->length)});
    i += d->length;
  }
  return out;
}

std::vector<Point> points(std::string_view text) {
  // Malformed text gives an empty list here, so labels would return it whole as one label.
  return code_points(text).value_or(std::vector<Point>{});
}

std::string describe(char32_t c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  std::string digits;
  for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(digits.begin(), text::hex_digit(v));
  return "U+" + digits;
}

std::string named(char32_t c) {
  char name[128];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  // ICU returns the full length of a name even when the buffer is too short for it, so a length
  // that reaches the buffer's size also falls back to the bare code point.
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof name))
    return describe(c);
  return describe(c) + " " + std::string(name, static_cast<size_t>(length));
}

std::string escapes_of(std::string_view host, std::string_view bytes) {
  std::string escaped;
  if (host.find(bytes) != std::string_view::npos) return escaped;
  for (unsigned char b : bytes) text::percent::append_escape(b, escaped);
  return escaped;
}

std::vector<std::string_view> labels(std::string_view domain) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (const Point& p : points(domain)) {
    if (p.value == '.' || p.value == 0x3002 || p.value == 0xFF0E || p.value == 0xFF61) {
      // Offsets are counted in bytes because the separators differ in size: with U+3002 between a
      // and b, the separator starts at 1 and takes three bytes, so the next label starts at 4.
      size_t at = static_cast<size_t>(p.bytes.data() - domain.data());
      out.push_back(domain.substr(start, at - start));
      start = at + p.bytes.size();
    }
  }
  out.push_back(domain.substr(start));
  return out;
}

}  // namespace browser_host
