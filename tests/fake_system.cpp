#include "tests/fake_system.h"

#include "platform/windows_path.h"

namespace testing_support {

platform::Result<std::string> FakeSystem::executable_path() {
  if (executable_failure) return platform::Failure{*executable_failure};
  return executable;
}

std::string FakeSystem::directory_of(std::string_view path) {
  return platform::windows_path::directory_of(path);
}

std::string FakeSystem::join(std::string_view directory, std::string_view relative) {
  return platform::windows_path::join(directory, relative);
}

std::optional<std::string> FakeSystem::read_file(std::string_view path) {
  reads.emplace_back(path);
  auto file = files.find(std::string(path));
  if (file == files.end()) return std::nullopt;
  return file->second;
}

bool FakeSystem::exists(std::string_view path) {
  probes.emplace_back(path);
  std::string key(path);
  return files.contains(key) || folders.contains(key) || failing_starts.contains(key);
}

std::string FakeSystem::environment(std::string_view name) {
  auto variable = variables.find(std::string(name));
  return variable == variables.end() ? "" : variable->second;
}

bool FakeSystem::start_process(std::string_view executable_path,
                               std::span<const std::string> arguments) {
  std::string key(executable_path);
  starts.push_back({key, {arguments.begin(), arguments.end()}});
  return files.contains(key) && !failing_starts.contains(key);
}

std::uintptr_t FakeSystem::shell_execute(std::string_view operation, std::string_view file) {
  shell_calls.emplace_back(operation, file);
  return shell_result;
}

void FakeSystem::message_box(std::string_view text, std::string_view caption, unsigned type) {
  notices.push_back({std::string(text), std::string(caption), type});
}

}  // namespace testing_support
