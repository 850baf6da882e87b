// An RFC 3986 URL reference split into its components, and written back.
// Bytes of 0x80 and above are accepted where RFC 3986 would want them
// percent-encoded, as in an internationalised address typed by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

struct Url {
  std::string scheme;  // lower case; empty for a relative reference
  bool has_authority = false;
  std::optional<std::string> userinfo;  // present whenever the authority holds '@'
  std::string host;                     // as written, an IP literal with its brackets
  std::optional<std::string> port;      // digits only, possibly empty
  std::string path;                     // percent-decoded
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Nothing when `reference` breaks RFC 3986: a control character anywhere, a
// malformed percent-escape, a port that is not all digits, a character that
// its component may not hold.
std::optional<Url> parse(std::string_view reference);

// The URL as text. Bytes of 0x80 and above in the host and path are written
// as upper-case %XX escapes, so the result is plain ASCII when the other
// components are.
std::string write(const Url& url);

}  // namespace url
