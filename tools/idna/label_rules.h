// The rules UTS #46 checks on a label beyond each character's status.
#pragma once

#include <string_view>

namespace idna {

// RFC 5892's contextual rules for U+200C and U+200D (CheckJoiners).
bool joiners_allowed(std::u32string_view label);

// Whether the label holds a right-to-left character: its domain is then
// checked by the rules for right-to-left text.
bool right_to_left(std::u32string_view label);

// RFC 5893's six conditions (CheckBidi), for a label of such a domain.
bool bidi_allowed(std::u32string_view label);

}  // namespace idna
