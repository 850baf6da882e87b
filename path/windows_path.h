// Windows path arithmetic as pure text functions, so that it can be tested
// anywhere. Both '/' and '\' count as separators; results use '\'.
#pragma once

#include <string>
#include <string_view>

namespace path::windows {

// Drops empty and "." elements and a separator at the end, resolves ".."
// lexically and keeps the root (drive, UNC share, \\?\ prefix) intact.
std::string clean(std::string_view path);

// Whether `path` names one place whatever the current drive and folder are:
// a drive with a separator ("C:\x"), a UNC share or a \\?\ path. "C:x" and
// "\x" depend on the current folder or drive.
bool is_absolute(std::string_view path);

// `directory` and `relative` joined by one separator, then cleaned. An empty
// `directory` adds nothing: "\a" would be rooted on the current drive.
std::string join(std::string_view directory, std::string_view relative);

// The cleaned path without its last element; a root stays a root.
std::string directory_of(std::string_view path);

// The \\?\ form of an absolute path, so that Win32 file calls accept it
// beyond 260 characters. Relative paths come back cleaned but unchanged.
std::string extended(std::string_view path);

}  // namespace path::windows
