#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace {

using platform::utf16::from_utf8;
using platform::utf16::to_utf8;

TEST(Utf16, ConvertsPolishAndAstralText) {
  EXPECT_EQ(from_utf8("Zażółć gęślą"), u"Zażółć gęślą");
  EXPECT_EQ(from_utf8("\xF0\x9F\x8E\xAE"), u"\U0001F3AE");
  EXPECT_EQ(to_utf8(u"Zażółć \U0001F3AE"), "Zażółć \xF0\x9F\x8E\xAE");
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
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(from_utf8(bytes), expected);
  }
}

TEST(Utf16, LoneSurrogatesOfWindowsNamesRoundTrip) {
  const std::u16string names[] = {std::u16string(1, char16_t{0xD800}),
                                  u"a" + std::u16string(1, char16_t{0xDFFF}),
                                  std::u16string{char16_t{0xDC00}, char16_t{0xD800}}};
  for (const std::u16string& name : names) {
    EXPECT_EQ(from_utf8(to_utf8(name)), name);
  }
}

}  // namespace
