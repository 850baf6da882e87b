// The UTF-8 encoder under its former name, for tools/idna_subset.cpp alone;
// it goes when that file moves to the text layer.
#pragma once

#include <string>

#include "text/utf8.h"

namespace platform::utf16 {

inline void append_utf8(char32_t code_point, std::string& out) {
  text::utf8::append(code_point, out);
}

}  // namespace platform::utf16
