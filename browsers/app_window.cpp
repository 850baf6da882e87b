#include "browsers/app_window.h"

#include <array>
#include <string>
#include <vector>

#include "browsers/places.h"
#include "path/path.h"

namespace browsers {
namespace {

// The program paths that `place` stands for on this system right now. A base
// folder that is unset or relative yields none: a relative one would be
// resolved against the working directory, which for a double-click is
// wherever the player downloaded the launcher.
std::vector<std::string> programs_at(platform::System& system, const Place& place) {
  const path::Style style = path::style_of(system.os());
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

}  // namespace

bool start_app_window(platform::System& system, std::string_view launch_url) {
  const std::array<std::string, 1> arguments = {"--app=" + std::string(launch_url)};
  for (const Place& place : places(system.os())) {
    for (const std::string& program : programs_at(system, place)) {
      if (!system.program_exists(program)) {
        system.trace("not found: " + program);
        continue;
      }
      base::Status started = system.start_process(program, arguments);
      if (!started.failed()) {
        system.trace("started: " + program);
        return true;
      }
      system.trace("could not start " + program + ": " + started.failure_text());
    }
  }
  return false;
}

}  // namespace browsers
