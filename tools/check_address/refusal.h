// Why the launcher refuses an address, in English for the operator, and an
// address it would take instead. The rule broken, and with it the player's
// notice, is address::examine's alone; this only puts it into words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "address/check.h"

namespace check_address {

// A clause naming the part of the address in `content` (an address file's
// content) that breaks `rule`: "it has a path, '/game'". User info is never
// quoted: it may hold a password.
std::string reason(std::string_view content, address::Rule rule);

// The address the operator most likely meant, when there is one that the
// launcher takes: the server's root of an address with more than a root, or
// the address with its scheme mended.
std::optional<std::string> suggestion(std::string_view content, address::Rule rule);

// The line that offers that address to the operator: "the launcher needs the
// server's root: https://gra.example", or "perhaps you meant ...".
std::optional<std::string> hint(std::string_view content, address::Rule rule);

}  // namespace check_address
