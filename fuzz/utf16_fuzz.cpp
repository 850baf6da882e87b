// Any bytes as UTF-8 text, and as UTF-16 units.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "text/utf16.h"

namespace {

// Strict UTF-8 (no surrogates, no overlongs, nothing past U+10FFFF), read
// independently of the converter under test.
bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      unsigned char next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto units = text::utf16::from_utf8(bytes);
  FUZZ_CHECK(units.has_value() == (bytes.find('\0') == std::string_view::npos));
  if (units && is_valid_utf8(bytes)) FUZZ_CHECK(text::utf16::to_utf8(*units) == bytes);

  // Whatever Windows hands over (lone surrogates included) survives a trip
  // through UTF-8 and back.
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * 2);
  if (wide.find(u'\0') == std::u16string::npos) {
    auto back = text::utf16::from_utf8(text::utf16::to_utf8(wide));
    FUZZ_CHECK(back && *back == wide);
  }
  return 0;
}
