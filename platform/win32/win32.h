// The one place that includes windows.h, and the helpers every Win32 file of
// the platform layer shares. Never included by the portable logic.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform::win32 {

// NUL-terminated UTF-16 for a W function; nothing when `text` holds a NUL.
std::optional<std::wstring> wide(std::string_view text);
std::string narrow(std::wstring_view text);

// The owner of a handle: closes it when it goes. Null stands for none, so a
// handle that reports failure as INVALID_HANDLE_VALUE goes through
// owned_file.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A handle from CreateFileW, owned; null when it failed.
inline Handle owned_file(HANDLE handle) {
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Windows' own text for an error code, in the user's language.
std::string error_text(DWORD code);

// The failure of `call`, in Windows' own words for `code` (by default the
// thread's last error), for a trace that must say which call it was.
base::SystemError failed(std::string_view call, DWORD code = GetLastError());

// Binds `name` from a DLL in the system folder only, at the moment of the
// call, so that the DLL stays out of the import table and a copy planted
// beside the executable is never loaded. Null when it cannot be bound.
FARPROC system_function(const wchar_t* dll, const char* name);

template <typename Function>
Function bind(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(system_function(dll, name)));
}

// The absolute path that Windows makes of `path` when it opens or starts it
// (trailing dots and spaces of elements dropped, and so on); nothing when it
// cannot, with the reason in GetLastError.
std::optional<std::wstring> full_path(std::string_view path);

}  // namespace platform::win32
