#include "tests/fake_system.h"

#include <algorithm>

#include "base/read_bounded.h"

namespace testing_support {

base::Result<std::string, base::SystemError> FakeSystem::executable_path() {
  if (executable_failure) return base::SystemError{"GetModuleFileNameW", *executable_failure};
  return executable;
}

base::FileRead FakeSystem::read_file(std::string_view path, std::size_t limit) {
  reads.emplace_back(path);
  auto file = files.find(std::string(path));
  if (file == files.end()) return {};
  const std::string& content = file->second;
  size_t offset = 0;
  return base::read_bounded(
      [&](char* buffer, size_t room) -> long long {
        size_t n = std::min(room, content.size() - offset);
        content.copy(buffer, n, offset);
        offset += n;
        return static_cast<long long>(n);
      },
      content.size(), limit);
}

bool FakeSystem::program_exists(std::string_view path) {
  probes.emplace_back(path);
  std::string key(path);
  return files.contains(key) || failing_starts.contains(key);
}

std::string FakeSystem::environment(std::string_view name) {
  auto variable = variables.find(std::string(name));
  return variable == variables.end() ? "" : variable->second;
}

base::Status<base::SystemError> FakeSystem::start_process(std::string_view executable_path,
                                                          std::span<const std::string> arguments) {
  std::string key(executable_path);
  starts.push_back({key, {arguments.begin(), arguments.end()}});
  if (!files.contains(key) || failing_starts.contains(key))
    return base::SystemError{"CreateProcessW", "Nie mozna uruchomic."};
  return base::Done{};
}

base::Status<base::SystemError> FakeSystem::open_url(std::string_view url) {
  shell_calls.emplace_back(url);
  if (shell_refuses) return base::SystemError{"ShellExecuteW", "result 31"};
  return base::Done{};
}

void FakeSystem::message_box(std::string_view text, std::string_view caption) {
  notices.push_back({std::string(text), std::string(caption)});
}

}  // namespace testing_support
