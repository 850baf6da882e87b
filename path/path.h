// Path arithmetic in either system's conventions, as pure text functions: no
// file system calls, so the rules of both can be tested anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/os.h"
#include "path/posix_path.h"
#include "path/windows_path.h"

namespace path {

enum class Style { windows, posix };

// The style of the paths a system uses.
constexpr Style style_of(base::Os os) {
  return os == base::Os::windows ? Style::windows : Style::posix;
}

// The functions below choose their rules inline, so that where the style is
// a constant (in a launcher, always its own system's) the other system's
// rules are never referenced and drop out of the binary.

// The path without its last element (see windows_path.h, posix_path.h): a
// root stays a root, and a bare name's folder is ".".
inline std::string directory_of(std::string_view path, Style style) {
  return style == Style::posix ? posix::directory_of(path) : windows::directory_of(path);
}
// `directory` and `relative` joined by one separator. `relative` may use '/'.
// An empty `directory` is no folder: `relative` comes back as it is, in either
// style (a Windows "\" would root it on the current drive).
inline std::string join(std::string_view directory, std::string_view relative, Style style) {
  return style == Style::posix ? posix::join(directory, relative)
                               : windows::join(directory, relative);
}
// Whether `path` names the same place from any working directory.
inline bool is_absolute(std::string_view path, Style style) {
  return style == Style::posix ? posix::is_absolute(path) : windows::is_absolute(path);
}

// `name` in each folder of a PATH-style list (';' or ':' between folders),
// in order. Empty and relative entries are skipped: they would mean the
// working directory, which for a launcher started from a file manager is
// anybody's download folder.
template <Style style>
std::vector<std::string> on_path(std::string_view list, std::string_view name) {
  const char separator = style == Style::posix ? ':' : ';';
  std::vector<std::string> out;
  while (true) {
    std::size_t end = list.find(separator);
    std::string_view folder = list.substr(0, end);
    if (is_absolute(folder, style)) out.push_back(join(folder, name, style));
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return out;
}

// The same, with the style chosen at run time.
inline std::vector<std::string> on_path(std::string_view list, std::string_view name, Style style) {
  return style == Style::posix ? on_path<Style::posix>(list, name)
                               : on_path<Style::windows>(list, name);
}

}  // namespace path
