// POSIX path arithmetic as pure text functions: no file system calls, and no
// std::filesystem, whose weight would be most of a static launcher.
#pragma once

#include <string>
#include <string_view>

namespace path::posix {

// The path without its last element and the separators before it; a root
// stays a root, and a bare name's folder is the current one (".").
std::string directory_of(std::string_view path);

// `directory` and `relative` joined by one separator. Nothing else is
// changed: ".." stays, since resolving it as text would be wrong across
// symbolic links.
std::string join(std::string_view directory, std::string_view relative);

bool is_absolute(std::string_view path);

}  // namespace path::posix
