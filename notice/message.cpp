#include "notice/message.h"

#include "base/identity.h"

namespace notice {
namespace {

constexpr std::string_view kCaption = LAUNCHER_CAPTION;

}  // namespace

void message(platform::System& system, std::string_view text) {
  system.trace("notice: " + std::string(text));
  system.message_box(text, kCaption);
}

}  // namespace notice
