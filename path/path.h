// Path arithmetic in either system's conventions, as pure text functions: no
// file system calls, so the rules of both can be tested anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/os.h"

namespace path {

// A launcher's own build knows only its system's rules, which it applies
// whatever the style; the tests' builds know both.
enum class Style { windows, posix };

// The style of the paths a system uses.
constexpr Style style_of(platform::Os os) {
  return os == platform::Os::windows ? Style::windows : Style::posix;
}

// The path without its last element (see windows_path.h, posix_path.h): a
// root stays a root, and a bare name's folder is ".".
std::string directory_of(std::string_view path, Style style);
// `directory` and `relative` joined by one separator. `relative` may use '/'.
// The launcher joins only absolute folders; an empty one is no folder, and
// the styles differ there (POSIX gives `relative`, Windows roots it).
std::string join(std::string_view directory, std::string_view relative, Style style);
// Whether `path` names the same place from any working directory.
bool is_absolute(std::string_view path, Style style);

// `name` in each folder of a PATH-style list (';' or ':' between folders),
// in order. Empty and relative entries are skipped: they would mean the
// working directory, which for a launcher started from a file manager is
// anybody's download folder.
std::vector<std::string> on_path(std::string_view list, std::string_view name, Style style);

}  // namespace path
