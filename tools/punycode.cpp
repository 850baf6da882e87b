#include "tools/punycode.h"

#include <cstddef>
#include <cstdint>

namespace browser_host {

bool is_ace(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label.substr(2, 2) == "--";
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  constexpr uint64_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  auto adapt = [&](uint64_t delta, uint64_t count, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / count;
    uint64_t k = 0;
    for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) delta /= kBase - kTMin;
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  std::u32string out;
  if (size_t dash = encoded.rfind('-'); dash != std::string_view::npos) {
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
      uint64_t digit = c >= '0' && c <= '9' ? static_cast<uint64_t>(c - '0' + 26)
                       : (c | 0x20) >= 'a' && (c | 0x20) <= 'z'
                           ? static_cast<uint64_t>((c | 0x20) - 'a')
                           : kBase;
      if (digit >= kBase) return std::nullopt;
      i += digit * w;
      uint64_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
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

}  // namespace browser_host
