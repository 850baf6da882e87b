#include "tools/browser_host.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <string>
#include <vector>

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
    base::Result<browser_host::Host> result = browser_host::parse(c.host);
    ASSERT_FALSE(result.failed()) << c.host << ": " << result.failure_text();
    EXPECT_EQ(result.value().written, c.as_written) << c.host;
    EXPECT_TRUE(result.value().unsure.empty()) << c.host << ": " << result.value().unsure[0].why;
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
      {"a%EE%80%80", "U+E000, a private-use character"},
      {"a%EF%B7%90", "U+FDD0, a noncharacter"},
      {"%C2%AD", "empty once ignorable characters are dropped"},
      {"%CC%81a", "a label starts with the combining mark U+0301"},
      {"b.%CC%81a", "a label starts with the combining mark U+0301"},
      {"a%E2%80%8D", "the joiner U+200D follows no virama"},
      {"%E2%80%8Ca", "the joiner U+200C"},
      {"a%D7%90", "the rules for right-to-left text"},
      {"%D7%90.1a", "the rules for right-to-left text"},
      // Punycode is checked once the host holds non-ASCII text.
      {"xn--a.%D0%BF", "the label 'xn--a' decodes to U+0080, a control character"},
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
    base::Result<browser_host::Host> result = browser_host::parse(c.host);
    ASSERT_TRUE(result.failed()) << c.host << " gave " << result.value().written;
    EXPECT_NE(result.failure_text().find(c.reason), std::string::npos)
        << c.host << ": " << result.failure_text();
  }
}

// Whether this ICU's IDNA table disallows `c`, asked of ICU directly.
bool disallowed_by_this_icu(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
  std::u16string text;
  if (c > 0xFFFF) {
    text += static_cast<char16_t>(0xD7C0 + (c >> 10));
    text += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  } else {
    text += static_cast<char16_t>(c);
  }
  char16_t out[16];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  uidna_labelToUnicode(idna, text.data(), static_cast<int32_t>(text.size()), out, 16, &info,
                       &status);
  uidna_close(idna);
  return (info.errors & UIDNA_ERROR_DISALLOWED) != 0;
}

std::string this_unicode() {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  return "Unicode " + std::to_string(version[0]) + "." + std::to_string(version[1]);
}

enum class Verdict {
  kRefused,  // by every browser, whatever its Unicode version
  kWarned,   // taken, and the character named: browsers differ on it
  kTaken,    // taken; named where this ICU's table still disallows it
};

struct Split {
  std::string host;
  Verdict verdict;
  char32_t code_point;  // the character named, for kWarned and kTaken
  std::string text;     // in the reason, or in the warning
};

// Which refusals rest on what no Unicode version changes, and which on one
// version's IDNA table. The verdict is the same with every ICU from 72 on.
TEST(BrowserHost, RefusesOnlyWhatNoUnicodeVersionWillChange) {
  const Split cases[] = {
      // Stable sets (controls, private use, noncharacters) and stable
      // decompositions that hold a forbidden code point.
      {"a%C2%80b", Verdict::kRefused, 0, "U+0080, a control character"},
      {"a%F3%B0%80%80", Verdict::kRefused, 0, "U+F0000, a private-use character"},
      {"a%F4%8F%BF%BF", Verdict::kRefused, 0, "U+10FFFF, a noncharacter"},
      {"a%EF%BF%BEb", Verdict::kRefused, 0, "U+FFFE, a noncharacter"},
      {"a%EF%B9%AB", Verdict::kRefused, 0,
       "U+FE6B, which browsers read as the forbidden character '@'"},
      {"a%EF%BC%A0b", Verdict::kRefused, 0,
       "U+FF20, which browsers read as the forbidden character '@'"},
      {"a%E2%80%AFb", Verdict::kRefused, 0, "U+202F, a white-space character"},
      // A lasting fault or a rule for labels refuses a host whatever its
      // other characters become.
      {"a%E2%80%A4%2F", Verdict::kRefused, 0, "the forbidden character '/'"},
      {"%CC%81%D3%80", Verdict::kRefused, 0, "a label starts with the combining mark U+0301"},
      {"a%D7%90%E2%80%A4", Verdict::kRefused, 0, "the rules for right-to-left text"},
      // Where the newer table maps a character to a letter, or ignores it,
      // the older judges the host as the newer does.
      {"%D7%90%D3%80", Verdict::kRefused, 0, "the rules for right-to-left text"},
      {"%D7%90%E1%83%80", Verdict::kRefused, 0, "the rules for right-to-left text"},
      {"%E1%85%9F", Verdict::kRefused, 0,
       "the host is empty once ignorable characters are dropped"},
      {"%E1%9E%B4%CC%81", Verdict::kRefused, 0, "starts with the combining mark"},
      {"xn--d5a.%D0%BF", Verdict::kRefused, 0, "the label 'xn--d5a' decodes to text that IDNA"},
      {"xn--b-ba.%D3%80", Verdict::kRefused, 0,
       "the label 'xn--b-ba' decodes to U+0080, a control character"},
      // What one version's table disallows and a later one may allow, and
      // code points a later Unicode assigns.
      {"a%E2%80%A4b", Verdict::kWarned, 0x2024,
       "the host holds U+2024 ONE DOT LEADER, which the IDNA table of"},
      {"a%E2%80%8Eb", Verdict::kWarned, 0x200E, "U+200E LEFT-TO-RIGHT MARK"},
      {"a%EF%BF%BDb", Verdict::kRefused, 0xFFFD, "U+FFFD, the replacement character"},
      {"a\xEF\xBF\xBD.%D0%BF", Verdict::kRefused, 0xFFFD, "U+FFFD, the replacement character"},
      {"xn--a-q10i.%D0%BF", Verdict::kRefused, 0xFFFD, "decodes to U+FFFD, the replacement"},
      {"a%E2%BF%B0b", Verdict::kWarned, 0x2FF0, "U+2FF0 IDEOGRAPHIC DESCRIPTION"},
      {"a%E1%9A%80b", Verdict::kWarned, 0x1680, "U+1680 OGHAM SPACE MARK"},
      {"a%E2%80%A8b", Verdict::kWarned, 0x2028, "U+2028 LINE SEPARATOR"},
      {"a%F1%8F%BF%BDb", Verdict::kWarned, 0x4FFFD, "U+4FFFD, which Unicode"},
      {"a%F0%9F%AB%A9", Verdict::kWarned, 0x1FAE9, "(after percent-decoding %F0%9F%AB%A9)"},
      {"xn--ab-l3t.%D0%BF", Verdict::kWarned, 0x2024,
       "the label 'xn--ab-l3t' decodes to U+2024 ONE DOT LEADER"},
      // Disallowed up to Unicode 15.0, allowed by the tables browsers have
      // had since: named only where the table here is that old.
      {"a%D3%80b", Verdict::kTaken, 0x04C0, "U+04C0 CYRILLIC LETTER PALOCHKA"},
      {"a%E1%82%A0b", Verdict::kTaken, 0x10A0, "U+10A0 GEORGIAN CAPITAL LETTER AN"},
      {"a%E1%83%85", Verdict::kTaken, 0x10C5, "U+10C5 GEORGIAN CAPITAL LETTER HOE"},
      {"a%E1%85%9Fb", Verdict::kTaken, 0x115F, "U+115F HANGUL CHOSEONG FILLER"},
      {"a%E1%85%A0b", Verdict::kTaken, 0x1160, "U+1160 HANGUL JUNGSEONG FILLER"},
      {"a%EF%BE%A0b", Verdict::kTaken, 0xFFA0, "U+FFA0 HALFWIDTH HANGUL FILLER"},
      {"a%E2%86%83b", Verdict::kTaken, 0x2183, "U+2183 ROMAN NUMERAL REVERSED ONE HUNDRED"},
      {"%E1%9E%B4a", Verdict::kTaken, 0x17B4, "U+17B4 KHMER VOWEL INHERENT AQ"},
      {"%D7%90%E1%85%9F", Verdict::kTaken, 0x115F, "U+115F HANGUL CHOSEONG FILLER"},
      {"a%E2%84%B2b", Verdict::kTaken, 0x2132, "U+2132 TURNED CAPITAL F"},
      {"%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80%D3%80.%D1%80%D1%84", Verdict::kTaken, 0x04C0,
       "PALOCHKA"},
  };
  for (const Split& c : cases) {
    SCOPED_TRACE(c.host);
    base::Result<browser_host::Host> result = browser_host::parse(c.host);
    if (c.verdict == Verdict::kRefused) {
      ASSERT_TRUE(result.failed()) << "gave " << result.value().written;
      EXPECT_NE(result.failure_text().find(c.text), std::string::npos) << result.failure_text();
      continue;
    }
    ASSERT_FALSE(result.failed()) << result.failure_text();
    const std::vector<browser_host::Unsure>& unsure = result.value().unsure;
    bool named = c.verdict == Verdict::kWarned || disallowed_by_this_icu(c.code_point);
    ASSERT_EQ(unsure.size(), named ? 1u : 0u);
    if (!named) continue;
    EXPECT_EQ(unsure[0].code_point, c.code_point);
    EXPECT_NE(unsure[0].why.find(c.text), std::string::npos) << unsure[0].why;
    if (disallowed_by_this_icu(c.code_point) &&
        u_charType(static_cast<UChar32>(c.code_point)) != U_UNASSIGNED) {
      EXPECT_NE(unsure[0].why.find("the IDNA table of " + this_unicode() + " (this ICU's)"),
                std::string::npos)
          << unsure[0].why;
    }
  }
}

// Chrome and Edge read a percent sign that IDNA maps to '%' as an escape,
// which the URL Standard and Firefox refuse: what Chromium opens passes with a
// warning and is written as Chromium writes it; what it refuses, or keeps as
// a host no request reaches (an escaped space), is refused.
TEST(BrowserHost, WidePercentSignsAreEscapesForChromeAndEdgeOnly) {
  struct Case {
    const char* host;
    const char* written;  // nullptr: refused
    const char* text;     // in the warning or the reason
  };
  const Case cases[] = {
      {"%EF%BC%85%EF%BC%94%EF%BC%91.com", "a.com", "U+FF05 FULLWIDTH PERCENT SIGN"},
      {"\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91.com", "a.com", "Firefox refuses"},
      {"a%EF%B9%AA41b", "aab", "U+FE6A SMALL PERCENT SIGN"},
      {"x%EF%BC%85%EF%BC%94%EF%BC%91", "xa", "(they open xa)"},
      {"a%EF%BC%85b", nullptr, "the forbidden character '%'"},
      {"%EF%BC%85%EF%BC%90%EF%BC%90.com", nullptr, "U+0000"},
      {"a%EF%BC%85%EF%BC%92%EF%BC%90b", nullptr, "a space (after percent-decoding %20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    base::Result<browser_host::Host> result = browser_host::parse(c.host);
    if (c.written == nullptr) {
      ASSERT_TRUE(result.failed()) << "gave " << result.value().written;
      EXPECT_NE(result.failure_text().find(c.text), std::string::npos) << result.failure_text();
      continue;
    }
    ASSERT_FALSE(result.failed()) << result.failure_text();
    EXPECT_EQ(result.value().written, c.written);
    ASSERT_EQ(result.value().unsure.size(), 1u);
    EXPECT_NE(result.value().unsure[0].why.find(c.text), std::string::npos)
        << result.value().unsure[0].why;
  }
}

// A host with one unsure character is written as it stands, each such
// character named once.
TEST(BrowserHost, NamesEachUnsureCharacterOnceInOrder) {
  base::Result<browser_host::Host> result =
      browser_host::parse("%E2%80%A8a%E2%80%A4b%E2%80%A8.c%E2%80%A4");
  ASSERT_FALSE(result.failed()) << result.failure_text();
  EXPECT_EQ(result.value().written, "\u2028a\u2024b\u2028.c\u2024");
  ASSERT_EQ(result.value().unsure.size(), 2u);
  EXPECT_EQ(result.value().unsure[0].code_point, U'\u2028');
  EXPECT_EQ(result.value().unsure[1].code_point, U'\u2024');
}

}  // namespace
