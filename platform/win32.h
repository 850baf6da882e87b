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
// After windows.h, for COINIT_* only: ole32 itself is bound at run time.
#include <objbase.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform::win32 {

// NUL-terminated UTF-16 for a W function; nothing when `text` holds a NUL.
std::optional<std::wstring> wide(std::string_view text);
std::string narrow(std::wstring_view text);

// Windows' own text for an error code, in the user's language.
std::string error_text(DWORD code);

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

// Starts `executable` with its arguments quoted into one command line; std
// streams on NUL, no other handle inherited, not waited for. A command line
// that Windows would cut short is a failure.
Status start_detached(const std::string& executable, std::span<const std::string> arguments);

}  // namespace platform::win32
