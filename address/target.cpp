#include "address/target.h"

namespace address {

base::Result<Target, Fault> target(platform::System& system, std::string_view path) {
  base::FileRead file = system.read_file(path, kMaxFileSize);
  switch (file.outcome) {
    case base::FileRead::Outcome::unreadable:
      return Fault::missing_file;
    case base::FileRead::Outcome::too_large:
      return Fault::invalid_address;
    case base::FileRead::Outcome::read:
      break;
  }
  return check(file.bytes.view());
}

}  // namespace address
