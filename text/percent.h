// Percent-escapes (RFC 3986 section 2.1), decoded.
#pragma once

#include <string>
#include <string_view>

namespace text::percent {

// One byte of percent-encoded text and the text that wrote it: "%41" or "A".
struct Byte {
  unsigned char value;
  std::string_view written;
};

// Takes the first byte off non-empty `rest`: an escape decoded, else the
// byte itself (also a '%' without two hex digits after it).
Byte take(std::string_view& rest);

// `text` with every escape decoded.
std::string decode(std::string_view text);

}  // namespace text::percent
