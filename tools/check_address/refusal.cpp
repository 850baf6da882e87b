#include "tools/check_address/refusal.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "address/whitespace.h"
#include "text/ascii.h"
#include "url/ip_literal.h"
#include "url/url.h"

namespace check_address {
namespace {

using address::Rule;

// A part of the address as the operator wrote it, in quotes; a long one cut,
// so that the reason stays one line.
std::string quoted(std::string_view part) {
  constexpr std::size_t kLongest = 40;
  if (part.size() <= kLongest) return "'" + std::string(part) + "'";
  return "'" + std::string(part.substr(0, kLongest - 3)) + "...'";
}

// What the launcher reads of the file: without the BOM and the white space
// around it, as examine reads it.
std::string_view address_text(std::string_view content) {
  return address::trim_white_space(address::strip_bom(content));
}

// The scheme's length when `text` starts with one and its ':', else 0.
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || !text::is_alpha(static_cast<unsigned char>(text[0]))) return 0;
  std::size_t i = 1;
  while (i < text.size() && (text::is_alpha(static_cast<unsigned char>(text[i])) ||
                             text::is_digit(static_cast<unsigned char>(text[i])) ||
                             text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

// The authority of `text` when it has one ("scheme://authority"), else
// nothing.
std::optional<std::string_view> authority_of(std::string_view text) {
  std::size_t scheme = scheme_length(text);
  if (scheme == 0 || text.substr(scheme + 1, 2) != "//") return std::nullopt;
  std::string_view rest = text.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

std::string code_point(unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "U+%04X", byte);
  return hex;
}

// Why RFC 3986 refuses `text`: the first fault found that the URL parser
// refuses, looked for in the order a reader would want to hear of them.
std::string syntax_reason(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') return "it is more than one line; the file holds the address alone";
    if (byte < 0x20 || byte == 0x7F) return "it holds the control character " + code_point(byte);
  }
  constexpr std::string_view kNever = " \"<>\\^`{|}";
  if (std::size_t at = text.find_first_of(kNever); at != std::string_view::npos) {
    std::string character = text[at] == ' ' ? "a space" : quoted(text.substr(at, 1));
    return "it holds " + character + ", which no address may hold";
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' &&
        (i + 2 >= text.size() || !text::is_hex(text[i + 1]) || !text::is_hex(text[i + 2])))
      return "it holds a '%' that two hex digits do not follow (a '%' itself is written %25)";
  }
  if (scheme_length(text) == 0) return "it has no scheme: http:// or https:// comes first";
  std::string_view literal;  // the host in brackets, if it is one
  if (std::optional<std::string_view> authority = authority_of(text)) {
    std::size_t at = authority->rfind('@');
    if (at != std::string_view::npos &&
        authority->substr(0, at).find('@') != std::string_view::npos)
      return "it holds more than one '@' in front of the host";
    std::string_view host = authority->substr(at + 1);
    if (host.starts_with('[')) {
      std::size_t close = host.find(']');
      if (close == std::string_view::npos) return "its host opens a '[' that it does not close";
      if (!url::is_ip_literal(host.substr(1, close - 1)))
        return "its host, " + quoted(host.substr(0, close + 1)) + ", is no IPv6 address";
      if (close + 1 < host.size() && host[close + 1] != ':')
        return "its host, " + quoted(host.substr(0, close + 1)) +
               ", is followed by something other than ':' and a port";
      literal = host.substr(0, close + 1);
      host = host.substr(close + 1);
    }
    if (std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
      std::string_view port = host.substr(colon + 1);
      if (!std::all_of(port.begin(), port.end(),
                       [](char c) { return text::is_digit(static_cast<unsigned char>(c)); }))
        return "its port, " + quoted(port) + ", is not a number";
      if (host.substr(0, colon).find(':') != std::string_view::npos)
        return "its host, " + quoted(host.substr(0, colon)) +
               ", holds a ':' (an IPv6 address goes in brackets)";
    }
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool in_literal = !literal.empty() && text.data() + i >= literal.data() &&
                      text.data() + i < literal.data() + literal.size();
    if ((text[i] == '[' || text[i] == ']') && !in_literal)
      return "it holds " + quoted(text.substr(i, 1)) + " outside a host in brackets";
  }
  if (std::count(text.begin(), text.end(), '#') > 1) return "it holds a second '#'";
  return "it is no URL: RFC 3986 does not allow its form";
}

}  // namespace

std::string reason(std::string_view content, Rule rule) {
  std::string_view text = address_text(content);
  std::optional<url::Url> url = url::parse(text);
  if (rule == Rule::syntax || !url) return syntax_reason(text);
  switch (rule) {
    case Rule::syntax:
      break;
    case Rule::scheme:
      if (text.empty()) return "the file holds no address";
      if (url->scheme.empty()) return "it has no scheme: http:// or https:// comes first";
      if (!url->has_authority)  // "localhost:8080": a host read as a scheme
        return "it has no scheme (" + quoted(text.substr(0, url->scheme.size() + 1)) +
               " reads as one): http:// or https:// comes first";
      return "its scheme is " + quoted(text.substr(0, url->scheme.size())) +
             ", and the launcher opens only http and https";
    case Rule::host:
      return "it names no host: the server's name comes right after '" + url->scheme + "://'";
    case Rule::host_length:
      return "its host is longer than the 255 characters a host may have";
    case Rule::user_info:
      return "it has user info (an '@' and what comes before it) in front of the host";
    case Rule::query:
      return "it has a query, " + quoted("?" + *url->query);
    case Rule::fragment:
      return "it has a fragment, " + quoted("#" + *url->fragment);
    case Rule::path: {
      // As written, not as decoded: the reason quotes the file.
      std::string_view before_query = text.substr(0, text.find_first_of("?#"));
      std::optional<std::string_view> authority = authority_of(before_query);
      std::size_t start = authority ? authority->data() + authority->size() - text.data() : 0;
      return "it has a path, " + quoted(before_query.substr(start));
    }
    case Rule::port:
      if (url->port->size() > 255)
        return "its port has " + std::to_string(url->port->size()) +
               " digits, and the launcher takes at most 255";
      return "its port, " + quoted(*url->port) + ", is outside 1 to 65535";
  }
  return syntax_reason(text);
}

namespace {

// An address the launcher takes in the place of `content`, and the words
// that offer it.
struct Offer {
  const char* lead;
  std::string address;
};

std::optional<Offer> offer(std::string_view content, Rule rule) {
  std::string_view text = address_text(content);
  std::optional<url::Url> url = url::parse(text);
  const char* lead = "perhaps you meant ";
  std::string candidate;
  switch (rule) {
    case Rule::user_info:
    case Rule::query:
    case Rule::fragment:
    case Rule::path:
      // The server's root: what is left once all but the host and port go.
      if (!url) return std::nullopt;
      lead = "the launcher needs the server's root: ";
      candidate = url->scheme + "://" + url->host + (url->port ? ":" + *url->port : "");
      break;
    case Rule::syntax:
    case Rule::scheme:
    case Rule::host: {
      std::size_t scheme = scheme_length(text);
      std::string_view rest = text.substr(scheme == 0 ? 0 : scheme + 1);
      if (scheme > 0 && rest.starts_with("//")) {
        // A scheme mistyped: the same address over https.
        candidate = "https:" + std::string(rest);
      } else if (scheme > 0 && rule == Rule::host) {
        // "https:/gra.example", "http:gra.example": the slashes mended.
        rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
        candidate = std::string(text.substr(0, scheme)) + "://" + std::string(rest);
      } else {
        // No scheme, or a host and port read as one ("localhost:8080").
        candidate = "https://" + std::string(text);
      }
      break;
    }
    case Rule::host_length:
    case Rule::port:
      return std::nullopt;
  }
  // Only an address the launcher itself takes is offered.
  if (address::examine(candidate).failed()) return std::nullopt;
  return Offer{lead, std::move(candidate)};
}

}  // namespace

std::optional<std::string> suggestion(std::string_view content, Rule rule) {
  std::optional<Offer> offered = offer(content, rule);
  if (!offered) return std::nullopt;
  return std::move(offered->address);
}

std::optional<std::string> hint(std::string_view content, Rule rule) {
  std::optional<Offer> offered = offer(content, rule);
  if (!offered) return std::nullopt;
  return offered->lead + offered->address;
}

}  // namespace check_address
