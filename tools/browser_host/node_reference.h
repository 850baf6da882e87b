// How Node's URL parser, a WHATWG URL implementation like the ones browsers
// run, reads hosts: browser_host_reference.js run on them, all at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace browser_host {

// Node's reading of each of `hosts`: the host it writes, or nothing where it
// refuses. Fewer readings than hosts when Node did not run or stopped early.
std::vector<std::optional<std::string>> node_readings(const std::vector<std::string>& hosts);

}  // namespace browser_host
