// How browsers read the host of an http(s) URL, after the host parser of the
// WHATWG URL Standard that they all follow. Packaging uses it to refuse an
// address that the launcher accepts but no browser would open.
//
// Its domain-to-ASCII step is ICU's UTS #46 processing with the options the
// standard gives and browsers use. This is the operator's tool only: the
// shipped launchers never link ICU.
//
// A browser judges a non-ASCII host by the IDNA table of its own Unicode
// version, and a newer table allows characters that an older one disallows.
// So a host is refused only for what no Unicode version will change: bytes
// that are not UTF-8, the URL Standard's forbidden code points, IPv4 and
// IPv6 syntax, characters whose kind Unicode's stability policies fix
// (controls, private use, noncharacters, U+FFFD, and those whose
// compatibility decomposition holds a forbidden code point), and UTS #46's
// rules for labels. A character that only this ICU's table disallows, or
// that a Unicode after 15.0 (ICU 72's) brings, is not a reason to refuse:
// the host is taken and the character named, so that the verdict is the same
// with every ICU the tool is built with. A percent sign that IDNA maps to
// '%' is read as Chrome and Edge read it, as an escape (browser_host.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace browser_host {

// A character on which browsers of different Unicode versions may disagree.
struct Unsure {
  char32_t code_point;
  std::string why;  // English, a whole clause: "the host holds U+04C0 ..."
};

struct Host {
  // The host as browsers would write it: an IPv4 address in dotted decimal,
  // an IPv6 address in brackets in its shortest form, a domain in lower-case
  // ASCII with Punycode labels. A domain with an unsure character is written
  // in UTF-8 as decoded, since how browsers map it depends on their Unicode.
  std::string written;
  std::vector<Unsure> unsure;  // each character once, in the host's order
};

// What browsers make of `host`, or the English reason they all refuse it.
// `host` is as written in a URL: percent-escapes and raw UTF-8 both welcome.
base::Result<Host> parse(std::string_view host);

}  // namespace browser_host
