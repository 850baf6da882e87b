// The address file beside the launcher, read and checked.
#pragma once

#include <cstddef>
#include <string_view>

#include "address/check.h"
#include "platform/system.h"

namespace address {

// Far above any real address with its white space, and small enough to hold
// in memory: a larger file is no address.
inline constexpr std::size_t kMaxFileSize = 64 << 20;

// The target of the address file at `path`: a file that cannot be read is
// missing_file, one past kMaxFileSize invalid_address, and any other is
// judged by check().
base::Result<Target, Fault> target(platform::System& system, std::string_view path);

}  // namespace address
