#include "path/path.h"

#include "path/posix_path.h"
#include "path/windows_path.h"

namespace path {

std::string directory_of(std::string_view path, Style style) {
  return style == Style::windows ? windows::directory_of(path) : posix::directory_of(path);
}

std::string join(std::string_view directory, std::string_view relative, Style style) {
  return style == Style::windows ? windows::join(directory, relative)
                                 : posix::join(directory, relative);
}

bool is_absolute(std::string_view path, Style style) {
  return style == Style::windows ? windows::is_absolute(path) : posix::is_absolute(path);
}

std::vector<std::string> on_path(std::string_view list, std::string_view name, Style style) {
  const char separator = style == Style::windows ? ';' : ':';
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

}  // namespace path
