#include "platform/posix/dialog_linux.h"

#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/posix/descriptor.h"
#include "platform/posix/process.h"

namespace platform::posix::linux {
namespace {

// Caption and text go over as data: zenity is told not to read markup,
// kdialog takes plain text (no '<' can reach it from a checked URL, and our
// own texts hold none), and xmessage reads the text from stdin, where no
// word of it can be taken for an option.
std::vector<std::string> command(std::string_view tool, const std::string& program,
                                 std::string_view caption, std::string_view text) {
  const std::string title(caption);
  const std::string body(text);
  if (tool == "zenity") {
    return {program, "--error", "--no-markup", "--title=" + title, "--text=" + body};
  }
  if (tool == "kdialog") return {program, "--title", title, "--error", body};
  return {program, "-title", title, "-center", "-buttons", "OK:0", "-default", "OK", "-file", "-"};
}

// Gives the text to xmessage's stdin. A socket rather than a pipe: send()
// can be told not to raise SIGPIPE should the dialog end before reading.
bool show_through_stdin(const std::vector<std::string>& argv, std::string_view text) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  posix::Descriptor ours(ends[0]), theirs(ends[1]);
  posix::Spawned dialog = posix::spawn(argv, false, theirs.get());
  theirs.reset();
  if (dialog.error != 0) return false;
  while (!text.empty()) {
    ssize_t sent = send(ours.get(), text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  ours.reset();  // the end of the text: xmessage reads up to here
  posix::wait_exit(dialog.pid);
  return true;
}

}  // namespace

bool show_dialog(std::string_view caption, std::string_view text) {
  for (std::string_view tool : {"zenity", "kdialog", "xmessage"}) {
    for (const std::string& program : posix::programs_on_path(tool)) {
      std::vector<std::string> argv = command(tool, program, caption, text);
      if (tool == "xmessage") {
        if (show_through_stdin(argv, text)) return true;
        continue;
      }
      posix::Spawned dialog = posix::spawn(argv, false);
      if (dialog.error != 0) continue;  // e.g. a broken install: try the next
      posix::wait_exit(dialog.pid);
      return true;
    }
  }
  return false;
}

}  // namespace platform::posix::linux
