#include "text/percent.h"

#include "text/ascii.h"

namespace text::percent {

Byte take(std::string_view& rest) {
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

std::string decode(std::string_view text) {
  std::string out;
  while (!text.empty()) out += static_cast<char>(take(text).value);
  return out;
}

}  // namespace text::percent
