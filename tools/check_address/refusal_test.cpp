#include "tools/check_address/refusal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "address/check.h"
#include "tools/browser_host/browser_host.h"
#include "tools/browser_host/loopback.h"

namespace {

using address::Fault;
using address::Rule;

struct Case {
  std::string content;
  Rule rule;
  const char* reason;
  std::optional<std::string> suggestion;
};

// Each rule an operator can break, what they are told, and what they are
// offered instead; the player's notice for each follows from the rule alone.
TEST(Refusal, NamesThePartAtFaultAndOffersOnlyWhatTheLauncherTakes) {
  const std::optional<std::string> none;
  const Case cases[] = {
      {"", Rule::scheme, "the file holds no address", none},
      {" \r\n", Rule::scheme, "the file holds no address", none},
      {"gra.example", Rule::scheme, "it has no scheme: http:// or https:// comes first",
       "https://gra.example"},
      {"localhost:8080", Rule::scheme,
       "it has no scheme ('localhost:' reads as one): http:// or https:// comes first",
       "https://localhost:8080"},
      {"192.0.2.7:8080", Rule::syntax, "it has no scheme: http:// or https:// comes first",
       "https://192.0.2.7:8080"},
      {"htps://gra.example", Rule::scheme,
       "its scheme is 'htps', and the launcher opens only http and https", "https://gra.example"},
      {"FTP://gra.example/", Rule::scheme,
       "its scheme is 'FTP', and the launcher opens only http and https", "https://gra.example/"},
      {"https:/gra.example", Rule::host,
       "it names no host: the server's name comes right after 'https://'", "https://gra.example"},
      {"http:gra.example:8080", Rule::host,
       "it names no host: the server's name comes right after 'http://'",
       "http://gra.example:8080"},
      {"http://:8080", Rule::host,
       "it names no host: the server's name comes right after 'http://'", none},
      {"https://" + std::string(256, 'a'), Rule::host_length,
       "its host is longer than the 255 characters a host may have", none},
      {"https://player:secret@gra.example", Rule::user_info,
       "it has user info (an '@' and what comes before it) in front of the host",
       "https://gra.example"},
      {"https://gra.example/game", Rule::path, "it has a path, '/game'", "https://gra.example"},
      {"https://gra.example:8443/g%61me/", Rule::path, "it has a path, '/g%61me/'",
       "https://gra.example:8443"},
      {"https://gra.example//", Rule::path, "it has a path, '//'", "https://gra.example"},
      {"https://gra.example/?a=1", Rule::query, "it has a query, '?a=1'", "https://gra.example"},
      {"https://gra.example#top", Rule::fragment, "it has a fragment, '#top'",
       "https://gra.example"},
      {"https://gra.example/" + std::string(60, 'x'), Rule::path,
       "it has a path, '/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'", "https://gra.example"},
      // The root offered is itself checked: a bad port leaves none to offer.
      {"https://gra.example:0/game", Rule::path, "it has a path, '/game'", none},
      {"https://gra.example:0", Rule::port, "its port, '0', is outside 1 to 65535", none},
      {"https://gra.example:65536", Rule::port, "its port, '65536', is outside 1 to 65535", none},
      {"https://gra.example:" + std::string(256, '0') + "1", Rule::port,
       "its port has 257 digits, and the launcher takes at most 255", none},
      {"https://gra.example:80a", Rule::syntax, "its port, '80a', is not a number", none},
      {"https://gra.example\nhttps://b.example", Rule::syntax,
       "it is more than one line; the file holds the address alone", none},
      {"https://gra\t.example", Rule::syntax, "it holds the control character U+0009", none},
      {"https://gra example", Rule::syntax, "it holds a space, which no address may hold", none},
      {"https://gra.example/<", Rule::syntax, "it holds '<', which no address may hold", none},
      {"https://gra%4.example", Rule::syntax,
       "it holds a '%' that two hex digits do not follow (a '%' itself is written %25)", none},
      {"https://[::1", Rule::syntax, "its host opens a '[' that it does not close", none},
      {"https://[::1::2]", Rule::syntax, "its host, '[::1::2]', is no IPv6 address", none},
      {"https://[::1]x", Rule::syntax,
       "its host, '[::1]', is followed by something other than ':' and a port", none},
      {"https://gra.example/[x]", Rule::syntax, "it holds '[' outside a host in brackets", none},
      {"https://gra.example/#a#b", Rule::syntax, "it holds a second '#'", none},
      {"https://gra.example:8080#a#b", Rule::syntax, "it holds a second '#'", none},
      {"https://gra%x4.example", Rule::syntax,
       "it holds a '%' that two hex digits do not follow (a '%' itself is written %25)", none},
      {"https://[::]/#a#b", Rule::syntax, "it holds a second '#'", none},
      {"https://[::1]/a]", Rule::syntax, "it holds ']' outside a host in brackets", none},
      {"https://a@b@gra.example", Rule::syntax, "it holds more than one '@' in front of the host",
       none},
      {"https://::1:8080", Rule::syntax,
       "its host, '::1', holds a ':' (an IPv6 address goes in brackets)", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    base::Result<address::Target, Rule> examined = address::examine(c.content);
    ASSERT_TRUE(examined.failed()) << examined.value().url;
    EXPECT_EQ(examined.error(), c.rule);
    base::Result<address::Target, Fault> checked = address::check(c.content);
    ASSERT_TRUE(checked.failed());
    EXPECT_EQ(checked.error(), c.rule == Rule::port ? Fault::invalid_port : Fault::invalid_address);
    EXPECT_EQ(check_address::reason(c.content, c.rule), c.reason);
    EXPECT_EQ(check_address::suggestion(c.content, c.rule), c.suggestion);
  }
}

// User info may be a password: it is named, never shown.
TEST(Refusal, NeverQuotesUserInfo) {
  std::string content = "https://player:hunter2@gra.example/game";
  base::Result<address::Target, Rule> examined = address::examine(content);
  ASSERT_TRUE(examined.failed());
  std::string reason = check_address::reason(content, examined.error());
  std::string offered = check_address::suggestion(content, examined.error()).value_or("");
  EXPECT_EQ(reason.find("hunter2"), std::string::npos) << reason;
  EXPECT_EQ(offered, "https://gra.example");
}

TEST(Loopback, HostsOnlyThisMachineReaches) {
  struct Host {
    const char* typed;
    bool only_here;
  };
  const Host hosts[] = {
      {"127.0.0.1", true},      {"127.255.1.2", true},        {"0x7f.1", true},
      {"[::1]", true},          {"[0:0::1]", true},           {"[::ffff:127.0.0.1]", true},
      {"localhost", true},      {"LOCALHOST.", true},         {"game.localhost", true},
      {"128.0.0.1", false},     {"127.example.com", false},   {"[::2]", false},
      {"[::ffff:7f:1]", false}, {"[::ffff:8000:1]", false},   {"gra.example", false},
      {"notlocalhost", false},  {"localhost.example", false},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.typed);
    base::Result<browser_host::Host, browser_host::Fault> parsed = browser_host::parse(host.typed);
    ASSERT_FALSE(parsed.failed());
    EXPECT_EQ(browser_host::only_this_machine(parsed.value().written), host.only_here)
        << parsed.value().written;
  }
}

}  // namespace
