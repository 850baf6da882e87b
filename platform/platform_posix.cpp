// The POSIX stand-in: the same logic runs on Linux for development, tests and
// Linux players. The shell is xdg-open; the notice is a line on stderr.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/system.h"

extern char** environ;

namespace platform {
namespace {

// Starts `program` with stdin, stdout and stderr on /dev/null; not waited for.
// Gives 0 or the errno value of the failure.
int spawn(const char* program, bool search_path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  int error = search_path ? posix_spawnp(&pid, program, &actions, nullptr, args.data(), environ)
                          : posix_spawn(&pid, program, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

class PosixSystem final : public System {
 public:
  Os os() override { return Os::gnu_linux; }

  Result<std::string> executable_path() override {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Failure{error.message()};
    return path.string();
  }

  std::string directory_of(std::string_view path) override {
    return std::filesystem::path(path).parent_path().string();
  }

  std::string join(std::string_view directory, std::string_view relative) override {
    return (std::filesystem::path(directory) / relative).lexically_normal().string();
  }

  bool is_absolute(std::string_view path) override { return path.starts_with('/'); }

  FileRead read_file(std::string_view path, std::size_t limit) override {
    // Non-blocking, so that opening a FIFO does not wait for a writer; only
    // a regular file is read at all, never a device, FIFO or socket.
    int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return {};
    }
    FileRead content = read_bounded(
        [fd](char* buffer, std::size_t room) -> long long {
          ssize_t n;
          do n = read(fd, buffer, room < (1u << 20) ? room : (1u << 20));
          while (n < 0 && errno == EINTR);
          return n;
        },
        static_cast<std::uint64_t>(status.st_size), limit);
    close(fd);
    return content;
  }

  bool program_exists(std::string_view path) override {
    std::string name(path);
    struct stat status;
    return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(name.c_str(), X_OK) == 0;
  }

  std::string environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
  }

  Status start_process(std::string_view executable,
                       std::span<const std::string> arguments) override {
    std::vector<std::string> argv{std::string(executable)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int error = spawn(argv[0].c_str(), false, argv);
    if (error != 0) return Failure{std::strerror(error)};
    return Done{};
  }

  std::uintptr_t shell_execute(std::string_view, std::string_view file) override {
    // Mirrors ShellExecuteW: above 32 is success, 2 is "file not found".
    return spawn("xdg-open", true, {"xdg-open", std::string(file)}) == 0 ? 33 : 2;
  }

  void message_box(std::string_view text, std::string_view caption, unsigned) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }

  void trace(std::string_view) override {}
};

}  // namespace

System& native() {
  static PosixSystem system;
  return system;
}

}  // namespace platform
