#include "launcher/sequence.h"

#include <string>

#include "address/target.h"
#include "base/identity.h"
#include "browsers/app_window.h"
#include "notice/message.h"
#include "path/path.h"

namespace launcher {

void main(platform::System& system) {
  base::Result<std::string> executable = system.executable_path();
  if (executable.failed()) return notice::message(system, executable.failure_text());

  // Always beside the executable, never in the working directory: shortcuts
  // may start the launcher anywhere.
  path::Style style = path::style_of(system.os());
  std::string file =
      path::join(path::directory_of(executable.value(), style), "server_address.txt", style);
  system.trace("address file: " + file);
  // The trace shows the file's content only as the URL made from it.
  base::Result<address::Url> server = address::read_server(system, file);
  if (server.failed()) return notice::message(system, server.failure_text());
  std::string url = address::launch_url_for(std::move(server).value());
  system.trace("launch URL: " + url);

  if (browsers::start_app_window(system, url)) return;

  base::Status opened = system.open_url(url);
  system.trace(opened.failed() ? "shell open failed: " + opened.failure_text() : "shell opened");
  if (!opened.failed()) return;
  notice::message(system, LAUNCHER_NOTICE_REFUSED_OPEN + url);
}

}  // namespace launcher
