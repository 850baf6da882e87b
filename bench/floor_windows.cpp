// The floor for the hand-off benchmark on Windows: nothing but the one
// CreateProcessW that the launcher ends with, on the same browser and the
// same command line.
#include <windows.h>

#include "base/identity.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const wchar_t* browser = L"C:\\bench\\pfx86\\Microsoft\\Edge\\Application\\msedge.exe";
  wchar_t line[] =
      L"\"C:\\bench\\pfx86\\Microsoft\\Edge\\Application\\msedge.exe\" "
      L"--app=http://127.0.0.1:8080/?" LAUNCHER_QUERY;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(browser, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return 0;
}
