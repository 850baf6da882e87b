// How browsers read the host of an http(s) URL, after the host parser of the
// WHATWG URL Standard that they all follow. Packaging uses it to refuse an
// address that the launcher accepts but no browser would open.
//
// Its domain-to-ASCII step is ICU's UTS #46 processing with the options the
// standard gives and browsers use. This is the operator's tool only: the
// shipped launchers never link ICU.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace browser_host {

// The host as browsers would write it (an IPv4 address in dotted decimal, an
// IPv6 address in brackets in its shortest form, a domain in lower-case
// ASCII with Punycode labels), or the English reason they refuse it.
// `host` is as written in a URL: percent-escapes and raw UTF-8 both welcome.
// A domain holding a code point newer than the Unicode version of this ICU
// is taken (browsers with a newer ICU may open it) and written in UTF-8.
platform::Result<std::string> parse(std::string_view host);

}  // namespace browser_host
