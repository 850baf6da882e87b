#include "text/percent.h"

#include "text/ascii.h"

namespace text::percent {

std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void append_escape(unsigned char byte, std::string& out) {
  out += '%';
  out += hex_digit(byte >> 4);
  out += hex_digit(byte);
}

}  // namespace text::percent
