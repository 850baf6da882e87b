// The launch URL, or the failure text, that address::target gives for the
// file at a path, or for a file holding `content` (the tests and fuzzing that
// look at the content alone).
#pragma once

#include <string>
#include <string_view>

#include "address/target.h"
#include "tests/fake_system.h"

namespace testing_support {

inline base::Result<std::string> launch_url(platform::System& system, std::string_view path) {
  base::Result<address::Target> target = address::target(system, path);
  if (target.failed()) return base::Failure{target.failure_text()};
  return std::move(target).value().url;
}

inline base::Result<std::string> launch_url(std::string_view content) {
  FakeSystem system;
  system.files["server_address.txt"] = std::string(content);
  return launch_url(system, "server_address.txt");
}

}  // namespace testing_support
