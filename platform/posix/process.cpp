#include "platform/posix/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "path/path.h"
#include "platform/posix/process_linux.h"

extern char** environ;

namespace platform::posix {

Spawned spawn(const std::vector<std::string>& argv, bool detached, int input) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Whatever the launcher's parent let it inherit stays behind too.
  linux::close_on_exec_from(3);

  // Nothing of the signal state that started the launcher (ignored or
  // blocked signals) reaches the programs it starts.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (detached) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);

  Spawned out;
  out.error = posix_spawn(&out.pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (out.error != 0) out.pid = -1;
  return out;
}

namespace {

// waitpid without blocking (`flags` WNOHANG) or blocking; the pid or 0.
pid_t reap(pid_t pid, int& status, int flags) {
  pid_t done;
  do done = waitpid(pid, &status, flags);
  while (done < 0 && errno == EINTR);
  return done;
}

int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

int wait_exit(pid_t pid) {
  int status = 0;
  if (reap(pid, status, 0) != pid) return -1;
  return exit_status(status);
}

std::optional<int> wait_exit_for(pid_t pid, int timeout_ms) {
  // Polled: a child signal handler would be inherited state for every
  // program started later, and 10 ms is far below what a person notices.
  constexpr int kStepMs = 10;
  for (int waited = 0;; waited += kStepMs) {
    int status = 0;
    pid_t done = reap(pid, status, WNOHANG);
    if (done == pid) return exit_status(status);
    if (done < 0) return -1;  // not our child any more: nothing to wait for
    if (waited >= timeout_ms) return std::nullopt;
    timespec step{0, kStepMs * 1000000L};
    nanosleep(&step, nullptr);
  }
}

bool is_program(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> programs_on_path(std::string_view name) {
  const char* list = std::getenv("PATH");
  std::vector<std::string> out;
  for (std::string& path : path::on_path<path::Style::posix>(list ? list : "", name)) {
    if (is_program(path)) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace platform::posix
