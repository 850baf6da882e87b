// The inside of a bracketed host: an IPv6 address or an IPvFuture literal.
#pragma once

#include <string_view>

namespace url {

bool is_ip_literal(std::string_view inside_brackets);

}  // namespace url
