// The corpus the host check is cross-checked against Node on: hosts as an
// operator might type them into the address, generated from a fixed seed.
#pragma once

#include <string>
#include <vector>

namespace browser_host {

// IPv4 and IPv6 in their odd forms, every byte escaped, UTF-8 well and badly
// formed, a wide sample of code points, joiners, marks and right-to-left
// text in their contexts, and Punycode valid and not.
std::vector<std::string> typed_hosts();

// The UTF-8 bytes of `c`, each percent-escaped.
std::string escaped(char32_t c);

}  // namespace browser_host
