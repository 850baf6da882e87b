#include "launcher/sequence.h"

#include <string>

#include "address/target.h"
#include "browsers/app_window.h"
#include "notice/message.h"

namespace launcher {

void main(platform::System& system) {
  platform::Result<std::string> executable = system.executable_path();
  if (executable.failed()) return notice::message(system, executable.failure_text());

  // Always beside the executable, never in the working directory: shortcuts
  // may start the launcher anywhere.
  std::string file = system.join(system.directory_of(executable.value()), "server_address.txt");
  system.trace("address file: " + file);
  // The trace shows the file's content only as the URL made from it.
  platform::Result<std::string> url = address::target(system, file);
  if (url.failed()) return notice::message(system, url.failure_text());
  system.trace("launch URL: " + url.value());

  if (browsers::start_app_window(system, url.value())) return;

  std::uintptr_t result = system.shell_execute("open", url.value());
  system.trace("shell open result: " + std::to_string(result));
  if (result > 32) return;
  notice::message(system, "Nie udalo sie otworzyc gry. Otworz w przegladarce: " + url.value());
}

}  // namespace launcher
