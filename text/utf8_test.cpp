#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesOneCodePointOrRefusesTheSequence) {
  struct Case {
    std::string_view bytes;
    std::optional<char32_t> code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC5\xBC!", U'\u017C', 2},
      {"\xE2\x82\xAC", U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xED\xA0\x80", 0xD800, 3},    // a surrogate, as WTF-8 carries it
      {"\x80", std::nullopt, 0},      // a stray continuation byte
      {"\xC5", std::nullopt, 0},      // cut short
      {"\xC5z", std::nullopt, 0},     // not continued
      {"\xC0\xAF", std::nullopt, 0},  // overlong '/'
      {"\xE0\x80\xAF", std::nullopt, 0},
      {"\xF4\x90\x80\x80", std::nullopt, 0},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", std::nullopt, 0},
      {"\xFF", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::optional<text::utf8::Decoded> decoded = text::utf8::decode(c.bytes);
    ASSERT_EQ(decoded.has_value(), c.code_point.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->code_point, *c.code_point);
    EXPECT_EQ(decoded->length, c.length);
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (char32_t c : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    std::string bytes;
    text::utf8::append(c, bytes);
    std::optional<text::utf8::Decoded> decoded = text::utf8::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->code_point, c);
    EXPECT_EQ(decoded->length, bytes.size());
  }
}

}  // namespace
