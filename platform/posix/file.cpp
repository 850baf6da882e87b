#include "platform/posix/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/read_bounded.h"
#include "platform/posix/descriptor.h"

namespace platform::posix {

base::FileRead read_regular_file(std::string_view path, std::size_t limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; only
  // a regular file is read at all, never a device, FIFO or socket.
  Descriptor file(open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return {};
  int fd = file.get();
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return base::read_bounded(
      [fd](char* buffer, std::size_t room) -> long long {
        ssize_t n;
        do n = read(fd, buffer, room);
        while (n < 0 && errno == EINTR);
        return n;
      },
      static_cast<std::uint64_t>(status.st_size), limit);
}

}  // namespace platform::posix
