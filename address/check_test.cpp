#include "address/check.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/identity.h"

namespace {

using address::Fault;

constexpr Fault kInvalid = Fault::invalid_address;
constexpr Fault kPort = Fault::invalid_port;
constexpr std::optional<Fault> kAccepted;
const std::string kQuery = "/?desktop=1&launcher=" LAUNCHER_ID;

// The launch URL that `content` gives; an empty text when it gives none.
std::string launch_url(std::string_view content) {
  base::Result<address::Target, Fault> target = address::check(content);
  return target.failed() ? std::string() : target.value().url;
}

struct Case {
  const char* name;
  std::string content;
  std::string url;             // expected launch URL, when accepted
  std::optional<Fault> fault;  // expected, when refused
};

TEST(Check, ContentsGiveLaunchUrlOrTheRightFailure) {
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"plain http", "http://192.0.2.7", "http://192.0.2.7" + kQuery, kAccepted},
      {"closing slash", "http://192.0.2.7/", "http://192.0.2.7" + kQuery, kAccepted},
      {"scheme case and port kept", "HTTPS://192.0.2.7:8443", "https://192.0.2.7:8443" + kQuery,
       kAccepted},
      {"host case kept", "http://Game.Example", "http://Game.Example" + kQuery, kAccepted},
      {"bom and line break", bom + "https://game.example\r\n", "https://game.example" + kQuery,
       kAccepted},
      {"bom behind a space stays", " " + bom + "https://game.example", "", kInvalid},
      {"bom in the middle", "https://game" + bom + ".example",
       "https://game%EF%BB%BF.example" + kQuery, kAccepted},
      {"unicode white space around", "\u00A0\u3000\t http://h\u2028\u0085\u202F\n",
       "http://h" + kQuery, kAccepted},
      {"cyrillic host with the byte 0x80", "http://пример.рф",
       "http://%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84" + kQuery, kAccepted},
      {"nbsp inside the host", "http://a\u00A0b", "http://a%C2%A0b" + kQuery, kAccepted},
      {"empty query and fragment", "http://192.0.2.7/?", "http://192.0.2.7" + kQuery, kAccepted},
      {"empty fragment", "http://192.0.2.7#", "http://192.0.2.7" + kQuery, kAccepted},
      {"empty port", "http://192.0.2.7:", "http://192.0.2.7:" + kQuery, kAccepted},
      {"leading zero port", "http://192.0.2.7:080", "http://192.0.2.7:080" + kQuery, kAccepted},
      {"five-digit port with leading zeros", "http://192.0.2.7:00080",
       "http://192.0.2.7:00080" + kQuery, kAccepted},
      {"port 80 after eighteen zeros", "http://192.0.2.7:00000000000000000080",
       "http://192.0.2.7:00000000000000000080" + kQuery, kAccepted},
      {"port of 255 digits", "http://h:" + std::string(250, '0') + "65535",
       "http://h:" + std::string(250, '0') + "65535" + kQuery, kAccepted},
      {"lowest port", "http://h:1", "http://h:1" + kQuery, kAccepted},
      {"highest port", "http://h:65535", "http://h:65535" + kQuery, kAccepted},
      {"ipv6", "http://[::1]:8080", "http://[::1]:8080" + kQuery, kAccepted},
      {"ipv6 with ipv4 tail", "https://[::ffff:192.0.2.7]", "https://[::ffff:192.0.2.7]" + kQuery,
       kAccepted},
      {"empty file", "", "", kInvalid},
      {"only white space", " \r\n\t\u00A0", "", kInvalid},
      {"no scheme", "192.0.2.7", "", kInvalid},
      {"host and port without scheme", "localhost:8080", "", kInvalid},
      {"two lines", "http://a.example\nhttp://b.example", "", kInvalid},
      {"ftp", "ftp://192.0.2.7", "", kInvalid},
      {"a scheme that only begins with http", "httpx://192.0.2.7", "", kInvalid},
      {"file", "file:///C:/game", "", kInvalid},
      {"no authority", "http:192.0.2.7", "", kInvalid},
      {"path", "http://192.0.2.7/game", "", kInvalid},
      {"query", "http://192.0.2.7/?a=1", "", kInvalid},
      {"fragment", "http://192.0.2.7#top", "", kInvalid},
      {"user", "http://user@192.0.2.7", "", kInvalid},
      {"empty user", "http://@192.0.2.7", "", kInvalid},
      {"no host", "http://:8080", "", kInvalid},
      {"no host at all", "http://", "", kInvalid},
      {"letter in port", "http://192.0.2.7:80a", "", kInvalid},
      {"space in host", "http://game example", "", kInvalid},
      {"bad escape", "http://game%4.example", "", kInvalid},
      {"tab inside", "http://game\t.example", "", kInvalid},
      {"nul inside", std::string("http://ga\0me", 12), "", kInvalid},
      {"broken ipv6", "http://[::1::2]", "", kInvalid},
      {"empty brackets", "http://[]", "", kInvalid},
      {"path checked before port", "http://192.0.2.7:0/game", "", kInvalid},
      {"port zero", "http://192.0.2.7:0", "", kPort},
      {"port too high", "http://192.0.2.7:65536", "", kPort},
      {"port of twenty nines", "http://192.0.2.7:99999999999999999999", "", kPort},
      {"port of 256 digits", "http://h:" + std::string(252, '0') + "8080", "", kPort},
      {"port of 32,000 leading zeros", "http://h:" + std::string(32000, '0') + "8080", "", kPort},
      {"ipv6 port too high", "http://[::1]:70000", "", kPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<address::Target, Fault> result = address::check(c.content);
    if (!c.fault) {
      ASSERT_FALSE(result.failed()) << address::notice_text(result.error());
      EXPECT_EQ(result.value().url, c.url);
    } else {
      ASSERT_TRUE(result.failed()) << result.value().url;
      EXPECT_EQ(result.error(), *c.fault);
    }
  }
}

// A host is at most 255 code points, counted after percent-decoding: not
// bytes, not characters as written, not UTF-16 units.
TEST(Check, HostLengthIsCountedInDecodedCodePoints) {
  auto times = [](std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  const std::string emoji_escaped = "%F0%9F%98%80";
  struct Host {
    const char* name;
    std::string written;   // in the file
    std::string launched;  // in the launch URL, when accepted
    bool accepted;
  };
  const Host hosts[] = {
      {"ascii at the limit", times("a", 255), times("a", 255), true},
      {"ascii past it", times("a", 256), "", false},
      {"labels and dots at the limit", times("abc.", 63) + "abc", times("abc.", 63) + "abc", true},
      {"escapes count once each", times("%41", 255), times("%41", 255), true},
      {"escapes past the limit", times("%41", 256), "", false},
      {"two-byte letter escaped", times("a", 254) + "%C5%82", times("a", 254) + "%C5%82", true},
      {"two-byte letter escaped, past", times("a", 255) + "%C5%82", "", false},
      {"four-byte escapes at the limit", times(emoji_escaped, 255), times(emoji_escaped, 255),
       true},
      {"four-byte escapes past it", times(emoji_escaped, 256), "", false},
      {"polish letters at the limit", times("ł", 255), times("%C5%82", 255), true},
      {"polish letters past it", times("ł", 256), "", false},
      {"emoji at the limit", times("😀", 255), times(emoji_escaped, 255), true},
      {"emoji past it", times("😀", 256), "", false},
      {"undecodable bytes count one each", times("%FF", 255), times("%FF", 255), true},
      // A continuation byte after a whole character continues nothing: it is
      // a character of its own, whatever the length of the one before it.
      {"stray bytes after two-byte letters, at the limit", times("%C5%82%80", 127) + "a",
       times("%C5%82%80", 127) + "a", true},
      {"stray bytes after two-byte letters, past it", times("%C5%82%80", 128), "", false},
      {"stray bytes after three-byte letters, at the limit", times("%E2%82%AC%80", 127) + "a",
       times("%E2%82%AC%80", 127) + "a", true},
      {"stray bytes after three-byte letters, past it", times("%E2%82%AC%80", 128), "", false},
      {"stray bytes after four-byte letters, at the limit", times(emoji_escaped + "%80", 127) + "a",
       times(emoji_escaped + "%80", 127) + "a", true},
      {"stray bytes after four-byte letters, past it", times(emoji_escaped + "%80", 128), "",
       false},
      {"undecodable bytes past it", times("%FF", 256), "", false},
      {"ip literal at the limit", "[v1." + times("a", 252) + "]", "[v1." + times("a", 252) + "]",
       true},
      {"ip literal past it", "[v1." + times("a", 253) + "]", "", false},
      {"thirty-three thousand letters", times("a", 33000), "", false},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    // A port at its own bound beside: the longest launch URL there is.
    for (std::string port :
         {std::string(), std::string(":8080"), ":" + std::string(250, '0') + "65535"}) {
      base::Result<address::Target, Fault> result =
          address::check("https://" + host.written + port + "/\n");
      if (host.accepted) {
        ASSERT_FALSE(result.failed());
        EXPECT_EQ(result.value().url, "https://" + host.launched + port + kQuery);
      } else {
        ASSERT_TRUE(result.failed()) << result.value().url;
        EXPECT_EQ(result.error(), kInvalid);
      }
    }
  }
  // A host too long is the address failure even when the port is bad too.
  base::Result<address::Target, Fault> both = address::check("http://" + times("a", 256) + ":0");
  ASSERT_TRUE(both.failed());
  EXPECT_EQ(both.error(), kInvalid);
}

// Every character with the White_Space property pads an address away; the
// look-alikes without it do not.
TEST(Check, TrimsEveryWhiteSpaceCharacterAndNothingElse) {
  const char* white_space[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085",
                               "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                               "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                               "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const char* space : white_space) {
    SCOPED_TRACE(testing::PrintToString(space));
    std::string padded = std::string(space) + space + "http://h" + space + space;
    EXPECT_EQ(launch_url(padded), "http://h" + kQuery);
  }
  for (const char* other : {"\u200B", "\u180E", "\u2060", "\uFEFF", "\x1C"}) {
    SCOPED_TRACE(testing::PrintToString(other));
    EXPECT_NE(launch_url(std::string("http://h") + other), "http://h" + kQuery);
  }
}

TEST(Check, LaunchUrlIsAsciiAndAFixedPoint) {
  for (const char* address :
       {"http://zażółć.example:8080", "https://[v1.fe80::a+b]", "http://a!$&'()*+,;=b"}) {
    SCOPED_TRACE(address);
    std::string first = launch_url(address);
    ASSERT_FALSE(first.empty());
    for (char c : first) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    // The launch URL names the same root, so it is accepted as it stands.
    EXPECT_EQ(launch_url(first.substr(0, first.find('?'))), first);
  }
}

// The operator's check judges the host as the file writes it, not as the
// launch URL escapes it.
TEST(Check, HostIsAsTheFileWritesIt) {
  const std::pair<std::string, std::string> cases[] = {
      {" https://Zażółć.example:8080/\n", "Zażółć.example"},
      {"http://a%2Fb", "a%2Fb"},
      {"https://[v1.fe80::a+b]", "[v1.fe80::a+b]"},
  };
  for (const auto& [content, host] : cases) {
    SCOPED_TRACE(content);
    base::Result<address::Target, Fault> target = address::check(content);
    ASSERT_FALSE(target.failed());
    EXPECT_EQ(target.value().host, host);
  }
}

}  // namespace
