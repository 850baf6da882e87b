/*
 * Reads IPv4 and IPv6 hosts the way browsers do and writes each in one form. For IPv4,
 * ends_in_number decides whether a domain is to be taken as an address at all, and parse_ipv4 then
 * computes it or names the fault. For IPv6, parse_ipv6 fills eight 16-bit pieces, which write_ipv6
 * turns into text.
 */
#include "tools/browser_host/ip_address.h"

#include <algorithm>
#include <vector>

#include "text/ascii.h"

namespace browser_host {
namespace {

using text::hex_value;
using text::is_digit;
using text::is_hex;

// A part of a dotted IPv4 address: decimal, 0x-prefixed hex or 0-prefixed
// octal. Values past 2^32 are held at 2^32 + 1, big enough to fail.
std::optional<uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && text::to_lower(s[1]) == 'x') {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : s) {
    if (!is_hex(static_cast<unsigned char>(c))) return std::nullopt;
    int digit = hex_value(static_cast<unsigned char>(c));
    if (static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Clamping at each digit keeps the product far below 2^64 however long the part is. A clamped
    // value cannot drop back, since the next digit multiplies it by at least 8 and it is clamped
    // again.
    value = std::min<uint64_t>(value * radix + static_cast<unsigned>(digit), (1ULL << 32) + 1);
  }
  return value;
}

// Gives at least one part, even for empty text, so callers may use back() without a check.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (size_t dot; (dot = s.find('.')) != std::string_view::npos; s.remove_prefix(dot + 1)) {
    parts.push_back(s.substr(0, dot));
  }
  parts.push_back(s);
  return parts;
}

}  // namespace

bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Digits alone count even when ipv4_number would refuse them: 08 is no octal number, yet it
  // makes the host IPv4, and parse_ipv4 then reports ipv4_not_a_number.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

base::Result<std::string, Fault> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Fault{.kind = FaultKind::ipv4_too_many_parts};
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<uint64_t> n = ipv4_number(part);
    if (part.empty()) return Fault{.kind = FaultKind::ipv4_empty_part};
    if (!n) return Fault{.kind = FaultKind::ipv4_not_a_number, .quoted = std::string(part)};
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Fault{.kind = FaultKind::ipv4_part_over_255};
  }
  // The last part fills all the bytes the earlier ones leave. 127.1 has two numbers, so the limit
  // is 2^24 and the address is 1 + (127 << 24), written 127.0.0.1.
  uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return Fault{.kind = FaultKind::ipv4_last_part_too_big};
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// The IPv6 parser browsers run inside the brackets, step by step.
std::optional<Ipv6> parse_ipv6(std::string_view s) {
  Ipv6 address{};
  size_t piece = 0, p = 0;
  std::optional<size_t> compress;
  // Past the end this gives 0, which is no hex digit, colon or dot, so the parser can look ahead
  // without a length check.
  auto at = [&](size_t i) -> unsigned char {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < s.size()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      // compress holds the index just after the gap. Raising piece first makes the gap stand for
      // at least one zero piece.
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < s.size() && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0 || piece > 6) return std::nullopt;
      // The digits just taken as hex begin a dotted IPv4 tail, so step back and take them again as
      // decimal. The tail fills two pieces, hence the limit of 6 above.
      p -= length;
      int seen = 0;
      while (p < s.size()) {
        std::optional<unsigned> part;
        if (seen > 0) {
          if (at(p) != '.' || seen >= 4) return std::nullopt;
          ++p;
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          unsigned digit = at(p) - '0';
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++p;
        }
        // Two parts share a piece: 192 and then 168 give 0xC0A8.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p == s.size()) return std::nullopt;
    } else if (p < s.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after the gap to the end, last one first. For "1::2" compress is 2 and
    // piece is 3, so one swap takes the 2 from index 2 to index 7 and leaves a zero behind.
    size_t swaps = piece - *compress;
    for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps) {
      std::swap(address[piece], address[*compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string write_ipv6(const Ipv6& pieces) {
  // 8 is past the last piece, so the writing loop never meets best when no run is long enough.
  size_t best = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best) {
      // The piece before the run has already written one colon, so only a run at the very start
      // needs both.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (unsigned v = pieces[i]; v != 0 || piece.empty(); v >>= 4)
      piece.insert(piece.begin(), text::to_lower(text::hex_digit(v)));
    out += piece;
    if (i < 7) out += ':';
  }
  return out + "]";
}

}  // namespace browser_host
