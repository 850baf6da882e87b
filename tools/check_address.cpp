// Checks an address file with the launcher's own code, so that packaging
// refuses exactly what the launcher would refuse.
//   check_address FILE             prints the launch URL, or the launcher's
//                                  failure text on stderr and exits 1.
//                                  With --browser, that text comes after an
//                                  English line part naming the notice.
//   check_address --browser FILE   the same, and also refuses (on stderr,
//                                  exit 1) a host that browsers would not
//                                  open, saying why in English; a host that
//                                  Chrome and Edge open and others refuse
//                                  passes with a warning on stderr.
#include <cstdio>
#include <string>
#include <string_view>

#include "address/target.h"
#include "base/identity.h"
#include "platform/system.h"
#include "tools/browser_host.h"

constexpr char kUsage[] = "usage: check_address [--browser] FILE\n";

int main(int argc, char** argv) {
  std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "-h" || first == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  bool browser = argc == 3 && first == "--browser";
  // An option is never read as the file's name: name such a file ./-x.
  if ((argc != 2 && !browser) || argv[argc - 1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  base::Result<address::Target> target = address::target(platform::native(), argv[argc - 1]);
  if (target.failed()) {
    const std::string& text = target.failure_text();
    if (browser) {
      const char* notice = text == LAUNCHER_NOTICE_MISSING_FILE   ? "missing address file"
                           : text == LAUNCHER_NOTICE_INVALID_PORT ? "invalid port"
                                                                  : "invalid address";
      std::fprintf(stderr, "the launcher would refuse this address with its %s notice: ", notice);
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }
  if (browser) {
    // The host as typed, so that a reason can quote it; the browser gets it
    // percent-escaped in the launch URL, which reads the same.
    base::Result<browser_host::Host> host = browser_host::parse(target.value().host);
    if (host.failed()) {
      std::fprintf(stderr, "browsers would reject this address: %s\n", host.failure_text().c_str());
      return 1;
    }
    for (const browser_host::Unsure& unsure : host.value().unsure)
      std::fprintf(stderr, "warning: some browsers may reject this address: %s\n",
                   unsure.why.c_str());
  }
  std::printf("%s\n", target.value().url.c_str());
  return 0;
}
