#include "platform/posix/process_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <vector>

namespace {

using Marker = void (*)(int);

bool close_on_exec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Every descriptor from `first` on is marked, however many there are and
// with gaps between them; none below it is touched. Both ways: close_range,
// and the walk of /proc/self/fd that kernels before 5.11 get.
TEST(CloseOnExecFrom, MarksEveryDescriptorFromFirstOnAndNoneBelow) {
  const std::pair<const char*, Marker> markers[] = {
      {"close_range", platform::posix::linux::close_on_exec_from},
      {"walk", platform::posix::linux::close_on_exec_from_by_walk},
  };
  for (const auto& [name, mark] : markers) {
    SCOPED_TRACE(name);
    std::vector<int> open;
    for (int i = 0; i < 200; ++i) open.push_back(::open("/dev/null", O_RDONLY));  // inheritable
    // A gap, and one far above the rest, as a parent may leave them.
    close(open[120]);
    open.erase(open.begin() + 120);
    int high = fcntl(open.back(), F_DUPFD, 900);
    ASSERT_GE(high, 900);
    open.push_back(high);
    const int first = open[100];
    for (int fd : open) ASSERT_FALSE(close_on_exec(fd));
    const bool standard_before = close_on_exec(0) || close_on_exec(1) || close_on_exec(2);

    mark(first);

    for (int fd : open) EXPECT_EQ(close_on_exec(fd), fd >= first) << "descriptor " << fd;
    EXPECT_EQ(close_on_exec(0) || close_on_exec(1) || close_on_exec(2), standard_before);
    for (int fd : open) close(fd);
  }
}

// Marks from the middle of fifty inheritable descriptors and one at `high`;
// whether exactly those from the first marked on are close-on-exec after.
bool marks_from_the_first_on(Marker mark, int high) {
  std::vector<int> open;
  for (int i = 0; i < 50; ++i) open.push_back(::open("/dev/null", O_RDONLY));
  open.push_back(fcntl(open.back(), F_DUPFD, high));
  if (open.back() < high) return false;
  const int first = open[25];
  mark(first);
  bool right = true;
  for (int fd : open) right = right && close_on_exec(fd) == (fd >= first);
  for (int fd : open) close(fd);
  return right;
}

// Runs `body` in a child, for what the test's own process must not keep (a
// seccomp filter, a mount namespace). Its exit status: 0 passed, 77 skipped.
int in_child(int (*body)()) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A kernel before 5.9 refuses close_range with ENOSYS: the walk marks them.
TEST(CloseOnExecFrom, MarksThemAllWhereTheKernelRefusesCloseRange) {
  int status = in_child([] {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      return 77;
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0 || errno != ENOSYS) return 2;
    return marks_from_the_first_on(platform::posix::linux::close_on_exec_from, 900) ? 0 : 1;
  });
  if (status == 77) GTEST_SKIP() << "no seccomp filter can be set here";
  EXPECT_EQ(status, 0);
}

int descriptors_open() {
  int count = 0;
  DIR* folder = opendir("/proc/self/fd");
  while (readdir(folder)) ++count;
  closedir(folder);
  return count;
}

TEST(CloseOnExecFrom, TheWalkLeavesNothingOfItsOwnOpen) {
  const int before = descriptors_open();
  platform::posix::linux::close_on_exec_from_by_walk(3);
  EXPECT_EQ(descriptors_open(), before);
}

// Without /proc, every descriptor below the limit is marked, also past the
// 65536 taken when there is no limit to read.
TEST(CloseOnExecFrom, WithoutProcTheWalkMarksUpToTheLimit) {
  int status = in_child([] {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 66001) return 77;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 70000);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 77;
    // As root, or else in a user namespace of its own.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || access("/proc/self/fd", F_OK) == 0)
      return 77;
    return marks_from_the_first_on(platform::posix::linux::close_on_exec_from_by_walk, 66000) ? 0
                                                                                              : 1;
  });
  if (status == 77)
    GTEST_SKIP() << "no /proc can be hidden here, or the hard limit is under 66001 descriptors";
  EXPECT_EQ(status, 0);
}

}  // namespace
