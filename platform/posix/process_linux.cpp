// What spawning needs beyond POSIX, from glibc (2.34 or later).
#include "platform/posix/process.h"

namespace platform::posix::gnu_linux {

void close_from(posix_spawn_file_actions_t& actions, int first) {
  posix_spawn_file_actions_addclosefrom_np(&actions, first);
}

}  // namespace platform::posix::gnu_linux
