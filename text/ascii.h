// ASCII character classes, for text whose syntax is ASCII (URLs, addresses).
// Locale-free, unlike <cctype>.
#pragma once

namespace text {

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char to_lower(char c) {
  return is_alpha(static_cast<unsigned char>(c)) ? static_cast<char>(c | 0x20) : c;
}
constexpr bool is_hex(unsigned char c) {
  return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
// The value of a hex digit; only for a `c` that is_hex accepts.
constexpr int hex_value(unsigned char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
// The upper-case hex digit of `value`'s low four bits, as escapes and
// U+ notation write it.
constexpr char hex_digit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace text
