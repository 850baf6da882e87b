// Why browsers refuse a host: a kind, what its reason quotes, and that
// reason in English for the operator.
#pragma once

#include <string>

#include "tools/browser_host/character_fault.h"

namespace browser_host {

enum class FaultKind {
  not_utf8,                  // not UTF-8 once percent-decoded
  character,                 // holds `character`
  unclosed_bracket,          // opens a bracket it does not close
  ipv_future,                // an IPvFuture literal, `quoted` inside its brackets
  not_ipv6,                  // brackets around `quoted`, which is no IPv6 address
  ipv4_too_many_parts,       // ends in a number, so IPv4, but: more than four parts
  ipv4_empty_part,           // an empty part
  ipv4_not_a_number,         // a part, `quoted`, that is no number
  ipv4_part_over_255,        // a part before the last over 255
  ipv4_last_part_too_big,    // a last part too big for the bytes left
  ace_not_ascii,             // an xn-- label, `quoted`, that is not ASCII
  ace_not_punycode,          // one that is not valid Punycode
  ace_decodes_to_character,  // one that decodes to `character`
  ace_not_as_idna_writes,    // one that decodes to text IDNA would not encode so
  leading_mark,              // a label starting with the combining mark `code_point`
  joiner,                    // the joiner `code_point` where none may stand
  bidi,                      // breaks the rules for right-to-left text (RFC 5893)
  label_breaks_idna,         // a label, `quoted`, that IDNA refuses for another reason
  idna_refuses,              // IDNA refuses it, no label named
  empty,                     // nothing left once ignorable characters are dropped
  forbidden_once_mapped,     // IDNA maps it to text holding the forbidden `code_point`
};

struct Fault {
  FaultKind kind = FaultKind::not_utf8;
  std::string quoted{};        // a label, an IPv4 part, or the inside of the brackets
  char32_t code_point = 0;     // leading_mark, joiner, forbidden_once_mapped
  CharacterFault character{};  // character, ace_decodes_to_character
  std::string escapes{};       // character: the escapes it was written as, if it was
  // The wide percent signs that Chrome and Edge read as '%' starting an
  // escape on the way to this fault, the first one read first.
  std::u32string percent_signs{};
};

// The reason, an English clause: "the host holds U+0085, a control character".
std::string reason(const Fault& fault);

}  // namespace browser_host
