#include "tools/browser_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/idna_subset.h"

namespace browser_host {
namespace {

using platform::Failure;

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
int hex_value(char32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return static_cast<int>((c | 0x20) - 'a' + 10);
  return -1;
}

// The host's bytes with percent-escapes decoded, each byte with the text
// that wrote it. A '%' without two hex digits stays as it is.
std::vector<std::pair<unsigned char, std::string_view>> percent_decode(std::string_view s) {
  std::vector<std::pair<unsigned char, std::string_view>> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.emplace_back(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]), s.substr(i, 3));
      i += 2;
    } else {
      out.emplace_back(static_cast<unsigned char>(s[i]), s.substr(i, 1));
    }
  }
  return out;
}

// Strict UTF-8: browsers decode malformed bytes to U+FFFD, which no host may
// hold, so a failure here is theirs too.
std::optional<std::vector<CodePoint>> utf8_decode(std::string_view host) {
  auto bytes = percent_decode(host);
  std::vector<CodePoint> out;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = bytes[i].first;
    size_t length = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > bytes.size()) return std::nullopt;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k].first & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (bytes[i + k].first & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    const char* first = bytes[i].second.data();
    const char* last = bytes[i + length - 1].second.data() + bytes[i + length - 1].second.size();
    out.push_back({c, std::string_view(first, static_cast<size_t>(last - first)), c});
    i += length;
  }
  return out;
}

bool forbidden_in_domain(char32_t c) {
  return c <= 0x20 || c == 0x7F ||
         std::u32string_view(U"#%/:<>?@[\\]^|").find(c) != std::u32string_view::npos;
}

// A part of a dotted IPv4 address: decimal, 0x-prefixed hex or 0-prefixed
// octal. Values past 2^32 are held at 2^32 + 1, big enough to fail.
std::optional<uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == 'x') {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : s) {
    int digit = hex_value(static_cast<unsigned char>(c));
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = std::min<uint64_t>(value * radix + static_cast<unsigned>(digit), (1ULL << 32) + 1);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (size_t dot; (dot = s.find('.')) != std::string_view::npos; s.remove_prefix(dot + 1)) {
    parts.push_back(s.substr(0, dot));
  }
  parts.push_back(s);
  return parts;
}

// Browsers read a host as an IPv4 address when its last label (before one
// trailing dot) is a number.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

platform::Result<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  std::string why = "the host ends in a number, so browsers read it as an IPv4 address, but ";
  if (parts.size() > 4) return Failure{why + "it has more than four parts"};
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<uint64_t> n = ipv4_number(part);
    if (part.empty()) return Failure{why + "it has an empty part"};
    if (!n) {
      return Failure{why + "'" + std::string(part) + "' is not a decimal, octal or hex number"};
    }
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Failure{why + "a part before the last is over 255"};
  }
  uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return Failure{why + "its last part is too big"};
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
std::optional<std::array<uint16_t, 8>> ipv6_pieces(std::string_view s) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0, p = 0;
  std::optional<size_t> compress;
  auto at = [&](size_t i) -> char32_t {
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
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < s.size() && hex_value(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0 || piece > 6) return std::nullopt;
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
    size_t swaps = piece - *compress;
    for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps) {
      std::swap(address[piece], address[*compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hex, the first longest run of two or more zero pieces as "::".
std::string write_ipv6(const std::array<uint16_t, 8>& pieces) {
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
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (unsigned v = pieces[i]; v != 0 || piece.empty(); v >>= 4)
      piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece;
    if (i < 7) out += ':';
  }
  return out + "]";
}

}  // namespace

platform::Result<std::string> parse(std::string_view host) {
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return Failure{"the host opens a bracket it does not close"};
    std::string_view inside = host.substr(1, host.size() - 2);
    if (!inside.empty() && (inside[0] | 0x20) == 'v') {
      return Failure{"browsers do not open IPvFuture addresses such as [" + std::string(inside) +
                     "]"};
    }
    std::optional<std::array<uint16_t, 8>> pieces = ipv6_pieces(inside);
    if (!pieces)
      return Failure{"[" + std::string(inside) + "] is not an IPv6 address browsers accept"};
    return write_ipv6(*pieces);
  }
  std::optional<std::vector<CodePoint>> decoded = utf8_decode(host);
  if (!decoded) return Failure{"the host is not valid UTF-8 after percent-decoding"};
  platform::Result<std::vector<CodePoint>> domain = map_domain(*decoded);
  if (domain.failed()) return Failure{domain.failure_text()};
  if (domain.value().empty())
    return Failure{"the host is empty once ignorable characters are dropped"};
  std::u32string text;
  for (const CodePoint& c : domain.value()) {
    if (forbidden_in_domain(c.value)) {
      std::string what =
          c.value == ' ' ? "a space" : "the forbidden character " + describe(c.value);
      if (c.source != c.value) {
        return Failure{"the host holds " + describe(c.source) + ", which browsers read as " + what +
                       written_note(c.written)};
      }
      return Failure{"the host holds " + what + written_note(c.written)};
    }
    text += c.value;
  }
  // A non-ASCII label becomes xn--..., never a number: a stand-in letter
  // keeps it so.
  std::string ascii_domain;
  for (char32_t c : text) ascii_domain += c < 0x80 ? static_cast<char>(c) : 'x';
  if (ends_in_number(ascii_domain)) return parse_ipv4(ascii_domain);
  return utf8(text);
}

}  // namespace browser_host
