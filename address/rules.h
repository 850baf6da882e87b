// The rules of a server's root, written once for check (what the launcher
// acts on) and examine (what the operator is told), each compiled in a file
// of its own: there the rules are used once, and inlined whole, so the
// launcher, which links only check, carries them as it would without
// examine. Only those two files include this.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "address/check.h"
#include "address/whitespace.h"
#include "base/identity.h"
#include "text/ascii.h"
#include "url/url.h"

namespace address::rules {

using url::Url;

// RFC 3986 (3.2.2) and DNS hold a registered name to 255 characters. It is
// counted here after percent-decoding, in characters as a UTF-8 reader meets
// them: each byte that does not continue the character before it starts one.
// A name's ASCII form in DNS (punycode, label by label) is never shorter, so
// no name DNS could hold is refused. The same count bounds an IP literal's
// text between its brackets, which for IPvFuture is otherwise unlimited.
// Unbounded, a host alone could make the launch URL too long for any command
// line.
constexpr std::size_t kMaxHostCharacters = 255;

inline bool host_within_limit(std::string_view host) {
  std::size_t count = 0;
  unsigned continuing = 0;  // continuation bytes the current character may still take
  for (std::size_t i = 0; i < host.size(); ++i) {
    // A byte's high four bits tell a UTF-8 reader all it needs here; in an
    // escape they are its first hex digit (the parser has checked that two
    // follow every '%').
    unsigned high = static_cast<unsigned char>(host[i]) >> 4;
    if (host[i] == '%') {
      high = static_cast<unsigned>(text::hex_value(static_cast<unsigned char>(host[i + 1])));
      i += 2;
    }
    if (high >= 8 && high < 12 && continuing > 0) {
      --continuing;
      continue;
    }
    continuing = high < 12 ? 0 : high < 14 ? 1 : high - 12;
    if (++count > kMaxHostCharacters) return false;
  }
  return true;
}

// The first rule of a server's root that `url` breaks, if any.
inline std::optional<Rule> broken_rule(const Url& url) {
  std::string_view host = url.host;
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  if (url.scheme != "http" && url.scheme != "https") return Rule::scheme;
  if (!url.has_authority || host.empty()) return Rule::host;
  if (!host_within_limit(host)) return Rule::host_length;
  if (url.userinfo) return Rule::user_info;
  if (!url.query.value_or("").empty()) return Rule::query;
  if (!url.fragment.value_or("").empty()) return Rule::fragment;
  if (!url.path.empty() && url.path != "/") return Rule::path;
  return std::nullopt;
}

// Leading zeros stay as written, and browsers read :00000000000000000080 as
// port 80, so a bound on the digits is not about the number: it only keeps
// the launch URL short. Unbounded, zeros could fill any command line. The
// host's 255 serves here too: with a host of 255 four-byte characters, each
// escaped, and such a port, a launch URL is about 3,400 characters, a tenth
// of the 32,766 a Windows command line holds, and the rest is left for the
// browser's path (which may itself pass MAX_PATH) and its switches.
constexpr std::size_t kMaxPortDigits = 255;

inline bool valid_port(std::string_view digits) {
  if (digits.size() > kMaxPortDigits) return false;
  unsigned long value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;  // stops long before any overflow
  }
  return value >= 1;
}

// The one check behind examine and check, each error made by `kind` where
// it arises.
template <typename Error>
base::Result<Target, Error> examined(std::string_view content, Error (*kind)(Rule)) {
  std::string_view text = trim_white_space(strip_bom(content));
  std::optional<Url> parsed = url::parse(text);
  if (!parsed) return kind(Rule::syntax);
  if (std::optional<Rule> broken = broken_rule(*parsed)) return kind(*broken);
  if (parsed->port && !parsed->port->empty() && !valid_port(*parsed->port)) return kind(Rule::port);
  Url root = std::move(*parsed);
  root.path = "/";
  root.query = LAUNCHER_QUERY;
  root.fragment.reset();  // an empty "#" would otherwise be written back
  std::string launch_url = url::write(root);
  return Target{std::move(launch_url), std::move(root.host)};
}

}  // namespace address::rules
