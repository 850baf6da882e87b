#include "path/path.h"

#include "path/posix_path.h"
#include "path/windows_path.h"

namespace path {
namespace {

// The Windows exe meets nothing but Windows paths, so its build leaves the
// POSIX rules out (about 1 KB). Other builds carry both: their tests run the
// Windows launch sequence on a fake.
#ifdef _WIN32
constexpr bool kPosixRules = false;
#else
constexpr bool kPosixRules = true;
#endif

bool posix_style(Style style) { return kPosixRules && style == Style::posix; }

}  // namespace

std::string directory_of(std::string_view path, Style style) {
  return posix_style(style) ? posix::directory_of(path) : windows::directory_of(path);
}

std::string join(std::string_view directory, std::string_view relative, Style style) {
  return posix_style(style) ? posix::join(directory, relative) : windows::join(directory, relative);
}

bool is_absolute(std::string_view path, Style style) {
  return posix_style(style) ? posix::is_absolute(path) : windows::is_absolute(path);
}

std::vector<std::string> on_path(std::string_view list, std::string_view name, Style style) {
  const char separator = posix_style(style) ? ':' : ';';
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
