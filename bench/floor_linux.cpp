// The floor for the hand-off benchmark on Linux: nothing but the one
// posix_spawn that the native launcher ends with (std streams on /dev/null,
// nothing else inherited, a session of its own, as it sets them), on the
// browser named by the first argument.
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/identity.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char app[] = "--app=http://127.0.0.1:8080/?" LAUNCHER_QUERY;
  char* args[] = {argv[1], app, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  syscall(SYS_close_range, 3U, ~0U, 1U << 2);  // CLOSE_RANGE_CLOEXEC
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid;
  posix_spawn(&pid, argv[1], &actions, &attributes, args, environ);
  return 0;
}
