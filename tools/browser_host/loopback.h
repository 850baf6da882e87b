// Hosts that name the machine a browser runs on: a package for one of them
// works only where it was made, never for a player.
#pragma once

#include <string_view>

namespace browser_host {

// Whether `written`, a host as Host::written gives it, is a loopback
// address (127.0.0.0/8, ::1, or IPv4's loopback mapped into IPv6) or
// localhost, which browsers resolve to loopback themselves, with any
// subdomain and a closing dot.
bool only_this_machine(std::string_view written);

}  // namespace browser_host
