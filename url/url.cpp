#include "url/url.h"

#include <algorithm>
#include <utility>

#include "text/ascii.h"
#include "text/percent.h"
#include "url/ip_literal.h"

namespace url {
namespace {

using text::is_alpha;
using text::is_digit;
using text::is_hex;
using text::percent::append_escape;

bool is_unreserved(unsigned char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool is_sub_delim(unsigned char c) {
  return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

// Characters a component may hold besides unreserved ones, sub-delims,
// percent-escapes and bytes of 0x80 and above.
constexpr std::string_view kHostExtra = "";
constexpr std::string_view kUserinfoExtra = ":";
constexpr std::string_view kPathExtra = ":@/";
constexpr std::string_view kQueryExtra = ":@/?";

bool valid_component(std::string_view s, std::string_view extra) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
      i += 2;
    } else if (!(c >= 0x80 || is_unreserved(c) || is_sub_delim(c) ||
                 extra.find(static_cast<char>(c)) != std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

// The scheme, when `s` starts with one followed by ':'.
std::optional<std::string> take_scheme(std::string_view& s) {
  if (s.empty() || !is_alpha(s[0])) return std::nullopt;
  size_t i = 1;
  while (i < s.size() &&
         (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
    ++i;
  if (i == s.size() || s[i] != ':') return std::nullopt;
  std::string scheme(s.substr(0, i));
  for (char& c : scheme) c = text::to_lower(c);
  s.remove_prefix(i + 1);
  return scheme;
}

bool parse_authority(std::string_view authority, Url& url) {
  url.has_authority = true;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    if (!valid_component(*url.userinfo, kUserinfoExtra)) return false;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::optional<std::string_view> port;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
    if (!is_ip_literal(host.substr(1, host.size() - 2))) return false;
  } else {
    if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (!valid_component(host, kHostExtra)) return false;
  }
  if (port && !std::all_of(port->begin(), port->end(), [](char c) { return is_digit(c); })) {
    return false;
  }
  url.host = std::string(host);
  if (port) url.port = std::string(*port);
  return true;
}

}  // namespace

std::optional<Url> parse(std::string_view reference) {
  if (std::any_of(reference.begin(), reference.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return std::nullopt;
  }
  Url url;
  std::string_view rest = reference;
  if (auto scheme = take_scheme(rest)) url.scheme = std::move(*scheme);

  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    if (!valid_component(*url.fragment, kQueryExtra)) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    if (!valid_component(*url.query, kQueryExtra)) return std::nullopt;
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (!parse_authority(rest.substr(0, slash), url)) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!valid_component(rest, kPathExtra)) return std::nullopt;
  // Without a scheme, a ':' in the first segment would read as one.
  if (url.scheme.empty() && !url.has_authority &&
      rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  url.path = text::percent::decode(rest);
  return url;
}

std::string write(const Url& url) {
  std::string out;
  if (!url.scheme.empty()) {
    out += url.scheme;
    out += ':';
  }
  if (url.has_authority) {
    out += "//";
    if (url.userinfo) {
      out += *url.userinfo;
      out += '@';
    }
    for (char c : url.host) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        append_escape(static_cast<unsigned char>(c), out);
      } else {
        out += c;
      }
    }
    if (url.port) {
      out += ':';
      out += *url.port;
    }
  }
  for (char c : url.path) {
    unsigned char u = static_cast<unsigned char>(c);
    if (is_unreserved(u) || is_sub_delim(u) || c == ':' || c == '@' || c == '/') {
      out += c;
    } else {
      append_escape(u, out);
    }
  }
  if (url.query) {
    out += '?';
    out += *url.query;
  }
  if (url.fragment) {
    out += '#';
    out += *url.fragment;
  }
  return out;
}

}  // namespace url
