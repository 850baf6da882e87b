#include "url/ip_literal.h"

#include <string>

#include "text/ascii.h"

namespace url {
namespace {

using text::is_hex;

bool is_dec_octet(std::string_view s) {
  if (s.empty() || s.size() > 3 || (s.size() > 1 && s[0] == '0')) return false;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

bool is_ipv4(std::string_view s) {
  for (int i = 0; i < 3; ++i) {
    size_t dot = s.find('.');
    if (dot == std::string_view::npos || !is_dec_octet(s.substr(0, dot))) return false;
    s.remove_prefix(dot + 1);
  }
  return is_dec_octet(s);
}

// Counts the 16-bit groups in a ':'-separated run, or -1 when malformed. The
// last group may be a dotted IPv4 address, worth two, where `ipv4_allowed`.
int count_groups(std::string_view s, bool ipv4_allowed) {
  if (s.empty()) return 0;
  int groups = 0;
  while (true) {
    size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    if (colon == std::string_view::npos) {
      if (ipv4_allowed && group.find('.') != std::string_view::npos)
        return is_ipv4(group) ? groups + 2 : -1;
    }
    if (group.empty() || group.size() > 4) return -1;
    for (char c : group) {
      if (!is_hex(c)) return -1;
    }
    ++groups;
    if (colon == std::string_view::npos) return groups;
    s.remove_prefix(colon + 1);
  }
}

bool is_ipv6(std::string_view s) {
  size_t gap = s.find("::");
  if (gap == std::string_view::npos) return count_groups(s, true) == 8;
  std::string_view before = s.substr(0, gap);
  std::string_view after = s.substr(gap + 2);
  if (after.find("::") != std::string_view::npos) return false;
  int head = count_groups(before, false);
  int tail = count_groups(after, true);
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

bool is_ipv_future(std::string_view s) {
  if (s.size() < 4 || text::to_lower(s[0]) != 'v') return false;
  size_t dot = s.find('.');
  if (dot == std::string_view::npos || dot < 2 || dot + 1 == s.size()) return false;
  for (char c : s.substr(1, dot - 1)) {
    if (!is_hex(c)) return false;
  }
  constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:";
  for (char c : s.substr(dot + 1)) {
    if (!text::is_alpha(c) && !text::is_digit(c) && kAllowed.find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

bool is_ip_literal(std::string_view inside) { return is_ipv6(inside) || is_ipv_future(inside); }

}  // namespace url
