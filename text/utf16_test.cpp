#include "text/utf16.h"

#include <gtest/gtest.h>

namespace {

using text::utf16::from_utf8;
using text::utf16::to_utf8;

TEST(Utf16, ConvertsPolishAndAstralText) {
  EXPECT_EQ(from_utf8("Zażółć gęślą"), u"Zażółć gęślą");
  EXPECT_EQ(from_utf8("\xF0\x9F\x8E\xAE"), u"\U0001F3AE");
  // The first and last characters beyond the BMP, each a surrogate pair.
  EXPECT_EQ(from_utf8("\xF0\x90\x80\x80"), (std::u16string{0xD800, 0xDC00}));
  EXPECT_EQ(from_utf8("\xF4\x8F\xBF\xBF"), (std::u16string{0xDBFF, 0xDFFF}));
  EXPECT_EQ(to_utf8(u"\U00010000\U0010FFFF"), "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(to_utf8(u"Zażółć \U0001F3AE"), "Zażółć \xF0\x9F\x8E\xAE");
  // Each side of the step from two bytes to three.
  EXPECT_EQ(to_utf8(u"\u07FF\u0800"), "\xDF\xBF\xE0\xA0\x80");
  EXPECT_EQ(from_utf8(""), u"");
}

TEST(Utf16, NulCannotBeCarried) {
  EXPECT_FALSE(from_utf8(std::string_view("a\0b", 3)));
  EXPECT_FALSE(from_utf8(std::string_view("\0", 1)));
}

TEST(Utf16, MalformedBytesBecomeReplacementCharacters) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"a\x80z", u"a\uFFFDz"},                            // stray continuation
      {"\xC3", u"\uFFFD"},                                // cut short at the end
      {"\xC3(", u"\uFFFD("},                              // cut short in the middle
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong U+FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(from_utf8(bytes), expected);
  }
}

TEST(Utf16, LoneSurrogatesOfWindowsNamesRoundTrip) {
  const std::u16string names[] = {
      std::u16string(1, char16_t{0xD800}), u"a" + std::u16string(1, char16_t{0xDFFF}),
      std::u16string{char16_t{0xDC00}, char16_t{0xD800}},
      // two high halves in a row are two characters, not one
      std::u16string{char16_t{0xD800}, char16_t{0xD800}, u'x'},
      std::u16string{char16_t{0xDBFF}, char16_t{0xD83C}, char16_t{0xDFAE}}};
  for (const std::u16string& name : names) {
    EXPECT_EQ(from_utf8(to_utf8(name)), name);
  }
  // A name that ends on a high half is read no further, even where the
  // buffer it was cut from goes on with the low half.
  const std::u16string buffer = u"a\U0001F3AE";
  EXPECT_EQ(to_utf8(std::u16string_view(buffer).substr(0, 2)), "a\xED\xA0\xBC");
}

}  // namespace
