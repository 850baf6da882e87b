// The launcher's run from start to end, on any platform.
#pragma once

#include "platform/system.h"

namespace launcher {

// Reads the address beside the executable and opens the game: in a browser
// app window, else through the shell. Every failure ends in one notice.
void main(platform::System& system);

}  // namespace launcher
