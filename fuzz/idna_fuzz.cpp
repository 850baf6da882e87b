// Any bytes as a domain for UTS #46 processing, and as code points for
// Punycode.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "tools/idna/idna.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view domain(reinterpret_cast<const char*>(data), size);
  idna::Processed ascii = idna::to_ascii(domain);
  idna::Processed unicode = idna::to_unicode(domain);
  FUZZ_CHECK(ascii.errors == unicode.errors);
  if (ascii.errors == 0) {
    for (char c : ascii.text) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
    // What browsers write, read again, is what they wrote, and the same
    // Unicode text.
    idna::Processed again = idna::to_ascii(ascii.text);
    FUZZ_CHECK(again.errors == 0 && again.text == ascii.text);
    idna::Processed back = idna::to_unicode(ascii.text);
    FUZZ_CHECK(back.errors == 0 && back.text == unicode.text);
  }

  // Punycode gives back what it was given.
  std::u32string points;
  for (size_t i = 0; i + 2 < size && points.size() < 64; i += 3)
    points += static_cast<char32_t>((data[i] << 16 | data[i + 1] << 8 | data[i + 2]) % 0x110000);
  std::optional<std::u32string> decoded = idna::punycode_decode(idna::punycode_encode(points));
  FUZZ_CHECK(decoded && *decoded == points);
  return 0;
}
