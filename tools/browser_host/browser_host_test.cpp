#include "tools/browser_host/browser_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Parsed = base::Result<browser_host::Host, browser_host::Fault>;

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
      {"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},  // IPv4 in the last two pieces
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
      {"%EA%B0%80%E1%86%A7", "xn--qud9310f"},            // U+AC00 U+11A7: NFC keeps them apart
      // No hyphen rules and no DNS lengths, as in browsers.
      {"-a-", "-a-"},
      {"ab--c", "ab--c"},
      {std::string(100, 'a') + ".example", std::string(100, 'a') + ".example"},
  };
  for (const Opened& c : cases) {
    Parsed result = browser_host::parse(c.host);
    ASSERT_FALSE(result.failed()) << c.host << ": " << browser_host::reason(result.error());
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
      {"%ED%BF%BF", "not valid UTF-8"},  // the last surrogate
      {"a%C2%A0b", "U+00A0, a white-space character (after percent-decoding %C2%A0)"},
      {"a%E3%80%80b", "U+3000, a white-space character"},
      {"a%C2%85b", "U+0085, a control character"},
      {"a%C2%A8", "U+00A8, which browsers read as text holding a space"},
      {"a%EE%80%80", "U+E000, a private-use character"},
      {"a%EF%B7%90", "U+FDD0, a noncharacter"},
      {"a%EF%B7%AF", "U+FDEF, a noncharacter"},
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
      {"XN--A.%D0%BF", "the label 'XN--A' decodes to U+0080"},
      // Each of the dots IDNA maps to '.' ends a label as written.
      {"xn--a%E3%80%82%D0%BF", "the label 'xn--a' decodes to U+0080"},
      {"xn--a%EF%BC%8E%D0%BF", "the label 'xn--a' decodes to U+0080"},
      {"xn--a%EF%BD%A1%D0%BF", "the label 'xn--a' decodes to U+0080"},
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
      {"[V1.fe80::a+b]", "browsers do not open IPvFuture addresses"},
      {"%5B::1%5D", "the forbidden character '[' (after percent-decoding %5B)"},  // no IP literal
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
    Parsed result = browser_host::parse(c.host);
    ASSERT_TRUE(result.failed()) << c.host << " gave " << result.value().written;
    EXPECT_NE(browser_host::reason(result.error()).find(c.reason), std::string::npos)
        << c.host << ": " << browser_host::reason(result.error());
  }
}

struct Judged {
  std::string host;
  const char* written;  // nullptr: refused
  std::string text;     // in the reason, or in the one warning; "": taken without one
};

void expect_judged(const Judged& c) {
  SCOPED_TRACE(c.host);
  Parsed result = browser_host::parse(c.host);
  if (c.written == nullptr) {
    ASSERT_TRUE(result.failed()) << "gave " << result.value().written;
    EXPECT_NE(browser_host::reason(result.error()).find(c.text), std::string::npos)
        << browser_host::reason(result.error());
    return;
  }
  ASSERT_FALSE(result.failed()) << browser_host::reason(result.error());
  EXPECT_EQ(result.value().written, c.written);
  const std::vector<browser_host::Unsure>& unsure = result.value().unsure;
  if (c.text.empty()) {
    EXPECT_TRUE(unsure.empty()) << unsure[0].why;
    return;
  }
  ASSERT_EQ(unsure.size(), 1u);
  EXPECT_NE(unsure[0].why.find(c.text), std::string::npos) << unsure[0].why;
}

// Hosts are judged by the IDNA table of Unicode 17.0, that of Chrome and
// Edge today, whatever Unicode the machine's own libraries know: what it
// allows is opened even where an older table disallowed it, and what it
// disallows is refused, with no warning either way.
TEST(BrowserHost, JudgesByTheIdnaTableOfChromeAndEdge) {
  const Judged cases[] = {
      // Stable sets, and decompositions that hold a forbidden code point.
      {"a%C2%80b", nullptr, "U+0080, a control character"},
      {"a%F3%B0%80%80", nullptr, "U+F0000, a private-use character"},
      {"a%F4%8F%BF%BF", nullptr, "U+10FFFF, a noncharacter"},
      {"a%EF%BF%BEb", nullptr, "U+FFFE, a noncharacter"},
      {"a%EF%B9%AB", nullptr, "U+FE6B, which browsers read as the forbidden character '@'"},
      {"a%EF%BC%A0b", nullptr, "U+FF20, which browsers read as the forbidden character '@'"},
      {"a%E2%80%AFb", nullptr, "U+202F, a white-space character"},
      {"a%EF%BF%BDb", nullptr, "U+FFFD, the replacement character"},
      {"a\xEF\xBF\xBD.%D0%BF", nullptr, "U+FFFD, the replacement character"},
      {"xn--a-q10i.%D0%BF", nullptr, "decodes to U+FFFD, the replacement"},
      // What the table of 17.0 disallows, though a later one might not.
      {"a%E2%80%A4b", nullptr,
       "U+2024 ONE DOT LEADER, which the IDNA table of Unicode 17.0, that of Chrome and Edge, "
       "disallows"},
      {"a%E2%80%8Eb", nullptr, "U+200E"},
      {"a%E2%BF%B0b", nullptr, "U+2FF0"},
      {"a%E1%9A%80b", nullptr, "U+1680"},
      {"a%E2%80%A8b", nullptr, "U+2028"},
      {"a%F1%8F%BF%BDb", nullptr, "U+4FFFD, which Unicode 17.0 does not assign"},
      {"xn--ab-l3t.%D0%BF", nullptr, "the label 'xn--ab-l3t' decodes to U+2024"},
      {"xn--d5a.%D0%BF", nullptr, "the label 'xn--d5a' decodes to text that IDNA"},
      {"xn--b-ba.%D3%80", nullptr, "the label 'xn--b-ba' decodes to U+0080, a control character"},
      // What 17.0 maps or ignores is judged as mapped or dropped.
      {"%D7%90%D3%80", nullptr, "the rules for right-to-left text"},
      {"%E1%85%9F", nullptr, "the host is empty once ignorable characters are dropped"},
      {"%E1%9E%B4%CC%81", nullptr, "starts with the combining mark U+0301"},
      {"%CC%81%D3%80", nullptr, "a label starts with the combining mark U+0301"},
      // Allowed by 17.0, though Unicode 15.0's table (ICU 72's) disallows
      // them or Unicode 15.0 lacks them.
      {"a%D3%80b", "xn--ab-uyc", ""},       // U+04C0, mapped to U+04CF
      {"a%E1%82%A0b", "xn--ab-r51a", ""},   // U+10A0, mapped to U+2D00
      {"a%E1%85%9Fb", "ab", ""},            // U+115F, ignored
      {"a%EF%BE%A0b", "ab", ""},            // U+FFA0, ignored
      {"%E1%9E%B4a", "a", ""},              // U+17B4, ignored
      {"%D7%90%E1%85%9F", "xn--4db", ""},   // right to left, the filler dropped
      {"a%F0%9F%AB%A9", "xn--a-dx5s", ""},  // U+1FAE9, new in 16.0
      {"a%EA%9F%8Fb", "xn--ab-j58h", ""},   // U+A7CF, new in 17.0
      {"a%EA%9F%8Eb", "xn--ab-j58h", ""},   // U+A7CE, mapped to it
      {"%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80%D3%80.%D1%80%D1%84", "xn--e1afmkfd51h.xn--p1ai", ""},
  };
  for (const Judged& c : cases) expect_judged(c);
}

// Chrome and Edge read a percent sign that IDNA maps to '%' as an escape,
// which the URL Standard and Firefox refuse: what Chromium opens passes with a
// warning and is written as Chromium writes it; what it refuses, or keeps as
// a host no request reaches (an escaped space), is refused.
TEST(BrowserHost, WidePercentSignsAreEscapesForChromeAndEdgeOnly) {
  const Judged cases[] = {
      {"%EF%BC%85%EF%BC%94%EF%BC%91.com", "a.com", "U+FF05 FULLWIDTH PERCENT SIGN"},
      {"\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91.com", "a.com", "Firefox refuses"},
      {"a%EF%B9%AA41b", "aab", "U+FE6A SMALL PERCENT SIGN"},
      {"x%EF%BC%85%EF%BC%94%EF%BC%91", "xa", "(they open xa)"},
      {"a%EF%BC%85b", nullptr, "the forbidden character '%'"},
      {"%EF%BC%85%EF%BC%90%EF%BC%90.com", nullptr, "U+0000"},
      {"a%EF%BC%85%EF%BC%92%EF%BC%90b", nullptr, "a space (after percent-decoding %20)"},
      // Small percent signs that spell a full-width one: the reason names
      // them in the order Chromium reads them.
      {"a%EF%B9%AAEF%EF%B9%AABC%EF%B9%AA85b", nullptr,
       "Chrome and Edge read U+FE6A SMALL PERCENT SIGN as '%' starting an escape, and Chrome and "
       "Edge read U+FF05 FULLWIDTH PERCENT SIGN as '%' starting an escape, and the host holds "
       "the forbidden character '%'"},
  };
  for (const Judged& c : cases) expect_judged(c);
}

using browser_host::CharacterKind;
using browser_host::FaultKind;

struct Kinded {
  std::string host;
  FaultKind kind;
  std::string quoted = "";  // the label, IPv4 part or bracketed text the reason quotes
  char32_t code_point = 0;  // the one it names: its own, or that of its character
  std::u32string percent_signs = U"";
};

// What a refusal is, apart from its English: the differential test sorts
// refusals by kind, so each reason must come with its own.
TEST(BrowserHost, EachRefusalHasItsKind) {
  const Kinded cases[] = {
      {"%FF", FaultKind::not_utf8},
      {"a%2Fb", FaultKind::character, "", '/'},
      {"[::1", FaultKind::unclosed_bracket},
      {"[v1.fe80::a+b]", FaultKind::ipv_future, "v1.fe80::a+b"},
      {"[1::2::3]", FaultKind::not_ipv6, "1::2::3"},
      {"1.2.3.4.5", FaultKind::ipv4_too_many_parts},
      {"1..2", FaultKind::ipv4_empty_part},
      {"a.0x", FaultKind::ipv4_not_a_number, "a"},
      {"256.1.1.1", FaultKind::ipv4_part_over_255},
      {"1.2.65536", FaultKind::ipv4_last_part_too_big},
      {"xn--d%C3%A9", FaultKind::ace_not_ascii, "xn--d\u00E9"},
      {"xn--a!b.%D0%BF", FaultKind::ace_not_punycode, "xn--a!b"},
      {"XN--A.%D0%BF", FaultKind::ace_decodes_to_character, "XN--A", 0x80},
      {"xn--xa-.%D0%BF", FaultKind::ace_not_as_idna_writes, "xn--xa-"},
      {"b.%CC%81a", FaultKind::leading_mark, "", 0x301},
      {"%E2%80%8Ca", FaultKind::joiner, "", 0x200C},
      {"%D7%90.1a", FaultKind::bidi},
      {"%C2%AD", FaultKind::empty},
      // The percent signs read as escapes stay with the fault they led to.
      {"a%EF%BC%85b", FaultKind::character, "", '%', U"\uFF05"},
      {"a%EF%B9%AA%EF%BC%85b", FaultKind::character, "", '%', U"\uFE6A"},
      {"x%EF%BC%85%D7%90.1a", FaultKind::bidi, "", 0, U"\uFF05"},
      // The first one read, first: its reading spells the second.
      {"a%EF%B9%AAEF%EF%B9%AABC%EF%B9%AA85b", FaultKind::character, "", '%', U"\uFE6A\uFF05"},
  };
  for (const Kinded& c : cases) {
    SCOPED_TRACE(c.host);
    Parsed result = browser_host::parse(c.host);
    ASSERT_TRUE(result.failed()) << "gave " << result.value().written;
    const browser_host::Fault& fault = result.error();
    EXPECT_EQ(fault.kind, c.kind) << browser_host::reason(fault);
    EXPECT_EQ(fault.quoted, c.quoted);
    bool of_character =
        c.kind == FaultKind::character || c.kind == FaultKind::ace_decodes_to_character;
    EXPECT_EQ(of_character ? fault.character.code_point : fault.code_point, c.code_point);
    EXPECT_EQ(fault.percent_signs, c.percent_signs);
  }
}

struct Character {
  std::string host;
  CharacterKind kind;
  char32_t code_point;
  std::string escapes;  // as the host wrote it, if it was escaped
  char32_t read_as = 0;
  bool among_more = false;
};

TEST(BrowserHost, ARefusedCharacterHasItsKind) {
  const Character cases[] = {
      {"a%20b", CharacterKind::forbidden, ' ', "%20"},
      {"a^b", CharacterKind::forbidden, '^', ""},  // written as it is, not escaped
      {"a%EF%B7%90", CharacterKind::noncharacter, 0xFDD0, "%EF%B7%90"},
      {"a\xEF\xBF\xBD.%D0%BF", CharacterKind::replacement, 0xFFFD, ""},
      {"a%C2%85b", CharacterKind::control, 0x85, "%C2%85"},
      {"a%EE%80%80", CharacterKind::private_use, 0xE000, "%EE%80%80"},
      {"a%F1%8F%BF%BDb", CharacterKind::unassigned, 0x4FFFD, "%F1%8F%BF%BD"},
      {"a%E2%80%A4b", CharacterKind::disallowed, 0x2024, "%E2%80%A4"},
      {"a\u00A0b", CharacterKind::white_space, 0xA0, ""},
      {"a%EF%BC%8Fb", CharacterKind::read_as_forbidden, 0xFF0F, "%EF%BC%8F", '/', false},
      {"a%E2%84%80", CharacterKind::read_as_forbidden, 0x2100, "%E2%84%80", '/', true},
  };
  for (const Character& c : cases) {
    SCOPED_TRACE(c.host);
    Parsed result = browser_host::parse(c.host);
    ASSERT_TRUE(result.failed()) << "gave " << result.value().written;
    const browser_host::Fault& fault = result.error();
    ASSERT_EQ(fault.kind, FaultKind::character) << browser_host::reason(fault);
    EXPECT_EQ(fault.character.kind, c.kind) << browser_host::reason(fault);
    EXPECT_EQ(fault.character.code_point, c.code_point);
    EXPECT_EQ(fault.escapes, c.escapes);
    EXPECT_EQ(fault.character.read_as, c.read_as);
    EXPECT_EQ(fault.character.among_more, c.among_more);
  }
}

// Once a host holds non-ASCII text, every label is read as IDNA reads it,
// the shortest xn-- label among them: its Punycode is empty.
TEST(BrowserHost, AnEmptyXnLabelBesideUnicodeIsRefused) {
  for (std::string label : {"xn--", "XN--"}) {
    for (const std::string& host : {label + ".%D0%BF", "%D0%BF." + label}) {
      SCOPED_TRACE(host);
      Parsed result = browser_host::parse(host);
      ASSERT_TRUE(result.failed()) << "gave " << result.value().written;
      EXPECT_EQ(result.error().kind, FaultKind::ace_not_as_idna_writes);
      EXPECT_NE(browser_host::reason(result.error()).find("the label '" + label + "'"),
                std::string::npos);
    }
  }
}

}  // namespace
