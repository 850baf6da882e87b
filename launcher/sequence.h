// The launcher's run from start to end, on any platform.
#pragma once

#include <string>
#include <utility>

#include "address/target.h"
#include "base/identity.h"
#include "base/os.h"
#include "browsers/app_window.h"
#include "notice/message.h"
#include "path/path.h"
#include "platform/system.h"

namespace launcher {

// Reads the address beside the executable and opens the game: in a browser
// app window, else through the shell. Every failure ends in one notice. The
// entry point names its own system as `os` (see base/os.h).
// Defined here, so that only the entry point's own system is compiled into a
// launcher.
template <base::Os os>
void main(platform::System& system) {
  base::Result<std::string> executable = system.executable_path();
  if (executable.failed()) return notice::message(system, executable.failure_text());

  // Always beside the executable, never in the working directory: shortcuts
  // may start the launcher anywhere.
  constexpr path::Style style = path::style_of(os);
  std::string file =
      path::join(path::directory_of(executable.value(), style), "server_address.txt", style);
  system.trace("address file: " + file);
  // The trace shows the file's content only as the URL made from it.
  base::Result<address::Target> target = address::target(system, file);
  if (target.failed()) return notice::message(system, target.failure_text());
  std::string url = std::move(target).value().url;
  system.trace("launch URL: " + url);

  if (browsers::start_app_window<os>(system, url)) return;

  base::Status opened = system.open_url(url);
  system.trace(opened.failed() ? "shell open failed: " + opened.failure_text() : "shell opened");
  if (!opened.failed()) return;
  notice::message(system, LAUNCHER_NOTICE_REFUSED_OPEN + url);
}

}  // namespace launcher
