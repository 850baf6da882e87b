// Checks an address file with the launcher's own code, so that packaging
// refuses exactly what the launcher would refuse.
//   check_address FILE             prints the launch URL, or the launcher's
//                                  notice text on stderr and exits 1.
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

#include "address/fault.h"
#include "address/target.h"
#include "platform/system.h"
#include "tools/browser_host/browser_host.h"

constexpr char kUsage[] = "usage: check_address [--browser] FILE\n";

// The notice the launcher shows for `fault`, as the operator is told of it.
const char* notice_name(address::Fault fault) {
  switch (fault) {
    case address::Fault::missing_file:
      return "missing address file";
    case address::Fault::invalid_address:
      return "invalid address";
    case address::Fault::invalid_port:
      return "invalid port";
  }
  return "invalid address";
}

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
  base::Result<address::Target, address::Fault> target =
      address::target(platform::native(), argv[argc - 1]);
  if (target.failed()) {
    if (browser) {
      std::fprintf(stderr, "the launcher would refuse this address with its %s notice: ",
                   notice_name(target.error()));
    }
    std::string text(address::notice_text(target.error()));
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }
  if (browser) {
    // The host as typed, so that a reason can quote it; the browser gets it
    // percent-escaped in the launch URL, which reads the same.
    base::Result<browser_host::Host, browser_host::Fault> host =
        browser_host::parse(target.value().host);
    if (host.failed()) {
      std::fprintf(stderr, "browsers would reject this address: %s\n",
                   browser_host::reason(host.error()).c_str());
      return 1;
    }
    for (const browser_host::Unsure& unsure : host.value().unsure)
      std::fprintf(stderr, "warning: some browsers may reject this address: %s\n",
                   unsure.why.c_str());
  }
  std::printf("%s\n", target.value().url.c_str());
  return 0;
}
