// The floor for the hand-off benchmark on Linux: nothing but the one
// posix_spawn that the native launcher ends with (std streams on /dev/null,
// as it sets them), on the browser named by the first argument.
#include <fcntl.h>
#include <spawn.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char app[] = "--app=http://127.0.0.1:8080/?desktop=1&launcher=KT57";
  char* args[] = {argv[1], app, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid;
  posix_spawn(&pid, argv[1], &actions, nullptr, args, environ);
  return 0;
}
