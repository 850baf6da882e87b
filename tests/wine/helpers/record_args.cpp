// Stands in for a browser and for the shell's http(s) handler: appends what
// it was started with to the file named by E2E_RECORD, then exits.
// Every text is written as hex of its UTF-8 form, one item a line. Of a
// std handle on the NUL device it also records whether it reads and writes.
// With E2E_HOLD set (runner.cpp) it then waits until that event is set.
#include <windows.h>

// These need windows.h first.
#include <shellapi.h>
#include <winternl.h>

#include <string>

namespace {

std::string hex_utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

const char* handle_kind(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_DISK:
      return "disk";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "unknown";
  }
}

// The system's name for what `handle` refers to, in hex as above, or "-":
// tells the NUL device from any other character device.
std::string object_name(HANDLE handle) {
  alignas(UNICODE_STRING) char buffer[4096];
  ULONG length = 0;
  if (NtQueryObject(handle, ObjectNameInformation, buffer, sizeof buffer, &length) != 0) return "-";
  auto* name = reinterpret_cast<UNICODE_STRING*>(buffer);
  if (name->Length == 0) return "-";
  return hex_utf8(std::wstring(name->Buffer, name->Length / sizeof(wchar_t)).c_str());
}

// What the NUL device behind `handle` lets its holder do: "r" when a read
// works and "w" when a write does, "-" for each that fails. Only the NUL
// device is tried, as it never blocks and keeps nothing; "--" for anything
// else.
std::string nul_access(HANDLE handle, const std::string& nul) {
  if (nul == "-" || object_name(handle) != nul) return "--";
  char byte = 0;
  DWORD count = 0;
  std::string out = ReadFile(handle, &byte, 1, &count, nullptr) ? "r" : "-";
  out += WriteFile(handle, &byte, 1, &count, nullptr) ? "w" : "-";
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::string record = "start\n";
  const wchar_t* line = GetCommandLineW();
  record += "line " + hex_utf8(line) + "\n";
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line, &count);
  for (int i = 0; i < count; ++i) record += "arg " + hex_utf8(args[i]) + "\n";
  wchar_t directory[4096];
  GetCurrentDirectoryW(4096, directory);
  record += "cwd " + hex_utf8(directory) + "\n";
  record += std::string("stdio ") + handle_kind(STD_INPUT_HANDLE) + " " +
            handle_kind(STD_OUTPUT_HANDLE) + " " + handle_kind(STD_ERROR_HANDLE) + "\n";
  record += "names " + object_name(GetStdHandle(STD_INPUT_HANDLE)) + " " +
            object_name(GetStdHandle(STD_OUTPUT_HANDLE)) + " " +
            object_name(GetStdHandle(STD_ERROR_HANDLE)) + "\n";
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  std::string nul_name = object_name(nul);
  record += "nul " + nul_name + "\n";
  CloseHandle(nul);
  record += "access " + nul_access(GetStdHandle(STD_INPUT_HANDLE), nul_name) + " " +
            nul_access(GetStdHandle(STD_OUTPUT_HANDLE), nul_name) + " " +
            nul_access(GetStdHandle(STD_ERROR_HANDLE), nul_name) + "\n";

  wchar_t path[4096];
  if (!GetEnvironmentVariableW(L"E2E_RECORD", path, 4096)) return 1;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);

  wchar_t hold[256];
  if (GetEnvironmentVariableW(L"E2E_HOLD", hold, 256)) {
    if (HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold)) WaitForSingleObject(event, 60000);
  }
  return 0;
}
