#include "url/url.h"

#include <gtest/gtest.h>

#include "url/ip_literal.h"

namespace {

using url::parse;

TEST(UrlParse, SplitsEveryComponent) {
  auto url = parse("HtTp://us%41er:pw@Host.example:0080/a%20b/c?x=1&y=/?#frag/?");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_TRUE(url->has_authority);
  EXPECT_EQ(url->userinfo, "us%41er:pw");
  EXPECT_EQ(url->host, "Host.example");
  EXPECT_EQ(url->port, "0080");
  EXPECT_EQ(url->path, "/a b/c");
  EXPECT_EQ(url->query, "x=1&y=/?");
  EXPECT_EQ(url->fragment, "frag/?");
  EXPECT_EQ(url::write(*url), "http://us%41er:pw@Host.example:0080/a%20b/c?x=1&y=/?#frag/?");
}

TEST(UrlParse, TellsAbsentFromEmptyComponents) {
  auto bare = parse("http://h");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->userinfo);
  EXPECT_FALSE(bare->port);
  EXPECT_FALSE(bare->query);
  EXPECT_FALSE(bare->fragment);
  EXPECT_EQ(bare->path, "");

  auto empty = parse("http://@h:?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->userinfo, "");
  EXPECT_EQ(empty->host, "h");
  EXPECT_EQ(empty->port, "");
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
}

TEST(UrlParse, RelativeReferencesHaveNoScheme) {
  for (const char* text : {"192.0.2.7", "//host/x", "/path", "a/b:c", "?q", ""}) {
    SCOPED_TRACE(text);
    auto url = parse(text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "");
  }
  EXPECT_EQ(parse("//host:80/x")->host, "host");
  // A ':' in the first segment would be read as a scheme's end.
  EXPECT_FALSE(parse("1a:b"));
  EXPECT_FALSE(parse(":x"));
}

TEST(UrlParse, RejectsWhatRfc3986Forbids) {
  for (const char* text : {
           "http://h\x7F",  "http://h/\x01",   "http://h:8a", "http://h:-1",  "http://h:80:81",
           "http://a b",    "http://h/a b",    "http://h/%",  "http://h/%4",  "http://h/%zz",
           "http://h?%G0",  "http://h#a#b",    "http://h<",   "http://h\\x",  "http://[::1",
           "http://[::1]x", "http://[::1]:8a", "http://[h]",  "http://u@v@h", "http://h/\"",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse(text));
  }
  // An escape cut short by the end of the text, whatever lies past the end.
  EXPECT_FALSE(parse(std::string_view("http://h%4F", 10)));
}

TEST(UrlParse, HostCharacters) {
  EXPECT_TRUE(parse("http://a-b.c_d~e!$&'()*+,;=%41"));
  EXPECT_TRUE(parse("http://zażółć"));
  EXPECT_EQ(url::write(*parse("http://zażółć:1")), "http://za%C5%BC%C3%B3%C5%82%C4%87:1");
}

TEST(IpLiteral, AcceptsRfc3986FormsOnly) {
  for (const char* good :
       {"::", "::1", "1::", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8", "fe80::1:2",
        "::ffff:192.0.2.7", "::ffff:1.2.3.255", "::ffff:255.0.0.0", "1:2:3:4:5:6:1.2.3.4",
        "ABCD::ef", "v1.x", "vF.a:b!", "V1.x"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(url::is_ip_literal(good));
  }
  for (const char* bad : {"",
                          ":",
                          ":::",
                          "1:2:3:4:5:6:7",
                          "1:2:3:4:5:6:7:8:9",
                          "1:2:3:4:5:6:7:8::",
                          "1::2::3",
                          "12345::",
                          "g::",
                          "::1.2.3",
                          "::1.2.3.256",
                          "::01.2.3.4",
                          "1.2.3.4::",
                          ":1::",
                          "::1:",
                          "1:2:3:4:5:6:7:1.2.3.4",
                          "v.x",
                          "v.xy",  // long enough, but no version digit
                          "v1.",
                          "vg.x",
                          "v1.x/y",
                          "::1%25eth0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(url::is_ip_literal(bad));
  }
}

// RFC 3986's IPvFuture begins with its 'v': the same shape without one is
// no IP literal, however long.
TEST(IpLiteral, FutureFormsBeginWithTheirV) {
  for (const char* bad : {"a1.x", "11.x", "f1.xyz", "x1.fe80::a+b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(url::is_ip_literal(bad));
  }
}

}  // namespace
