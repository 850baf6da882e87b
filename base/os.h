// Which system the launcher runs on, for the logic that differs by system.
#pragma once

namespace base {

// Which conventions a system follows: where browsers live, how paths look.
enum class Os { windows, gnu_linux };

}  // namespace base
