// Why browsers refuse a host for one of its characters, wherever it stands.
#pragma once

#include <optional>
#include <string>

namespace browser_host {

// The end of a clause about `c` ("U+0085, a control character"), if the
// IDNA table of Chrome's and Edge's Unicode disallows it or maps it to text
// holding a code point the URL Standard forbids in a host.
std::optional<std::string> character_fault(char32_t c);

}  // namespace browser_host
