#include "address/whitespace.h"

#include "text/ascii.h"

namespace address {
namespace {

// The UTF-8 forms of the White_Space characters beyond ASCII.
constexpr std::string_view kWideSpaces[] = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// Length of the white-space character at the front (or back) of `s`, or 0.
size_t space_at_front(std::string_view s) {
  if (!s.empty() && text::is_space(static_cast<unsigned char>(s.front()))) return 1;
  for (std::string_view space : kWideSpaces) {
    if (s.starts_with(space)) return space.size();
  }
  return 0;
}

size_t space_at_back(std::string_view s) {
  if (!s.empty() && text::is_space(static_cast<unsigned char>(s.back()))) return 1;
  for (std::string_view space : kWideSpaces) {
    if (s.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view strip_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  // ASCII runs go in a tight loop first: a padded file may hold megabytes.
  while (true) {
    size_t i = 0;
    while (i < text.size() && text::is_space(static_cast<unsigned char>(text[i]))) ++i;
    text.remove_prefix(i);
    size_t n = space_at_front(text);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (true) {
    size_t i = text.size();
    while (i > 0 && text::is_space(static_cast<unsigned char>(text[i - 1]))) --i;
    text = text.substr(0, i);
    size_t n = space_at_back(text);
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace address
