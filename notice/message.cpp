#include "notice/message.h"

namespace notice {
namespace {

constexpr std::string_view kCaption = "Morvek 181.5 KT57";
constexpr unsigned kIconError = 0x10;  // MB_ICONERROR with a lone OK button

}  // namespace

void message(platform::System& system, std::string_view text) {
  system.message_box(text, kCaption, kIconError);
}

}  // namespace notice
