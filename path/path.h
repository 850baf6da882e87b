// Path arithmetic in either system's conventions, as pure text functions: no
// file system calls, so the rules of both can be tested anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/os.h"

namespace path {

// A shipped launcher meets only its own system's paths, so its build knows
// only that system's rules and cannot name the other style; the tests' and
// fuzzers' builds, which run both systems' launch sequence, know both.
#if !defined(LAUNCHER_NATIVE_PATHS_ONLY)
enum class Style { windows, posix };
#elif defined(_WIN32)
enum class Style { windows };
#else
enum class Style { posix };
#endif

// The style of the paths a system uses.
constexpr Style style_of([[maybe_unused]] base::Os os) {
#if !defined(LAUNCHER_NATIVE_PATHS_ONLY)
  return os == base::Os::windows ? Style::windows : Style::posix;
#else
  return Style{};  // the one style there is
#endif
}

// The path without its last element (see windows_path.h, posix_path.h): a
// root stays a root, and a bare name's folder is ".".
std::string directory_of(std::string_view path, Style style);
// `directory` and `relative` joined by one separator. `relative` may use '/'.
// An empty `directory` is no folder: `relative` comes back as it is, in either
// style (a Windows "\" would root it on the current drive).
std::string join(std::string_view directory, std::string_view relative, Style style);
// Whether `path` names the same place from any working directory.
bool is_absolute(std::string_view path, Style style);

// `name` in each folder of a PATH-style list (';' or ':' between folders),
// in order. Empty and relative entries are skipped: they would mean the
// working directory, which for a launcher started from a file manager is
// anybody's download folder.
std::vector<std::string> on_path(std::string_view list, std::string_view name, Style style);

}  // namespace path
