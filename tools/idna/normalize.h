// Normalization Form C (UAX #15), which UTS #46 applies after mapping and
// asks every label to be in.
#pragma once

#include <string>
#include <string_view>

namespace idna {

std::u32string nfc(std::u32string_view text);

}  // namespace idna
