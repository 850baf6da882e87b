// The notice as a desktop dialog, through the first dialog program the
// system has: zenity (GNOME and most others), kdialog (KDE), xmessage (any X
// server).
#pragma once

#include <string_view>

namespace platform::posix::linux {

// Shows `text` under `caption` and returns once the dialog is closed; false
// when no dialog program could be started.
bool show_dialog(std::string_view caption, std::string_view text);

}  // namespace platform::posix::linux
