#include "path/posix_path.h"

namespace path::posix {
namespace {

// `path` without separators at its end, except a root's own.
std::string_view trim_end(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

}  // namespace

std::string directory_of(std::string_view path) {
  path = trim_end(path);
  std::size_t last = path.rfind('/');
  if (last == std::string_view::npos) return ".";  // the current folder, as on Windows
  return std::string(trim_end(path.substr(0, last + 1)));
}

std::string join(std::string_view directory, std::string_view relative) {
  if (directory.empty()) return std::string(relative);
  std::string out(trim_end(directory));
  if (!out.ends_with('/')) out += '/';
  out += relative;
  return out;
}

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

}  // namespace path::posix
