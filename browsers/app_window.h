// Starting the game in an app window of a Chromium-family browser, found in
// its usual places.
#pragma once

#include <string_view>

#include "platform/system.h"

namespace browsers {

// Tries each browser in order of preference, in each of its places in turn,
// and starts the first one that will start with "--app=" and the URL. Shows
// nothing; answers whether one started.
bool start_app_window(platform::System& system, std::string_view launch_url);

}  // namespace browsers
