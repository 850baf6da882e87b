#include "tools/idna/punycode.h"

#include <cstddef>
#include <cstdint>

#include "text/ascii.h"

namespace idna {

bool is_ace(std::string_view label) {
  return label.size() >= 4 && text::to_lower(label[0]) == 'x' && text::to_lower(label[1]) == 'n' &&
         label.substr(2, 2) == "--";
}

namespace {

constexpr uint64_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;

uint64_t adapt(uint64_t delta, uint64_t count, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / count;
  uint64_t k = 0;
  for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) delta /= kBase - kTMin;
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

uint64_t threshold(uint64_t k, uint64_t bias) {
  return k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
}

char digit_char(uint64_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  std::u32string out;
  // Basic code points come before the last '-', if any do (RFC 3492, 6.2):
  // a '-' with none before it is not a delimiter, and fails as a digit.
  if (size_t dash = encoded.rfind('-'); dash != std::string_view::npos && dash > 0) {
    for (char c : encoded.substr(0, dash))
      out += static_cast<char32_t>(static_cast<unsigned char>(c));
    encoded.remove_prefix(dash + 1);
  }
  uint64_t n = 128, bias = 72, i = 0;
  for (size_t p = 0; p < encoded.size();) {
    uint64_t old = i, w = 1;
    for (uint64_t k = kBase;; k += kBase) {
      if (p == encoded.size()) return std::nullopt;
      char c = encoded[p++];
      unsigned char u = static_cast<unsigned char>(c);
      uint64_t digit = text::is_digit(u)   ? static_cast<uint64_t>(c - '0' + 26)
                       : text::is_alpha(u) ? static_cast<uint64_t>(text::to_lower(c) - 'a')
                                           : kBase;
      if (digit >= kBase) return std::nullopt;
      i += digit * w;
      uint64_t t = threshold(k, bias);
      if (i > 0xFFFFFFFF) return std::nullopt;
      if (digit < t) break;
      w *= kBase - t;
      if (w > 0xFFFFFFFF) return std::nullopt;
    }
    bias = adapt(i - old, out.size() + 1, old == 0);
    n += i / (out.size() + 1);
    i %= out.size() + 1;
    if (n > 0x10FFFF) return std::nullopt;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

// RFC 3492, section 6.3. A label's code points are few (a host is at most
// 255 bytes), so the counters cannot overflow.
std::string punycode_encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  uint64_t handled = out.size(), basic = handled;
  if (basic > 0) out += '-';
  uint64_t n = 128, delta = 0, bias = 72;
  while (handled < text.size()) {
    uint64_t m = 0x110000;
    for (char32_t c : text) {
      if (c >= n && c < m) m = c;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : text) {
      if (c < n) ++delta;
      if (c != n) continue;
      uint64_t q = delta;
      for (uint64_t k = kBase;; k += kBase) {
        uint64_t t = threshold(k, bias);
        if (q < t) break;
        out += digit_char(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += digit_char(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

}  // namespace idna
