// Checks an address file with the launcher's own code, so that packaging
// refuses exactly what the launcher would refuse.
//   check_address FILE   prints the launch URL, or the launcher's failure
//                        text on stderr and exits 1.
#include <cstdio>

#include "address/target.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_address FILE\n");
    return 2;
  }
  platform::Result<std::string> url = address::target(platform::native(), argv[1]);
  if (url.failed()) {
    std::fprintf(stderr, "%s\n", url.failure_text().c_str());
    return 1;
  }
  std::printf("%s\n", url.value().c_str());
  return 0;
}
