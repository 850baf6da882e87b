// The product's platform: Win32 W functions only, so that folders with
// Polish letters and paths beyond 260 characters work.
#include "base/identity.h"
#include "base/read_bounded.h"
#include "path/windows_path.h"
#include "platform/system.h"
#include "platform/win32/process.h"
#include "platform/win32/shell_result.h"
#include "platform/win32/win32.h"
// After windows.h, for COINIT_* only: ole32 itself is bound at run time.
#include <objbase.h>

namespace platform::win32 {
namespace {

// A path in the \\?\ form that Win32 file calls take at any length.
std::optional<std::wstring> file_path(std::string_view path) {
  return wide(path::windows::extended(path));
}

class Win32System final : public System {
 public:
  base::Result<std::string, base::SystemError> executable_path() override {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
      DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return win32::failed("GetModuleFileNameW");
      if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
      if (buffer.size() >= 65536)
        return win32::failed("GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER);
      buffer.resize(buffer.size() * 2);  // truncated: try again with more room
    }
  }

  base::FileRead read_file(std::string_view path, std::size_t limit) override {
    std::optional<std::wstring> name = file_path(path);
    if (!name) return {};
    // Directories fail here: opening one needs FILE_FLAG_BACKUP_SEMANTICS.
    win32::Handle owner = win32::owned_file(CreateFileW(
        name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!owner) return {};
    HANDLE file = owner.get();
    LARGE_INTEGER size{};
    // Only a file on disk: a pipe or device could feed the run forever.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) return {};
    return base::read_bounded(
        [file](char* buffer, std::size_t room) -> long long {
          DWORD count = 0;
          return ReadFile(file, buffer, static_cast<DWORD>(room), &count, nullptr) ? count : -1;
        },
        static_cast<std::uint64_t>(size.QuadPart), limit);
  }

  bool program_exists(std::string_view path) override {
    std::optional<std::wstring> full = win32::full_path(path);
    if (!full) return false;
    std::optional<std::wstring> name = file_path(narrow(*full));
    return name && GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string environment(std::string_view name) override {
    std::optional<std::wstring> variable = wide(name);
    if (!variable) return {};
    std::wstring value;
    DWORD needed = GetEnvironmentVariableW(variable->c_str(), nullptr, 0);
    // The value may change between the calls; retry until it fits.
    while (needed > value.size()) {
      value.resize(needed);
      needed = GetEnvironmentVariableW(variable->c_str(), value.data(),
                                       static_cast<DWORD>(value.size()));
    }
    value.resize(needed);
    return narrow(value);
  }

  base::Status<base::SystemError> start_process(std::string_view executable,
                                                std::span<const std::string> arguments) override {
    // The same full path that program_exists judged: CreateProcessW would
    // otherwise resolve it by its own rules and could start another file.
    std::optional<std::wstring> full = win32::full_path(executable);
    if (!full) return win32::failed("GetFullPathNameW");
    return win32::start_detached(narrow(*full), arguments);
  }

  base::Status<base::SystemError> open_url(std::string_view url) override {
    using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    auto shell_execute = win32::bind<ShellExecuteFn>(L"shell32.dll", "ShellExecuteW");
    if (!shell_execute) {
      return base::SystemError{"ShellExecuteW", "cannot be bound"};  // the user still gets the URL
    }
    // The shell may hand the verb to COM-based extensions, which want COM set up.
    using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
    if (auto co_initialize = win32::bind<CoInitializeExFn>(L"ole32.dll", "CoInitializeEx")) {
      co_initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    }
    std::optional<std::wstring> target = wide(url);
    auto result = reinterpret_cast<std::uintptr_t>(shell_execute(
        nullptr, L"open", target ? target->c_str() : nullptr, nullptr, nullptr, SW_SHOWNORMAL));
    if (win32::shell_opened(result)) return base::Done{};
    // An error code is at most 32: written as a DWORD, like error_text's.
    return base::SystemError{"ShellExecuteW",
                             "result " + std::to_string(static_cast<DWORD>(result))};
  }

  void message_box(std::string_view text, std::string_view caption) override {
    using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    auto message_box = win32::bind<MessageBoxFn>(L"user32.dll", "MessageBoxW");
    if (!message_box) {
      trace("MessageBoxW cannot be bound");
      return;  // nothing is left that could tell the user
    }
    std::optional<std::wstring> body = wide(text);
    std::optional<std::wstring> title = wide(caption);
    message_box(nullptr, body ? body->c_str() : nullptr, title ? title->c_str() : nullptr,
                MB_ICONERROR);  // 0x10: the error icon with a lone OK button
  }

  // Read with a debugger or DebugView; costs nothing when none listens.
  void trace(std::string_view line) override {
    if (std::optional<std::wstring> text = wide(LAUNCHER_CAPTION ": " + std::string(line)))
      OutputDebugStringW(text->c_str());
  }
};

// Constant-initialised at namespace scope: no guard, no dynamic start-up.
constinit Win32System g_system;

}  // namespace
}  // namespace platform::win32

platform::System& platform::native() { return win32::g_system; }
