#include "launcher/notice.h"

#include <string>

#include "base/identity.h"

namespace launcher {

void message(platform::System& system, std::string_view text) {
  system.trace("notice: " + std::string(text));
  system.message_box(text, LAUNCHER_CAPTION);
}

}  // namespace launcher
