// What spawning needs from Linux beyond POSIX (process_linux.cpp).
#pragma once

namespace platform::posix::linux {

// Marks every descriptor from `first` on close-on-exec, so that no program
// started later inherits it; the launcher is single-threaded, so none can be
// opened in between. POSIX has no call for it; Linux has close_range.
void close_on_exec_from(int first);
// The same by walking /proc/self/fd, where the kernel lacks close_range's
// flag (before 5.11).
void close_on_exec_from_by_walk(int first);

}  // namespace platform::posix::linux
