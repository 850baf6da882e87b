// The address check itself: an address file's content in, the launch URL out.
// It reads no file and asks no system anything, so tests and fuzzing call it
// with a text alone.
#pragma once

#include <string>
#include <string_view>

#include "address/fault.h"
#include "base/result.h"

namespace address {

// What the launcher makes of an address file.
struct Target {
  std::string url;   // the launch URL: the server root with the launcher's query
  std::string host;  // the server's host as the file writes it, for the operator's check
};

// The target that an address file holding `content` names: a BOM and white
// space around it are dropped, and what is left must be the root of an
// http(s) server. Fails with invalid_address or invalid_port.
base::Result<Target, Fault> check(std::string_view content);

}  // namespace address
