/*
 * Sorts a code point by why browsers refuse it in a host, and puts that finding into English.
 * character_fault judges ASCII by the forbidden set alone and the rest by IDNA status, looking
 * into mapped text for forbidden code points. described goes by the kind first and uses read_as
 * and among_more only for read_as_forbidden.
 */
#include "tools/browser_host/character_fault.h"

#include <algorithm>

#include "tools/browser_host/host_text.h"
#include "tools/idna/idna.h"

namespace browser_host {
namespace {

bool is_noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Noncharacters come first because their Unicode category is unassigned, so the switch would
// report U+FFFE as merely unassigned. Call this only for a code point IDNA disallows: the default
// answers disallowed for whatever else arrives.
CharacterKind disallowed_kind(char32_t c) {
  if (is_noncharacter(c)) return CharacterKind::noncharacter;
  // What a decoder writes for bytes it cannot read: UTS #46 never allows it.
  if (c == 0xFFFD) return CharacterKind::replacement;
  switch (idna::properties(c).category) {
    case idna::Category::kControl:
      return CharacterKind::control;
    case idna::Category::kPrivateUse:
      return CharacterKind::private_use;
    case idna::Category::kUnassigned:
      return CharacterKind::unassigned;
    default:
      return CharacterKind::disallowed;
  }
}

// describe would print a space as U+0020, so it is put in words here.
std::string forbidden_text(char32_t c) {
  return c == ' ' ? "a space" : "the forbidden character " + describe(c);
}

}  // namespace

std::optional<CharacterFault> character_fault(char32_t c) {
  if (c < 0x80) {
    if (!forbidden_in_domain(c)) return std::nullopt;
    return CharacterFault{.kind = CharacterKind::forbidden, .code_point = c};
  }
  idna::Mapping m = idna::mapping(c);
  if (m.status == idna::Status::kDisallowed)
    return CharacterFault{.kind = disallowed_kind(c), .code_point = c};
  if (m.status != idna::Status::kMapped) return std::nullopt;
  // The first forbidden code point in the mapping is the one reported. U+00A0 maps to a lone space
  // and becomes white_space, while U+00A8 maps to a space and a combining mark, so it becomes
  // read_as_forbidden with read_as a space and among_more true.
  auto forbidden = std::find_if(m.to.begin(), m.to.end(), forbidden_in_domain);
  if (forbidden == m.to.end()) return std::nullopt;
  if (m.to == U" ") return CharacterFault{.kind = CharacterKind::white_space, .code_point = c};
  return CharacterFault{.kind = CharacterKind::read_as_forbidden,
                        .code_point = c,
                        .read_as = *forbidden,
                        .among_more = m.to.size() > 1};
}

std::string described(const CharacterFault& fault) {
  char32_t c = fault.code_point;
  switch (fault.kind) {
    case CharacterKind::forbidden:
      return forbidden_text(c);
    case CharacterKind::noncharacter:
      return describe(c) + ", a noncharacter";
    case CharacterKind::replacement:
      return describe(c) + ", the replacement character, which IDNA never allows";
    case CharacterKind::control:
      return describe(c) + ", a control character";
    case CharacterKind::private_use:
      return describe(c) + ", a private-use character";
    case CharacterKind::unassigned:
      return describe(c) + ", which Unicode " + std::string(idna::unicode_version()) +
             " does not assign";
    case CharacterKind::disallowed:
      return named(c) + ", which the IDNA table of Unicode " +
             std::string(idna::unicode_version()) + ", that of Chrome and Edge, disallows";
    case CharacterKind::white_space:
      return describe(c) + ", a white-space character";
    case CharacterKind::read_as_forbidden:
      return describe(c) + ", which browsers read as " + (fault.among_more ? "text holding " : "") +
             forbidden_text(fault.read_as);
  }
  return describe(c);
}

}  // namespace browser_host
