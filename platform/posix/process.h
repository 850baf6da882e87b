// Starting and waiting for programs on POSIX, for the platform's own use.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

struct Spawned {
  pid_t pid = -1;
  int error = 0;  // the errno value of a failed start; 0 when started
};

// Starts the program at argv[0] (a path, never searched) with `argv`.
// stdout and stderr are /dev/null, stdin is `input` or else /dev/null, and
// no other descriptor is inherited; every signal is at its default and none
// is blocked. A `detached` program gets a session of its own: it neither
// holds the launcher's terminal nor goes down with the launcher's process
// group. An exec that fails is reported here, not as an exit status.
Spawned spawn(const std::vector<std::string>& argv, bool detached, int input = -1);

// The exit status of `pid` once it has ended (-1 for an end by a signal).
int wait_exit(pid_t pid);
// The same, waiting at most `timeout_ms`; nothing while it still runs.
std::optional<int> wait_exit_for(pid_t pid, int timeout_ms);

// Whether `path` is an executable regular file.
bool is_program(const std::string& path);

// Each executable `name` in the absolute folders of $PATH, in order.
std::vector<std::string> programs_on_path(std::string_view name);

}  // namespace platform::posix
