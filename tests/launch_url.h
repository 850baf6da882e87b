// The launch URL, or the failure text, for an address file's content or for
// what reading the file gave: the tests and fuzzing check both steps at once.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "address/target.h"

namespace testing_support {

inline base::Result<std::string> launch_url(base::Result<address::Url> server) {
  if (server.failed()) return base::Failure{server.failure_text()};
  return address::launch_url_for(std::move(server).value());
}

inline base::Result<std::string> launch_url(std::string_view content) {
  return launch_url(address::server_root(content));
}

}  // namespace testing_support
