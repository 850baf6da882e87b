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

// The launch URL from the address file at `path`, or the failure text to
// show: read_server, then launch_url_for. The launcher's one call; made at
// the launcher's side instead, it costs launcher.exe 512 bytes.
platform::Result<std::string> target(platform::System& system, std::string_view path);

// The server root that the address file at `path` names, as written there,
// or the failure text to show.
platform::Result<Url> read_server(platform::System& system, std::string_view path);

// The same from the file's content.
platform::Result<Url> server_root(std::string_view content);

// The launch URL for a server root that either of the above gave.
std::string launch_url_for(Url server);

}  // namespace address
