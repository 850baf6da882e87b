// The launch URL from an address file's content, through the same two steps
// as the launcher's own target(): for the tests and fuzzing, which hold the
// content rather than a file.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "address/target.h"

namespace testing_support {

inline platform::Result<std::string> launch_url(std::string_view content) {
  platform::Result<address::Url> server = address::server_root(content);
  if (server.failed()) return platform::Failure{server.failure_text()};
  return address::launch_url_for(std::move(server).value());
}

}  // namespace testing_support
