#include "browsers/app_window.h"

#include <array>
#include <string>
#include <vector>

#include "browsers/places.h"

namespace browsers {
namespace {

// The program paths that `place` stands for on this system right now. A base
// folder that is unset or relative yields none: a relative one would be
// resolved against the working directory, which for a double-click is
// wherever the player downloaded the launcher.
std::vector<std::string> programs_at(platform::System& system, const Place& place) {
  std::vector<std::string> out;
  switch (place.kind) {
    case Place::Kind::fixed:
      out.emplace_back(place.path);
      break;
    case Place::Kind::under_variable: {
      std::string base = system.environment(place.variable);
      if (base.empty() || !system.is_absolute(base)) {
        system.trace(std::string(place.variable) +
                     (base.empty() ? " is unset" : " is not absolute"));
        break;
      }
      out.push_back(system.join(base, place.path));
      break;
    }
    case Place::Kind::on_path: {
      const std::string path = system.environment("PATH");
      std::string_view rest = path;
      char separator = system.os() == platform::Os::windows ? ';' : ':';
      while (true) {
        size_t end = rest.find(separator);
        std::string_view folder = rest.substr(0, end);
        if (!folder.empty() && system.is_absolute(folder))
          out.push_back(system.join(folder, place.path));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
      break;
    }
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
      platform::Status started = system.start_process(program, arguments);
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
