// The inside of a bracketed host: an IPv6 address or an IPvFuture literal.
// RFC 3986's grammar, which decides what the launcher accepts; what browsers
// open is the URL Standard's parser in tools/browser_host/ip_address.cpp.
#pragma once

#include <string_view>

namespace url {

bool is_ip_literal(std::string_view inside_brackets);

}  // namespace url
