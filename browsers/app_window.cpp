#include "browsers/app_window.h"

#include <array>
#include <string>

namespace browsers {
namespace {

constexpr std::string_view kCandidates[] = {
    "Microsoft/Edge/Application/msedge.exe",
    "Google/Chrome/Application/chrome.exe",
};

constexpr std::string_view kBaseFolders[] = {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"};

}  // namespace

bool start_app_window(platform::System& system, std::string_view launch_url) {
  const std::array<std::string, 1> arguments = {"--app=" + std::string(launch_url)};
  for (std::string_view relative : kCandidates) {
    for (std::string_view variable : kBaseFolders) {
      std::string base = system.environment(variable);
      if (base.empty()) continue;
      std::string executable = system.join(base, relative);
      if (!system.exists(executable)) continue;
      if (system.start_process(executable, arguments)) return true;
    }
  }
  return false;
}

}  // namespace browsers
