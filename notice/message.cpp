#include "notice/message.h"

#include "identity.h"

namespace notice {
namespace {

constexpr std::string_view kCaption = LAUNCHER_CAPTION;
constexpr unsigned kIconError = 0x10;  // MB_ICONERROR with a lone OK button

}  // namespace

void message(platform::System& system, std::string_view text) {
  system.trace("notice: " + std::string(text));
  system.message_box(text, kCaption, kIconError);
}

}  // namespace notice
