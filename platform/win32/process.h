// Starting a program on Windows, for the platform's own use.
#pragma once

#include <span>
#include <string>

#include "base/result.h"

namespace platform::win32 {

// Starts `executable` with its arguments quoted into one command line; std
// streams on NUL, no other handle inherited, not waited for. A command line
// that Windows would cut short is a failure. Each failure names the call
// that failed.
base::Status<base::SystemError> start_detached(const std::string& executable,
                                               std::span<const std::string> arguments);

}  // namespace platform::win32
