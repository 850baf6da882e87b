// The address file beside the launcher, turned into the URL it opens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "address/url.h"
#include "base/result.h"
#include "platform/system.h"

namespace address {

// Far above any real address with its white space, and small enough to hold
// in memory: a larger file is no address.
inline constexpr std::size_t kMaxFileSize = 64 << 20;

// Reads the address file at `path` and gives the launch URL, or the failure
// text to show.
platform::Result<std::string> target(platform::System& system, std::string_view path);

// What `target` reads and checks, before the launch URL is made: the server
// root that the file names, as written there, or the failure text to show.
platform::Result<Url> read_server(platform::System& system, std::string_view path);

// The same from the file's content, for callers that already hold it.
platform::Result<Url> server_root(std::string_view content);

// The launch URL for a server root that read_server gave.
std::string launch_url_for(Url server);

// The launch URL from the file's content. Inline, so that launcher.exe, which
// never calls it, does not carry it: MinGW's linker keeps every function of
// an object it links, since it keeps their unwind tables whole.
inline platform::Result<std::string> launch_url(std::string_view content) {
  platform::Result<Url> server = server_root(content);
  if (server.failed()) return platform::Failure{server.failure_text()};
  return launch_url_for(std::move(server).value());
}

}  // namespace address
