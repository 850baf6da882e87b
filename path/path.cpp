#include "path/path.h"

#include "path/posix_path.h"
#include "path/windows_path.h"

namespace path {
namespace {

// A shipped launcher meets only its own system's paths, so its build leaves
// the other system's rules out (about 1 KB of the exe, 2 KB of the Linux
// launcher). Builds with the tests carry both: they run each system's launch
// sequence on a fake.
#if !defined(LAUNCHER_NATIVE_PATHS_ONLY)
constexpr bool kWindowsRules = true, kPosixRules = true;
#elif defined(_WIN32)
constexpr bool kWindowsRules = true, kPosixRules = false;
#else
constexpr bool kWindowsRules = false, kPosixRules = true;
#endif

bool posix_style(Style style) { return !kWindowsRules || (kPosixRules && style == Style::posix); }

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
