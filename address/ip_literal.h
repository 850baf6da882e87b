// The inside of a bracketed host: an IPv6 address or an IPvFuture literal.
#pragma once

#include <string_view>

namespace address {

bool is_ip_literal(std::string_view inside_brackets);

}  // namespace address
