// Percent-escapes (RFC 3986 section 2.1), decoded.
#pragma once

#include <string>
#include <string_view>

#include "text/ascii.h"

namespace text::percent {

// One byte of percent-encoded text and the text that wrote it: "%41" or "A".
struct Byte {
  unsigned char value;
  std::string_view written;
};

// Takes the first byte off non-empty `rest`: an escape decoded, else the
// byte itself (also a '%' without two hex digits after it). Inline, so that
// decode's loop does not call out for every byte.
constexpr Byte take(std::string_view& rest) {
  std::size_t length = 1;
  unsigned char value = static_cast<unsigned char>(rest[0]);
  if (value == '%' && rest.size() >= 3 && is_hex(rest[1]) && is_hex(rest[2])) {
    length = 3;
    value = static_cast<unsigned char>(hex_value(rest[1]) * 16 + hex_value(rest[2]));
  }
  Byte out{value, rest.substr(0, length)};
  rest.remove_prefix(length);
  return out;
}

// `text` with every escape decoded.
std::string decode(std::string_view text);

}  // namespace text::percent
