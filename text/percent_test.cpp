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

TEST(Percent, EachByteKeepsTheTextThatWroteIt) {
  std::string_view rest = "%2Fa%";
  text::percent::Byte first = text::percent::take(rest);
  EXPECT_EQ(first.value, '/');
  EXPECT_EQ(first.written, "%2F");
  EXPECT_EQ(text::percent::take(rest).written, "a");
  EXPECT_EQ(text::percent::take(rest).written, "%");
  EXPECT_TRUE(rest.empty());
}

}  // namespace
