// IPv4 and IPv6 hosts as browsers read and write them.
// The IPv6 parser here is the URL Standard's, for what browsers open; the
// launcher accepts what RFC 3986's grammar allows, in url/ip_literal.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tools/browser_host/fault.h"

namespace browser_host {

// Browsers read a host as an IPv4 address when its last label (before one
// trailing dot) is a number.
bool ends_in_number(std::string_view domain);

// Such a host in dotted decimal, or why browsers refuse it (one of the
// ipv4_ kinds). Parts are decimal, 0x-prefixed hex or 0-prefixed octal.
base::Result<std::string, Fault> parse_ipv4(std::string_view domain);

using Ipv6 = std::array<uint16_t, 8>;

// The IPv6 address inside a host's brackets, if browsers read one there.
std::optional<Ipv6> parse_ipv6(std::string_view inside_brackets);

// In brackets, lower-case hex, the first longest run of two or more zero
// pieces as "::".
std::string write_ipv6(const Ipv6& pieces);

}  // namespace browser_host
