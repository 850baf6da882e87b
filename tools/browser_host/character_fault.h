// Why browsers refuse a host for one of its characters, wherever it stands.
#pragma once

#include <optional>
#include <string>

namespace browser_host {

enum class CharacterKind {
  forbidden,          // one the URL Standard forbids in a host, a space among them
  noncharacter,       // disallowed by IDNA, as each kind down to `disallowed` is
  replacement,        // U+FFFD, what a decoder writes for bytes it cannot read
  control,            // a control character
  private_use,        // a private-use character
  unassigned,         // unassigned in the tables' Unicode version
  disallowed,         // for none of the reasons above
  white_space,        // mapped by IDNA to a space
  read_as_forbidden,  // mapped by IDNA to text holding a forbidden code point
};

struct CharacterFault {
  CharacterKind kind = CharacterKind::forbidden;
  char32_t code_point = 0;
  // read_as_forbidden: the forbidden code point that IDNA maps it to, and
  // whether the mapping holds more than that one.
  char32_t read_as = 0;
  bool among_more = false;
};

// Why `c` is refused, if the IDNA table of Chrome's and Edge's Unicode
// disallows it or maps it to text holding a code point the URL Standard
// forbids in a host.
std::optional<CharacterFault> character_fault(char32_t c);

// The end of an English clause about the character: "U+0085, a control
// character".
std::string described(const CharacterFault& fault);

}  // namespace browser_host
