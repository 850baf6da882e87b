// Runs the launcher's own start of a browser, start_detached, on the program
// E2E_PROGRAM with one argument of E2E_LENGTH letters (with E2E_NUL set, a
// NUL in their middle), and writes to the file E2E_REPORT what
// CreateProcessW was given and what came of it, a line each:
//   sizes PLAIN EXTENDED       STARTUPINFOW's and STARTUPINFOEXW's size
//   create CB INHERIT FLAGS    for each CreateProcessW call
//   started | failed TEXT
//   left TEXT                  Windows' text for the error the thread had
//                              before the start (a file not found)
//   too-long TEXT              Windows' text for a name too long
//   invalid TEXT               Windows' text for an invalid parameter
//   refused TEXT               Windows' text for the error E2E_FAIL gives
// With E2E_FAIL set, the call it names fails with "access denied", as when
// Windows runs short of what it needs: InitializeProcThreadAttributeList
// (given a list), UpdateProcThreadAttribute, or CreateFileW opening NUL for
// reading (CreateFileW-read) or writing (CreateFileW-write).
// Started through runner.exe, which waits for the browser too. The suite
// reaches here what the launcher never shows under Wine: a command line too
// long for Windows (Wine's paths are too short to make one) and the size the
// start-up structure claims (Wine reads the attribute list whatever it
// says). CreateProcessW is taken over at link time
// (--wrap=__imp_CreateProcessW) and passed on, and so are the calls before it.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/process.h"
#include "platform/win32/win32.h"

namespace {

std::string report;
std::wstring failing;  // E2E_FAIL

// Whether the call `name` is to fail, with the error E2E_FAIL gives.
bool fails(const wchar_t* name) {
  if (failing != name) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

std::wstring variable(const wchar_t* name) {
  wchar_t value[4096];
  DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

extern "C" {
extern void* __real___imp_CreateProcessW;

BOOL WINAPI recorded_create_process(LPCWSTR application, LPWSTR line,
                                    LPSECURITY_ATTRIBUTES process_security,
                                    LPSECURITY_ATTRIBUTES thread_security, BOOL inherit,
                                    DWORD flags, LPVOID environment, LPCWSTR directory,
                                    LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process) {
  char line_of_report[64];
  std::snprintf(line_of_report, sizeof line_of_report, "create %lu %d %lx\n", startup->cb, inherit,
                flags);
  report += line_of_report;
  return reinterpret_cast<decltype(&CreateProcessW)>(__real___imp_CreateProcessW)(
      application, line, process_security, thread_security, inherit, flags, environment, directory,
      startup, process);
}

void* __wrap___imp_CreateProcessW = reinterpret_cast<void*>(&recorded_create_process);

extern void* __real___imp_InitializeProcThreadAttributeList;
extern void* __real___imp_UpdateProcThreadAttribute;
extern void* __real___imp_CreateFileW;

// The first call, without a list, only asks for the size.
BOOL WINAPI failing_initialize(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags,
                               PSIZE_T size) {
  if (list && fails(L"InitializeProcThreadAttributeList")) return FALSE;
  return reinterpret_cast<decltype(&InitializeProcThreadAttributeList)>(
      __real___imp_InitializeProcThreadAttributeList)(list, count, flags, size);
}

BOOL WINAPI failing_update(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute,
                           PVOID value, SIZE_T size, PVOID previous, PSIZE_T returned) {
  if (fails(L"UpdateProcThreadAttribute")) return FALSE;
  return reinterpret_cast<decltype(&UpdateProcThreadAttribute)>(
      __real___imp_UpdateProcThreadAttribute)(list, flags, attribute, value, size, previous,
                                              returned);
}

HANDLE WINAPI failing_create_file(LPCWSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                  DWORD attributes, HANDLE model) {
  if (std::wcscmp(name, L"NUL") == 0 &&
      fails(access & GENERIC_WRITE ? L"CreateFileW-write" : L"CreateFileW-read"))
    return INVALID_HANDLE_VALUE;
  return reinterpret_cast<decltype(&CreateFileW)>(__real___imp_CreateFileW)(
      name, access, share, security, disposition, attributes, model);
}

void* __wrap___imp_InitializeProcThreadAttributeList = reinterpret_cast<void*>(&failing_initialize);
void* __wrap___imp_UpdateProcThreadAttribute = reinterpret_cast<void*>(&failing_update);
void* __wrap___imp_CreateFileW = reinterpret_cast<void*>(&failing_create_file);
}

int wmain() {
  std::wstring program = variable(L"E2E_PROGRAM");
  std::wstring length = variable(L"E2E_LENGTH");
  std::wstring report_file = variable(L"E2E_REPORT");
  if (program.empty() || length.empty() || report_file.empty()) return 2;
  failing = variable(L"E2E_FAIL");
  report = "sizes " + std::to_string(sizeof(STARTUPINFOW)) + " " +
           std::to_string(sizeof(STARTUPINFOEXW)) + "\n";
  std::vector<std::string> arguments{std::string(std::wcstoul(length.c_str(), nullptr, 10), 'a')};
  if (!variable(L"E2E_NUL").empty()) arguments[0][arguments[0].size() / 2] = '\0';
  // As the launcher's search leaves it after a browser it did not find: a
  // start refused must say its own reason, not this one.
  SetLastError(ERROR_FILE_NOT_FOUND);
  base::Status<base::SystemError> status =
      platform::win32::start_detached(platform::win32::narrow(program), arguments);
  report += status.failed() ? "failed " + status.error().described() + "\n" : "started\n";
  report += "left " + platform::win32::error_text(ERROR_FILE_NOT_FOUND) + "\n";
  report += "too-long " + platform::win32::error_text(ERROR_FILENAME_EXCED_RANGE) + "\n";
  report += "invalid " + platform::win32::error_text(ERROR_INVALID_PARAMETER) + "\n";
  report += "refused " + platform::win32::error_text(ERROR_ACCESS_DENIED) + "\n";
  failing.clear();  // the report is written with the real CreateFileW
  HANDLE file = CreateFileW(report_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
