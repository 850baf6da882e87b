// Which system the launcher runs on, for the logic that differs by system.
#pragma once

#include "path/path.h"

namespace platform {

// Which conventions a system follows: where browsers live, how paths look.
enum class Os { windows, gnu_linux };

constexpr path::Style path_style(Os os) {
  return os == Os::windows ? path::Style::windows : path::Style::posix;
}

}  // namespace platform
