// Why an address file gives no launch URL, and what the player is told.
#pragma once

#include <string_view>

#include "base/identity.h"

namespace address {

enum class Fault {
  missing_file,     // no file there, or none that can be read
  invalid_address,  // not the root of an http(s) server, or too large to be one
  invalid_port,     // the root of a server, but at no port a browser can reach
};

// The notice the player reads for `fault`, word for word.
constexpr std::string_view notice_text(Fault fault) {
  switch (fault) {
    case Fault::missing_file:
      return LAUNCHER_NOTICE_MISSING_FILE;
    case Fault::invalid_address:
      return LAUNCHER_NOTICE_INVALID_ADDRESS;
    case Fault::invalid_port:
      return LAUNCHER_NOTICE_INVALID_PORT;
  }
  return LAUNCHER_NOTICE_INVALID_ADDRESS;
}

}  // namespace address
