// The address file beside the launcher, turned into the URL it opens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/system.h"

namespace address {

// Far above any real address with its white space, and small enough to hold
// in memory: a larger file is no address.
inline constexpr std::size_t kMaxFileSize = 64 << 20;

// What the launcher makes of the address file at `path`.
struct Target {
  std::string url;   // the launch URL: the server root with the launcher's query
  std::string host;  // the server's host as the file writes it, for the operator's check
};

// The target of the address file at `path`, or the failure text to show.
base::Result<Target> target(platform::System& system, std::string_view path);

}  // namespace address
