#include "platform/win32/win32.h"

#include "platform/win32/dll_search.h"
#include "text/utf16.h"

namespace platform::win32 {

std::optional<std::wstring> wide(std::string_view text) {
  std::optional<std::u16string> units = text::utf16::from_utf8(text);
  if (!units) return std::nullopt;
  return std::wstring(units->begin(), units->end());
}

std::string narrow(std::wstring_view text) {
  return text::utf16::to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string error_text(DWORD code) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ')) {
    --length;
  }
  if (length == 0) return "Windows error " + std::to_string(code);
  return narrow(std::wstring_view(buffer, length));
}

base::SystemError failed(std::string_view call, DWORD code) { return {call, error_text(code)}; }

std::optional<std::wstring> full_path(std::string_view path) {
  std::optional<std::wstring> name = wide(path);
  if (!name) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  std::wstring full;
  DWORD needed = GetFullPathNameW(name->c_str(), 0, nullptr, nullptr);
  while (needed > full.size()) {
    full.resize(needed);
    needed = GetFullPathNameW(name->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (needed == 0) return std::nullopt;
  full.resize(needed);
  return full;
}

FARPROC system_function(const wchar_t* dll, const char* name) {
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? GetProcAddress(module, name) : nullptr;
}

bool load_libraries_from_system_folder_only() {
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}

}  // namespace platform::win32
