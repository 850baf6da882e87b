#include "address/target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/identity.h"
#include "tests/fake_system.h"
#include "tests/launch_url.h"
#include "tests/scoped.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMissing = LAUNCHER_NOTICE_MISSING_FILE;
constexpr const char* kInvalid = LAUNCHER_NOTICE_INVALID_ADDRESS;
constexpr const char* kPort = LAUNCHER_NOTICE_INVALID_PORT;
const std::string kQuery = "/?desktop=1&launcher=" LAUNCHER_ID;

class TargetTest : public ::testing::Test {
 protected:
  // Writes `content` to a real file and reads it as the launcher does.
  base::Result<std::string> run(const std::string& content) {
    fs::path file = dir_ / "server_address.txt";
    std::ofstream(file, std::ios::binary) << content;
    return testing_support::launch_url(platform::native(), file.string());
  }

  testing_support::ScopedTempDir temp_{"target_test"};
  const fs::path dir_ = temp_.path();
};

struct Case {
  const char* name;
  std::string content;
  std::string url;      // expected launch URL, when accepted
  std::string failure;  // expected text, when refused
};

TEST_F(TargetTest, ContentsGiveLaunchUrlOrTheRightFailure) {
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"plain http", "http://192.0.2.7", "http://192.0.2.7" + kQuery, ""},
      {"closing slash", "http://192.0.2.7/", "http://192.0.2.7" + kQuery, ""},
      {"scheme case and port kept", "HTTPS://192.0.2.7:8443", "https://192.0.2.7:8443" + kQuery,
       ""},
      {"host case kept", "http://Game.Example", "http://Game.Example" + kQuery, ""},
      {"bom and line break", bom + "https://game.example\r\n", "https://game.example" + kQuery, ""},
      {"bom behind a space stays", " " + bom + "https://game.example", "", kInvalid},
      {"bom in the middle", "https://game" + bom + ".example",
       "https://game%EF%BB%BF.example" + kQuery, ""},
      {"unicode white space around", "\u00A0\u3000\t http://h\u2028\u0085\u202F\n",
       "http://h" + kQuery, ""},
      {"cyrillic host with the byte 0x80", "http://пример.рф",
       "http://%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84" + kQuery, ""},
      {"nbsp inside the host", "http://a\u00A0b", "http://a%C2%A0b" + kQuery, ""},
      {"empty query and fragment", "http://192.0.2.7/?", "http://192.0.2.7" + kQuery, ""},
      {"empty fragment", "http://192.0.2.7#", "http://192.0.2.7" + kQuery, ""},
      {"empty port", "http://192.0.2.7:", "http://192.0.2.7:" + kQuery, ""},
      {"leading zero port", "http://192.0.2.7:080", "http://192.0.2.7:080" + kQuery, ""},
      {"five-digit port with leading zeros", "http://192.0.2.7:00080",
       "http://192.0.2.7:00080" + kQuery, ""},
      {"port 80 after eighteen zeros", "http://192.0.2.7:00000000000000000080",
       "http://192.0.2.7:00000000000000000080" + kQuery, ""},
      {"port of 255 digits", "http://h:" + std::string(250, '0') + "65535",
       "http://h:" + std::string(250, '0') + "65535" + kQuery, ""},
      {"lowest port", "http://h:1", "http://h:1" + kQuery, ""},
      {"highest port", "http://h:65535", "http://h:65535" + kQuery, ""},
      {"ipv6", "http://[::1]:8080", "http://[::1]:8080" + kQuery, ""},
      {"ipv6 with ipv4 tail", "https://[::ffff:192.0.2.7]", "https://[::ffff:192.0.2.7]" + kQuery,
       ""},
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
    base::Result<std::string> result = run(c.content);
    if (c.failure.empty()) {
      ASSERT_FALSE(result.failed()) << result.failure_text();
      EXPECT_EQ(result.value(), c.url);
    } else {
      ASSERT_TRUE(result.failed()) << result.value();
      EXPECT_EQ(result.failure_text(), c.failure);
    }
  }
}

// A host is at most 255 code points, counted after percent-decoding: not
// bytes, not characters as written, not UTF-16 units.
TEST_F(TargetTest, HostLengthIsCountedInDecodedCodePoints) {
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
      base::Result<std::string> result = run("https://" + host.written + port + "/\n");
      if (host.accepted) {
        ASSERT_FALSE(result.failed()) << result.failure_text();
        EXPECT_EQ(result.value(), "https://" + host.launched + port + kQuery);
      } else {
        ASSERT_TRUE(result.failed()) << result.value();
        EXPECT_EQ(result.failure_text(), kInvalid);
      }
    }
  }
  // A host too long is the address failure even when the port is bad too.
  base::Result<std::string> both = run("http://" + times("a", 256) + ":0");
  ASSERT_TRUE(both.failed());
  EXPECT_EQ(both.failure_text(), kInvalid);
}

// Every character with the White_Space property pads an address away; the
// look-alikes without it do not.
TEST(LaunchUrl, TrimsEveryWhiteSpaceCharacterAndNothingElse) {
  const char* white_space[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085",
                               "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                               "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                               "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const char* space : white_space) {
    SCOPED_TRACE(testing::PrintToString(space));
    std::string padded = std::string(space) + space + "http://h" + space + space;
    base::Result<std::string> url = testing_support::launch_url(padded);
    ASSERT_FALSE(url.failed());
    EXPECT_EQ(url.value(), "http://h" + kQuery);
  }
  for (const char* other : {"\u200B", "\u180E", "\u2060", "\uFEFF", "\x1C"}) {
    SCOPED_TRACE(testing::PrintToString(other));
    base::Result<std::string> url = testing_support::launch_url(std::string("http://h") + other);
    EXPECT_TRUE(url.failed() || url.value() != "http://h" + kQuery);
  }
}

TEST(LaunchUrl, SizeOfTheFileDecidesBeforeItsContent) {
  testing_support::FakeSystem system;
  const std::string file = "C:\\Gry\\server_address.txt";
  // Megabytes of padding around an address change nothing.
  const std::string padding(5 << 20, ' ');
  system.files[file] = padding + "http://192.0.2.7\r\n" + padding;
  base::Result<std::string> padded = testing_support::launch_url(system, file);
  ASSERT_FALSE(padded.failed()) << padded.failure_text();
  EXPECT_EQ(padded.value(), "http://192.0.2.7" + kQuery);

  // Up to the limit the content decides; one byte past it, the file is no
  // address however it reads.
  for (auto [extra, accepted] : {std::pair{0u, true}, std::pair{1u, false}}) {
    SCOPED_TRACE(extra);
    system.files[file] = "http://192.0.2.7" + std::string(address::kMaxFileSize - 16 + extra, ' ');
    base::Result<std::string> url = testing_support::launch_url(system, file);
    EXPECT_EQ(url.failed(), !accepted);
    if (!accepted) {
      EXPECT_EQ(url.failure_text(), kInvalid);
    }
  }
}

TEST_F(TargetTest, UnreadableFileIsTheMissingFileFailure) {
  platform::System& system = platform::native();
  base::Result<std::string> missing =
      testing_support::launch_url(system, (dir_ / "absent.txt").string());
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.failure_text(), kMissing);

  fs::create_directory(dir_ / "server_address.txt");
  base::Result<std::string> folder =
      testing_support::launch_url(system, (dir_ / "server_address.txt").string());
  ASSERT_TRUE(folder.failed());
  EXPECT_EQ(folder.failure_text(), kMissing);
}

TEST_F(TargetTest, LaunchUrlIsAsciiAndAFixedPoint) {
  for (const char* address :
       {"http://zażółć.example:8080", "https://[v1.fe80::a+b]", "http://a!$&'()*+,;=b"}) {
    SCOPED_TRACE(address);
    base::Result<std::string> first = run(address);
    ASSERT_FALSE(first.failed()) << first.failure_text();
    for (char c : first.value()) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    // The launch URL names the same root, so it is accepted as it stands.
    base::Result<std::string> second =
        testing_support::launch_url(first.value().substr(0, first.value().find('?')));
    ASSERT_FALSE(second.failed());
    EXPECT_EQ(second.value(), first.value());
  }
}

// The operator's check judges the host as the file writes it, not as the
// launch URL escapes it.
TEST(Target, HostIsAsTheFileWritesIt) {
  const std::pair<std::string, std::string> cases[] = {
      {" https://Zażółć.example:8080/\n", "Zażółć.example"},
      {"http://a%2Fb", "a%2Fb"},
      {"https://[v1.fe80::a+b]", "[v1.fe80::a+b]"},
  };
  for (const auto& [content, host] : cases) {
    SCOPED_TRACE(content);
    testing_support::FakeSystem system;
    system.files["server_address.txt"] = content;
    base::Result<address::Target> target = address::target(system, "server_address.txt");
    ASSERT_FALSE(target.failed()) << target.failure_text();
    EXPECT_EQ(target.value().host, host);
  }
}

}  // namespace
