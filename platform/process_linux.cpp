// What spawning needs beyond POSIX, from glibc (2.34 or later).
#include "platform/process_posix.h"

namespace platform::posix {

void close_from(posix_spawn_file_actions_t& actions, int first) {
  posix_spawn_file_actions_addclosefrom_np(&actions, first);
}

}  // namespace platform::posix
