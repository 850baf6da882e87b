#include "platform/posix/signals.h"

#include <signal.h>

namespace platform::posix {

void settle_inherited_signals() {
  signal(SIGPIPE, SIG_IGN);
  // Ignored, the system would reap our children itself and waitpid would
  // never learn how a program it waits for ended.
  signal(SIGCHLD, SIG_DFL);
}

}  // namespace platform::posix
