// How browsers read the host of an http(s) URL, after the host parser of the
// WHATWG URL Standard that they all follow. Packaging uses it to refuse an
// address that the launcher accepts but no browser would open.
//
// Its domain-to-ASCII step knows only part of Unicode's IDNA mapping table:
// it refuses what that step certainly refuses (white space, controls,
// characters that map to a forbidden character, malformed Punycode, ...) and
// takes other non-ASCII characters as valid. README.md lists what it cannot
// tell.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace browser_host {

// The host as browsers would write it (an IPv4 address in dotted decimal, an
// IPv6 address in brackets in its shortest form, a domain lower-cased with any
// non-ASCII labels left in UTF-8), or the English reason they refuse it.
// `host` is as written in a URL: percent-escapes and raw UTF-8 both welcome.
platform::Result<std::string> parse(std::string_view host);

}  // namespace browser_host
