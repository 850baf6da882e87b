// The launcher's run from start to end, on any platform.
#pragma once

#include <string>
#include <utility>

#include "address/target.h"
#include "base/identity.h"
#include "base/os.h"
#include "browsers/app_window.h"
#include "launcher/notice.h"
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
  base::Result<std::string, base::SystemError> executable = system.executable_path();
  if (executable.failed()) {
    system.trace("executable path: " + executable.error().described());
    return message(system, executable.error().text);  // the system's own words
  }

  // Always beside the executable, never in the working directory: shortcuts
  // may start the launcher anywhere.
  constexpr path::Style style = path::style_of(os);
  std::string file =
      path::join(path::directory_of(executable.value(), style), "server_address.txt", style);
  system.trace("address file: " + file);
  // The trace shows the file's content only as the URL made from it.
  base::Result<address::Target, address::Fault> target = address::target(system, file);
  if (target.failed()) return message(system, address::notice_text(target.error()));
  std::string url = std::move(target).value().url;
  system.trace("launch URL: " + url);

  if (browsers::start_app_window<os>(system, url)) return;

  base::Status<base::SystemError> opened = system.open_url(url);
  system.trace(opened.failed() ? "shell open failed: " + opened.error().described()
                               : "shell opened");
  if (!opened.failed()) return;
  message(system, LAUNCHER_NOTICE_REFUSED_OPEN + url);
}

}  // namespace launcher
