// A platform that models a Windows (or Linux) machine in memory and records what the
// launcher asked of it, so that whole runs can be checked in microseconds.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"

namespace testing_support {

class FakeSystem final : public platform::System {
 public:
  // What the machine holds.
  std::string executable = "C:\\Games\\launcher.exe";
  std::optional<std::string> executable_failure;  // set: no executable path
  std::map<std::string, std::string> files;       // readable files by path
  std::map<std::string, std::string> variables;
  std::set<std::string> failing_starts;  // present but will not start (say, a folder)
  bool shell_refuses = false;

  // What the launcher did.
  std::vector<std::string> reads;
  std::vector<std::string> probes;
  struct Start {
    std::string executable;
    std::vector<std::string> arguments;
  };
  std::vector<Start> starts;
  std::vector<std::string> shell_calls;  // the URLs handed to the shell
  struct Notice {
    std::string text;
    std::string caption;
  };
  std::vector<Notice> notices;
  std::vector<std::string> traces;

  base::Result<std::string, base::SystemError> executable_path() override;
  base::FileRead read_file(std::string_view path, std::size_t limit) override;
  bool program_exists(std::string_view path) override;
  std::string environment(std::string_view name) override;
  base::Status<base::SystemError> start_process(std::string_view executable,
                                                std::span<const std::string> arguments) override;
  base::Status<base::SystemError> open_url(std::string_view url) override;
  void message_box(std::string_view text, std::string_view caption) override;
  void trace(std::string_view line) override { traces.emplace_back(line); }
};

}  // namespace testing_support
