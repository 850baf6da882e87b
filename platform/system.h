// The one door from the launcher's logic to the operating system. Nothing
// here names an OS type: Win32 and POSIX each implement it in their own file,
// and tests substitute a recording fake.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

class System {
 public:
  virtual ~System() = default;

  // Full path of the running executable, or the OS's own text for why not.
  virtual Result<std::string> executable_path() = 0;

  // Path arithmetic in the OS's own conventions. `relative` may use '/'.
  virtual std::string directory_of(std::string_view path) = 0;
  virtual std::string join(std::string_view directory, std::string_view relative) = 0;

  // The whole file as bytes; nothing when it cannot be read for any reason.
  virtual std::optional<std::string> read_file(std::string_view path) = 0;
  // Whether anything at all can be found at `path`.
  virtual bool exists(std::string_view path) = 0;
  // An unset variable reads as empty.
  virtual std::string environment(std::string_view name) = 0;

  // Starts `executable` with `arguments` (argv[0] excluded) and does not wait.
  virtual bool start_process(std::string_view executable,
                             std::span<const std::string> arguments) = 0;

  // The shell's verb on a file or URL. Returns the shell's own result, where
  // a value above 32 means success.
  virtual std::uintptr_t shell_execute(std::string_view operation, std::string_view file) = 0;

  // A modal box; returns once the user has closed it.
  virtual void message_box(std::string_view text, std::string_view caption, unsigned type) = 0;
};

// The implementation for the OS this binary was built for.
System& native();

}  // namespace platform
