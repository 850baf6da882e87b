#include "tools/browser_host/loopback.h"

#include <algorithm>

#include "text/ascii.h"

namespace browser_host {

bool only_this_machine(std::string_view written) {
  // Host::written gives an IPv4 address in dotted decimal; a domain such as
  // 127.example.com merely starts alike.
  bool ipv4 = std::all_of(written.begin(), written.end(), [](char c) {
    return c == '.' || text::is_digit(static_cast<unsigned char>(c));
  });
  // ::ffff:127.x.x.x is written [::ffff:7fxx:xxxx], its group in four digits.
  bool mapped = written.starts_with("[::ffff:7f") && written.find(':', 8) == 12;
  if ((ipv4 && written.starts_with("127.")) || written == "[::1]" || mapped) return true;
  if (written.ends_with('.')) written.remove_suffix(1);
  return written == "localhost" || written.ends_with(".localhost");
}

}  // namespace browser_host
