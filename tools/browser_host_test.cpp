#include "tools/browser_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Opened {
  std::string host;
  std::string as_written;
};

TEST(BrowserHost, WritesHostsBrowsersOpenAsTheyDo) {
  const Opened cases[] = {
      {"game.example", "game.example"},
      {"GAME.Example", "game.example"},
      {"a$b&c", "a$b&c"},
      {"a..b", "a..b"},
      {"%61", "a"},
      // IPv4 in every form browsers take.
      {"192.0.2.7", "192.0.2.7"},
      {"0x7f.1", "127.0.0.1"},
      {"0X7F.0.0.1", "127.0.0.1"},
      {"017.1", "15.0.0.1"},
      {"4294967295", "255.255.255.255"},
      {"1.2.65535", "1.2.255.255"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x.0x", "0.0.0.0"},
      {"%31.2", "1.0.0.2"},
      {"%EF%BC%91%EF%BC%92%EF%BC%97%E3%80%820.0.1", "127.0.0.1"},  // full-width digits, 。
      {"1.2.3.%C2%B9", "1.2.3.1"},
      {"a.b1", "a.b1"},
      {"1.2.3.4..", "1.2.3.4.."},  // the last label is empty, so not a number
      // IPv6.
      {"[::1]", "[::1]"},
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},
      {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
      {"[::FFFF:192.0.2.7]", "[::ffff:c000:207]"},
      {"[1::]", "[1::]"},
      {"[1:0::]", "[1::]"},
      // Ignorable characters vanish; what browsers map is mapped; Unicode
      // labels are written in Punycode, and valid Punycode stays.
      {"a%C2%ADb", "ab"},
      {"xn--e1afmkfd.xn--p1ai", "xn--e1afmkfd.xn--p1ai"},
      {"XN--E1AFMKFD", "xn--e1afmkfd"},
      {"xn--ab-", "xn--ab-"},
      // An ASCII host is taken as written, as Chrome and Edge take it.
      {"xn--", "xn--"},
      {"xn--a", "xn--a"},
      {"XN--99999999999", "xn--99999999999"},
      {"%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84", "xn--e1afmkfd.xn--p1ai"},
      {"%D0%9F", "xn--o1a"},
      {"%EF%BC%A1", "a"},
      {"fa%C3%9F.de", "xn--fa-hia.de"},                  // nontransitional: ß stays
      {"%CF%82", "xn--3xa"},                             // and so does final sigma
      {"%E0%A4%95%E0%A5%8D%E2%80%8D", "xn--11b6iy14e"},  // a joiner after a virama
      {"%D7%90%D7%91", "xn--4dbc"},                      // right to left throughout
      // No hyphen rules and no DNS lengths, as in browsers.
      {"-a-", "-a-"},
      {"ab--c", "ab--c"},
      {std::string(100, 'a') + ".example", std::string(100, 'a') + ".example"},
  };
  for (const Opened& c : cases) {
    platform::Result<std::string> result = browser_host::parse(c.host);
    EXPECT_FALSE(result.failed()) << c.host << ": " << result.failure_text();
    EXPECT_EQ(result.value(), c.as_written) << c.host;
  }
}

struct Refused {
  std::string host;
  std::string reason;
};

TEST(BrowserHost, RefusesWhatBrowsersRefuseAndSaysWhy) {
  const Refused cases[] = {
      {"a%2Fb", "the forbidden character '/' (after percent-decoding %2F)"},
      {"a%40evil.example", "the forbidden character '@' (after percent-decoding %40)"},
      {"a%3Ab", "the forbidden character ':'"},
      {"a%25b", "the forbidden character '%'"},
      {"a%00b", "the forbidden character U+0000"},
      {"a%7Fb", "the forbidden character U+007F"},
      {"a%20b", "a space (after percent-decoding %20)"},
      {"a%EF%BC%8Fb", "U+FF0F, which browsers read as the forbidden character '/'"},
      {"a%E2%84%80", "U+2100, which browsers read as text holding the forbidden character '/'"},
      {"a%FE%6Bb", "not valid UTF-8"},
      {"%FF", "not valid UTF-8"},
      {"%C0%AF", "not valid UTF-8"},        // overlong '/'
      {"%ED%A0%80", "not valid UTF-8"},     // a surrogate
      {"%F4%90%80%80", "not valid UTF-8"},  // past U+10FFFF
      {"%E2%82", "not valid UTF-8"},
      {"a%C2%A0b", "U+00A0, a white-space character (after percent-decoding %C2%A0)"},
      {"a%E3%80%80b", "U+3000, a white-space character"},
      {"a%C2%85b", "U+0085, a control character"},
      {"a%C2%A8", "U+00A8, which browsers read as text holding a space"},
      {"a%E2%80%8Eb", "U+200E, an invisible format control"},
      {"a%E2%80%A4b", "U+2024, a character that Unicode's IDNA table disallows"},
      {"a%EE%80%80", "U+E000, a private-use character"},
      {"a%EF%B7%90", "U+FDD0, a noncharacter"},
      {"a%EF%BF%BD", "U+FFFD, a replacement character"},
      {"%C2%AD", "empty once ignorable characters are dropped"},
      {"%CC%81a", "a label starts with the combining mark U+0301"},
      {"b.%CC%81a", "a label starts with the combining mark U+0301"},
      {"a%E2%80%8D", "the joiner U+200D follows no virama"},
      {"%E2%80%8Ca", "the joiner U+200C"},
      {"a%E2%BF%B0b", "U+2FF0, a character that Unicode's IDNA table disallows"},
      {"a%D7%90", "the rules for right-to-left text"},
      {"%D7%90.1a", "the rules for right-to-left text"},
      // Punycode is checked once the host holds non-ASCII text.
      {"xn--a.%D0%BF", "the label 'xn--a' decodes to text that IDNA would not write so"},
      {"xn--xa-.%D0%BF", "the label 'xn--xa-' decodes to text that IDNA would not write so"},
      {"xn--a!b.%D0%BF", "the label 'xn--a!b' is not valid Punycode"},
      {"xn--99999999999.%D0%BF", "is not valid Punycode"},
      {"xn---s8n.%D0%BF", "is not valid Punycode"},
      {"xn--d%C3%A9", "starts with xn-- but is not ASCII"},
      // IPv4.
      {"1.2.3.4.5", "more than four parts"},
      {"1.2.3.256", "its last part is too big"},
      {"1.2.65536", "its last part is too big"},
      {"4294967296", "its last part is too big"},
      {"256.1.1.1", "a part before the last is over 255"},
      {"0x100000000", "its last part is too big"},
      {"09", "'09' is not a decimal, octal or hex number"},
      {"1..2", "it has an empty part"},
      {"a.1", "'a' is not a decimal"},
      {"a.0x", "'a' is not a decimal"},
      {"a.%C2%B9", "'a' is not a decimal"},
      {"example.%EF%BC%91", "'example' is not a decimal"},
      // IPv6 and other bracketed hosts.
      {"[v1.fe80::a+b]", "browsers do not open IPvFuture addresses"},
      {"[::1", "does not close"},
      {"[1:2:3:4::5:6:7:8]", "is not an IPv6 address"},
      {"[::127.0.0.01]", "is not an IPv6 address"},
      {"[1:2:3:4:5:6:7:1.2.3.4]", "is not an IPv6 address"},
      {"[::1.2.3]", "is not an IPv6 address"},
      {"[::1:]", "is not an IPv6 address"},
      {"[1:2:3:4:5:6:7]", "is not an IPv6 address"},
      {"[1::2::3]", "is not an IPv6 address"},
      {"[12345::]", "is not an IPv6 address"},
  };
  for (const Refused& c : cases) {
    platform::Result<std::string> result = browser_host::parse(c.host);
    ASSERT_TRUE(result.failed()) << c.host << " gave " << result.value();
    EXPECT_NE(result.failure_text().find(c.reason), std::string::npos)
        << c.host << ": " << result.failure_text();
  }
}

}  // namespace
