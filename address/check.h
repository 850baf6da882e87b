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

// The rule of a server's root that an address breaks, the first in this
// order: what the operator is told. The player is told only its fault.
enum class Rule {
  syntax,       // no URL at all: a character, escape or port RFC 3986 refuses
  scheme,       // no scheme, or one other than http and https
  host,         // no host: no "//" after the scheme, or nothing between it and the port
  host_length,  // a host of more than 255 characters
  user_info,    // an '@' in the authority
  query,        // a query that is not empty
  fragment,     // a fragment that is not empty
  path,         // a path other than "/"
  port,         // a port outside 1 to 65535, or of more than 255 digits
};

// What the player is told of an address that breaks `rule`.
constexpr Fault fault_of(Rule rule) {
  return rule == Rule::port ? Fault::invalid_port : Fault::invalid_address;
}

// The target that an address file holding `content` names: a BOM and white
// space around it are dropped, and what is left must be the root of an
// http(s) server. Fails with the first rule it breaks.
base::Result<Target, Rule> examine(std::string_view content);

// examine's verdict as the launcher acts on it: invalid_address or
// invalid_port.
base::Result<Target, Fault> check(std::string_view content);

}  // namespace address
