// The Linux edition's platform: browsers are started detached, the shell is
// xdg-open, and the notice is a desktop dialog (with its line on stderr).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/identity.h"
#include "platform/posix/dialog_linux.h"
#include "platform/posix/file.h"
#include "platform/posix/process.h"
#include "platform/system.h"

namespace platform::posix::linux {
namespace {

// How long the shell's answer is awaited. xdg-open reports a missing
// display or handler at once, but on some desktops it hands the URL to a
// browser it then waits for until that is closed; still running after this
// counts as opened.
constexpr int kShellAnswerMs = 1500;

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

class LinuxSystem final : public System {
 public:
  base::Result<std::string, base::SystemError> executable_path() override {
    std::string path(256, '\0');
    while (true) {
      ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
      if (n < 0) return base::SystemError{"readlink", std::strerror(errno)};
      if (static_cast<std::size_t>(n) < path.size()) {
        path.resize(static_cast<std::size_t>(n));
        return path;
      }
      path.resize(path.size() * 2);  // possibly cut short: try again with more room
    }
  }

  base::FileRead read_file(std::string_view path, std::size_t limit) override {
    return posix::read_regular_file(path, limit);
  }

  bool program_exists(std::string_view path) override {
    return posix::is_program(std::string(path));
  }

  std::string environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
  }

  base::Status<base::SystemError> start_process(std::string_view executable,
                                                std::span<const std::string> arguments) override {
    std::vector<std::string> argv{std::string(executable)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Not waited for: the launcher ends right after, and its child is then
    // adopted and reaped by the system.
    posix::Spawned browser = posix::spawn(argv, true);
    if (browser.error != 0) return base::SystemError{"posix_spawn", std::strerror(browser.error)};
    return base::Done{};
  }

  // Each failure names the call and, in its text, xdg-open, the one program
  // this hands the URL to. A search of PATH that finds none fails as the
  // start would.
  base::Status<base::SystemError> open_url(std::string_view url) override {
    std::vector<std::string> handlers = posix::programs_on_path("xdg-open");
    if (handlers.empty()) return base::SystemError{"posix_spawn", "xdg-open: not on PATH"};
    posix::Spawned shell = posix::spawn({handlers.front(), std::string(url)}, true);
    if (shell.error != 0)
      return base::SystemError{"posix_spawn",
                               "xdg-open: " + std::string(std::strerror(shell.error))};
    std::optional<int> status = posix::wait_exit_for(shell.pid, kShellAnswerMs);
    if (!status) {
      trace("xdg-open: still running");  // see kShellAnswerMs
      return base::Done{};
    }
    if (*status != 0)
      return base::SystemError{"waitpid", "xdg-open: exit status " + std::to_string(*status)};
    return base::Done{};
  }

  void message_box(std::string_view text, std::string_view caption) override {
    // Also on stderr, for a launcher started from a terminal and for a
    // desktop where no dialog can be shown.
    write_all(STDERR_FILENO, std::string(caption) + ": " + std::string(text) + "\n");
    if (environment("DISPLAY").empty() && environment("WAYLAND_DISPLAY").empty()) return;
    if (!show_dialog(caption, text)) trace("no dialog program could be started");
  }

  // Asked for by setting LAUNCHER_TRACE, e.g. by a support person at a
  // terminal; otherwise nothing at all, since a launcher started from the
  // desktop would leave the lines in the session's log.
  void trace(std::string_view line) override {
    const char* wanted = std::getenv("LAUNCHER_TRACE");
    if (!wanted || !*wanted) return;
    write_all(STDERR_FILENO, LAUNCHER_CAPTION " trace: " + std::string(line) + "\n");
  }
};

// Constant-initialised at namespace scope: no guard, no dynamic start-up.
constinit LinuxSystem g_system;

}  // namespace
}  // namespace platform::posix::linux

platform::System& platform::native() { return posix::linux::g_system; }
