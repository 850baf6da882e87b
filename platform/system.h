// The one door from the launcher's logic to the operating system. Nothing
// here names an OS type: Win32 and POSIX each implement it in their own file,
// and tests substitute a recording fake.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/file_read.h"
#include "base/result.h"

namespace platform {

class System {
 public:
  virtual ~System() = default;

  // Full path of the running executable, or why not.
  virtual base::Result<std::string, base::SystemError> executable_path() = 0;

  // The whole file, when it is a file that can be read and holds at most
  // `limit` bytes. Never reads more than one byte past the limit.
  virtual base::FileRead read_file(std::string_view path, std::size_t limit) = 0;
  // Whether a program may be found at `path`: on Windows anything at all (the
  // start decides), on Linux an executable regular file. It judges the same
  // file that start_process would start.
  virtual bool program_exists(std::string_view path) = 0;
  // An unset variable reads as empty.
  virtual std::string environment(std::string_view name) = 0;

  // Starts `executable` with `arguments` (argv[0] excluded), detached, and
  // does not wait. A failure names the call that failed, for the trace.
  virtual base::Status<base::SystemError> start_process(std::string_view executable,
                                                        std::span<const std::string> arguments) = 0;

  // Hands `url` to the desktop's own handler for web addresses (the shell's
  // "open"). A failure carries the reason, for the trace.
  virtual base::Status<base::SystemError> open_url(std::string_view url) = 0;

  // A modal error notice; returns once the user has closed it.
  virtual void message_box(std::string_view text, std::string_view caption) = 0;

  // One line for whoever diagnoses a run (a debugger, a support tool); the
  // player never sees it and nothing is kept.
  virtual void trace(std::string_view line) = 0;
};

// The implementation for the OS this binary was built for.
System& native();

}  // namespace platform
