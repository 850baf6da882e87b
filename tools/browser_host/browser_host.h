// How browsers read the host of an http(s) URL, after the host parser of the
// WHATWG URL Standard that they all follow. Packaging uses it to refuse an
// address that the launcher accepts but no browser would open.
//
// Its domain-to-ASCII step is UTS #46 processing with the options the
// standard gives and browsers use, judged by the IDNA table of the Unicode
// version that today's Chrome and Edge carry (tools/idna), kept in the
// repository, so that a host gets the same verdict on every machine. A
// percent sign that IDNA maps to '%' is read as Chrome and Edge read it, as
// an escape, unlike the URL Standard and Firefox: such a host is taken with a
// warning (browser_host.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "tools/browser_host/fault.h"

namespace browser_host {

// A character on which the launcher's browsers and others disagree.
struct Unsure {
  char32_t code_point;
  std::string why;  // English, a whole clause: "the host holds U+04C0 ..."
};

struct Host {
  // The host as browsers would write it: an IPv4 address in dotted decimal,
  // an IPv6 address in brackets in its shortest form, a domain in lower-case
  // ASCII with Punycode labels.
  std::string written;
  std::vector<Unsure> unsure;  // each character once, in the host's order
};

// What browsers make of `host`, or why they all refuse it (reason() gives it
// in English). `host` is as written in a URL: percent-escapes and raw UTF-8
// both welcome.
base::Result<Host, Fault> parse(std::string_view host);

}  // namespace browser_host
