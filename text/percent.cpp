#include "text/percent.h"

namespace text::percent {

std::string decode(std::string_view text) {
  std::string out;
  while (!text.empty()) out += static_cast<char>(take(text).value);
  return out;
}

}  // namespace text::percent
