#include "text/percent.h"

#include <gtest/gtest.h>

namespace {

TEST(Percent, DecodesEscapesInEitherCaseAndLeavesTheRest) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"a%20b", "a b"},
      {"%41%6a%6A", "Ajj"},
      {"%C5%BC", "\xC5\xBC"},
      {"%00", std::string_view("\0", 1)},
      {"100%", "100%"},      // no digits after it
      {"%4", "%4"},          // one digit
      {"%zz%4g", "%zz%4g"},  // not hex
      {"%%41", "%A"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(text::percent::decode(in), out);
  }
}

TEST(Percent, EscapesDecodeToTheByteTheyWrite) {
  std::string escaped;
  for (int byte = 0; byte < 256; ++byte) {
    std::string one;
    text::percent::append_escape(static_cast<unsigned char>(byte), one);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(text::percent::decode(one), std::string(1, static_cast<char>(byte)));
    escaped += one;
  }
  EXPECT_EQ(escaped.substr(0, 6), "%00%01");
  EXPECT_EQ(escaped.substr(3 * 0x2F, 3), "%2F");
  EXPECT_EQ(escaped.substr(3 * 0xFF), "%FF");  // upper case, as RFC 3986 asks
}

}  // namespace
