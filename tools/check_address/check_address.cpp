// Checks an address file with the launcher's own code, so that packaging
// refuses exactly what the launcher would refuse.
//   check_address FILE             prints the launch URL, or the launcher's
//                                  notice text on stderr and exits 1.
//   check_address --browser FILE   the same, but a refusal is told in
//                                  English: the notice it gives, the part of
//                                  the address at fault, and on a second line
//                                  ("hint: ...") an address that would be
//                                  taken, if there is one. It also refuses
//                                  (exit 1) a host that browsers would not
//                                  open, saying why; a host that Chrome and
//                                  Edge open and others refuse passes with a
//                                  warning on stderr, as does one that only
//                                  this machine can reach.
#include <cstdio>
#include <string>
#include <string_view>

#include "address/check.h"
#include "address/fault.h"
#include "address/target.h"
#include "platform/system.h"
#include "tools/browser_host/browser_host.h"
#include "tools/browser_host/loopback.h"
#include "tools/check_address/refusal.h"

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

// Why the launcher refuses the file at `path`, for the operator: the
// notice's name and text, the reason, and a hint line if there is one. The
// fault is the launcher's own (address::target); the rule behind it comes
// from the same check (address::examine), which gives that fault.
void explain_refusal(platform::System& system, const char* path, address::Fault fault) {
  std::string notice(address::notice_text(fault));
  std::fprintf(stderr, "the launcher would refuse this address with its %s notice, \"%s\": ",
               notice_name(fault), notice.c_str());
  base::FileRead file = system.read_file(path, address::kMaxFileSize);
  if (fault == address::Fault::missing_file ||
      file.outcome == base::FileRead::Outcome::unreadable) {
    std::fprintf(stderr, "%s cannot be read\n", path);
    return;
  }
  if (file.outcome == base::FileRead::Outcome::too_large) {
    std::fputs("the file is larger than any address\n", stderr);
    return;
  }
  base::Result<address::Target, address::Rule> examined = address::examine(file.bytes.view());
  address::Rule rule = examined.failed() ? examined.error() : address::Rule::syntax;
  std::fprintf(stderr, "%s\n", check_address::reason(file.bytes.view(), rule).c_str());
  if (std::optional<std::string> hint = check_address::hint(file.bytes.view(), rule))
    std::fprintf(stderr, "hint: %s\n", hint->c_str());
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
  platform::System& system = platform::native();
  base::Result<address::Target, address::Fault> target = address::target(system, argv[argc - 1]);
  if (target.failed()) {
    if (browser) {
      explain_refusal(system, argv[argc - 1], target.error());
    } else {
      std::string text(address::notice_text(target.error()));
      std::fprintf(stderr, "%s\n", text.c_str());
    }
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
    if (browser_host::only_this_machine(host.value().written))
      std::fprintf(stderr,
                   "warning: only this machine can reach %s, so players cannot: "
                   "a package for testing\n",
                   host.value().written.c_str());
  }
  std::printf("%s\n", target.value().url.c_str());
  return 0;
}
