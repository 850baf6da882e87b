// The one way the launcher tells the user anything: a modal error box.
#pragma once

#include <string_view>

#include "platform/system.h"

namespace launcher {

// Shows `text` under the launcher's caption as an error; returns once the
// box is closed.
void message(platform::System& system, std::string_view text);

}  // namespace launcher
