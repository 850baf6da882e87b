#include "platform/posix/process_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
