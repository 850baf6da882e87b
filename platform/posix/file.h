// Reading a whole file on POSIX, for the platform's own use.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/file_read.h"

namespace platform::posix {

// The file at `path`, when it is a regular file of at most `limit` bytes.
// Opening never blocks, so a FIFO without a writer or a terminal is refused
// at once rather than waited on.
base::FileRead read_regular_file(std::string_view path, std::size_t limit);

}  // namespace platform::posix
