// Starting the game in an app window of a Chromium-family browser, found in
// its usual places.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/os.h"
#include "browsers/places.h"
#include "path/path.h"
#include "platform/system.h"

namespace browsers {
namespace detail {

// The program paths that `place` stands for on this system right now. A base
// folder that is unset or relative yields none: a relative one would be
// resolved against the working directory, which for a double-click is
// wherever the player downloaded the launcher.
template <base::Os os>
std::vector<std::string> programs_at(platform::System& system, const Place& place) {
  constexpr path::Style style = path::style_of(os);
  std::vector<std::string> out;
  switch (place.kind) {
    case Place::Kind::fixed:
      out.emplace_back(place.path);
      break;
    case Place::Kind::under_variable: {
      std::string base = system.environment(place.variable);
      if (base.empty() || !path::is_absolute(base, style)) {
        system.trace(std::string(place.variable) +
                     (base.empty() ? " is unset" : " is not absolute"));
        break;
      }
      out.push_back(path::join(base, place.path, style));
      break;
    }
    case Place::Kind::on_path:
      out = path::on_path(system.environment("PATH"), place.path, style);
      break;
  }
  return out;
}

}  // namespace detail

// Tries each browser in order of preference, in each of its places in turn,
// and starts the first one that will start with "--app=" and the URL. Shows
// nothing; answers whether one started. The browsers and places are `os`'s.
// Defined here, so that only the entry point's own system is compiled into a
// launcher.
template <base::Os os>
bool start_app_window(platform::System& system, std::string_view launch_url) {
  const std::array<std::string, 1> arguments = {"--app=" + std::string(launch_url)};
  for (const Place& place : places<os>()) {
    for (const std::string& program : detail::programs_at<os>(system, place)) {
      if (!system.program_exists(program)) {
        system.trace("not found: " + program);
        continue;
      }
      base::Status<base::SystemError> started = system.start_process(program, arguments);
      if (!started.failed()) {
        system.trace("started: " + program);
        return true;
      }
      system.trace("could not start " + program + ": " + started.error().described());
    }
  }
  return false;
}

}  // namespace browsers
