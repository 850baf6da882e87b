// Starting the game in an app window of Microsoft Edge or Google Chrome,
// found in their usual installation folders.
#pragma once

#include <string_view>

#include "platform/system.h"

namespace browsers {

// Tries Edge, then Chrome, under each base folder in turn, and starts the
// first one that will start. Shows nothing; answers whether one started.
bool start_app_window(platform::System& system, std::string_view launch_url);

}  // namespace browsers
