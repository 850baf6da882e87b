// What spawning needs beyond POSIX, from Linux itself: no C library call is
// needed, so any libc (musl in what ships) will do.
#include "platform/posix/process_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::posix::linux {

namespace {

// <linux/close_range.h>'s flag, which not every C library's headers carry.
constexpr unsigned kCloseRangeCloexec = 1U << 2;

// A descriptor's number from its name in /proc/self/fd, or -1 for "." and
// "..". By hand: strtol would bring the C library's whole number scanner.
int descriptor_number(const char* name) {
  int fd = 0;
  for (const char* digit = name; *digit; ++digit) {
    if (*digit < '0' || *digit > '9' || fd > 100000000) return -1;
    fd = fd * 10 + (*digit - '0');
  }
  return *name ? fd : -1;
}

void set_close_on_exec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace

void close_on_exec_from(int first) {
  // Linux 5.11 and later in one call; older kernels say ENOSYS (before
  // 5.9) or EINVAL (5.9 and 5.10, without the flag).
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, kCloseRangeCloexec) == 0) return;
  close_on_exec_from_by_walk(first);
}

void close_on_exec_from_by_walk(int first) {
  if (DIR* folder = opendir("/proc/self/fd")) {
    int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
      int fd = descriptor_number(entry->d_name);
      if (fd >= first && fd != own) set_close_on_exec(fd);
    }
    closedir(folder);
    return;
  }
  // No /proc: every descriptor the limit allows, which is slower, not worse.
  rlimit limit{};
  int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                 ? static_cast<int>(limit.rlim_cur > 1 << 20 ? 1 << 20 : limit.rlim_cur)
                 : 1 << 16;
  for (int fd = first; fd < last; ++fd) set_close_on_exec(fd);
}

}  // namespace platform::posix::linux
