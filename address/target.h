// The address file beside the launcher, turned into the URL it opens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "address/url.h"
#include "base/result.h"
#include "platform/system.h"

namespace address {

// Far above any real address with its white space, and small enough to hold
// in memory: a larger file is no address.
inline constexpr std::size_t kMaxFileSize = 64 << 20;

// The server root that the address file at `path` names, as written there,
// or the failure text to show.
base::Result<Url> read_server(platform::System& system, std::string_view path);

// The same from the file's content.
base::Result<Url> server_root(std::string_view content);

// The launch URL for a server root that either of the above gave.
std::string launch_url_for(Url server);

}  // namespace address
